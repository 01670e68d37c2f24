// "Стоп", "Сначала" and "Пуск!" pressed again in player mode of the real
// main window, offscreen, on a virtual clock, with the sound box's play,
// pause and rewind to the media player.

#include "controls.h"
#include "floatspinedit.h"
#include "playerpart.h"
#include "playerwindow.h"
#include "sequence.h"
#include "sequenceplayer.h"
#include "tfmmain.h"
#include "timer.h"
#include "virtualclock.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

class TestPlayerButtons : public QObject {
    Q_OBJECT

private slots:
    // The locale is set to C before and after each test, so tempo texts such as "0.5" read and
    // print the same on every machine.
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void stopAndPlayOn();
    void stopOrRewindDuringCountInOrLeadInCancelsIt_data();
    void stopOrRewindDuringCountInOrLeadInCancelsIt();
    void rewindStartsFromTheFirstChord();

    void soundIsStartedAtEachCountInEnd();
};

// ------------------------------------------------------------------ stop and rewind

void TestPlayerButtons::stopAndPlayOn()
{
    // Player runs the main window on the kExample sequence; its timeline logs each event as the
    // virtual time in ms followed by what happened.
    Player p(kExample);
    TfmMain &w = *p.w;
    auto t = p.timeline();
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(7200); // the second chord is shown
    t.act([&] { click(w.playerPart().btStop); });
    t.run(5000);
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(20000);
    QCOMPARE(t.events.mid(9), (QStringList{
                                  u"7200 sound pause"_s,
                                  u"12200 caption 5"_s,
                                  u"12200 line 5 empty"_s,
                                  u"13200 caption 4"_s,
                                  u"14200 caption 3"_s,
                                  u"15200 caption 2"_s,
                                  u"16200 caption 1"_s,
                                  u"17200 caption Пуск!"_s,
                                  u"18700 line 6"_s,
                                  u"20700 "_s + kEnd,
                                  u"20700 line 3 empty"_s,
                              }));
    QCOMPARE(t.events.at(8), QStringLiteral("7000 line 5"));
}

void TestPlayerButtons::stopOrRewindDuringCountInOrLeadInCancelsIt_data()
{
    QTest::addColumn<QString>("button"); // "btStop" or "btRev"
    QTest::addColumn<int>("pressAt");    // ms after the press of "Пуск!"
    QTest::addColumn<QStringList>("expected");
    // The count-in captions come a second apart from the press; "Пуск!" at 5000 ends the count-in,
    // and the lead-in then lasts until the first chord at 6500.
    const QStringList countIn{u"0 caption 5"_s, u"0 line 3 empty"_s, u"1000 caption 4"_s, u"2000 caption 3"_s};
    const QStringList leadIn = countIn + QStringList{u"3000 caption 2"_s, u"4000 caption 1"_s, u"5000 sound play"_s,
                                                     u"5000 caption Пуск!"_s};
    // 2500 falls in the count-in and 5800 in the lead-in; only the count-in case has to put the
    // caption back, since the lead-in already shows "Пуск!".
    QTest::newRow("stop-during-count-in")
        << u"btStop"_s << 2500 << countIn + QStringList{u"2500 sound pause"_s, u"2500 caption Пуск!"_s};
    QTest::newRow("stop-during-lead-in") << u"btStop"_s << 5800 << leadIn + QStringList{u"5800 sound pause"_s};
    QTest::newRow("rewind-during-count-in")
        << u"btRev"_s << 2500 << countIn + QStringList{u"2500 sound rewind"_s, u"2500 caption Пуск!"_s};
    QTest::newRow("rewind-during-lead-in") << u"btRev"_s << 5800 << leadIn + QStringList{u"5800 sound rewind"_s};
}

void TestPlayerButtons::stopOrRewindDuringCountInOrLeadInCancelsIt()
{
    QFETCH(QString, button);
    QFETCH(int, pressAt);
    QFETCH(QStringList, expected);
    Player p(kExample);
    TfmMain &w = *p.w;
    // Sound is switched on, and the sound calls made so far are cleared, so only this run's calls
    // count.
    w.playerPart().cbSound->assignChecked(true);
    p.f.sound.calls.clear();
    auto t = p.timeline();
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(pressAt);
    t.act([&] { click(button == u"btStop" ? w.playerPart().btStop : w.playerPart().btRev); });
    t.run(30000);
    // Nothing comes after the press: no Play, no chord; the button reads "Пуск!".
    QCOMPARE(t.events, expected);
    QCOMPARE(w.playerPart().btPlay->text(), QStringLiteral("Пуск!"));
    QCOMPARE(p.f.clock->nextDue(), -1);
    QCOMPARE(sequenceOf(w).lineNumber(), 3);

    // The next "Пуск!" plays the first chord after a whole count-in.
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(6500);
    QCOMPARE(t.events.last(), QString::number(pressAt + 30000 + 6500) + u" line 4"_s);
}

void TestPlayerButtons::rewindStartsFromTheFirstChord()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    // Typing 1 gives a 1000 ms interval; the tempo field is in seconds, since the header's 500 ms
    // reads back as "0.5".
    typeInterval(w, QStringLiteral("1"));
    QCOMPARE(w.player().interval(), 1000);
    auto t = p.timeline();
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(7600); // chords 1 and 2 shown, with the typed interval
    QCOMPARE(sequenceOf(w).lineNumber(), 5);
    t.act([&] { click(w.playerPart().btRev); });
    // The header's interval is back, the reader stands at the first chord.
    QCOMPARE(w.player().interval(), 500);
    QCOMPARE(w.playerPart().seTempo->text(), QStringLiteral("0.5"));
    QCOMPARE(sequenceOf(w).lineNumber(), 3);
    QVERIFY(!w.player().chordTimer().enabled());
    t.run(1000);
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(6500);
    QCOMPARE(t.events.mid(t.events.indexOf(QStringLiteral("7600 sound rewind"))),
             (QStringList{
                 u"7600 sound rewind"_s,
                 u"7600 line 3 empty"_s,
                 u"8600 caption 5"_s,
                 u"9600 caption 4"_s,
                 u"10600 caption 3"_s,
                 u"11600 caption 2"_s,
                 u"12600 caption 1"_s,
                 u"13600 caption Пуск!"_s,
                 u"15100 line 4"_s,
             }));
}

// ------------------------------------------------------------------ sound

void TestPlayerButtons::soundIsStartedAtEachCountInEnd()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    w.playerPart().cbSound->assignChecked(true);
    auto t = p.timeline();
    t.act([&] { click(w.playerPart().btPlay); });
    // The second press at 6600, just after the first chord, starts a new count-in whose end plays
    // the sound again at 6600 + 5000 = 11600; no pause is logged between the two plays.
    t.run(6600);
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(6600);
    QStringList sound;
    for (const QString &e : t.events) {
        if (e.contains(QLatin1String("sound")))
            sound.append(e);
    }
    QCOMPARE(sound, (QStringList{u"5000 sound play"_s, u"11600 sound play"_s}));
}

QTEST_MAIN(TestPlayerButtons)
#include "tst_player_buttons.moc"
