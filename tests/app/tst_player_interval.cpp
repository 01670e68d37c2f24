// The interval field of the player panel on the real main window,
// offscreen: the header's interval shown in the locale, typing, the arrows,
// the field's range when editing ends, and the hold time of the next chord.

#include "controls.h"
#include "floatspinedit.h"
#include "playerpart.h"
#include "playerwindow.h"
#include "sequenceplayer.h"
#include "tfmmain.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// Each test runs with the C locale set before and after it, because the field shows and parses the
// interval with the default locale's decimal separator, and one row's locale must not reach the
// next test.
class TestPlayerInterval : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void intervalFieldShowsTheHeaderInterval_data();
    void intervalFieldShowsTheHeaderInterval();
    void typedIntervalTakesEffectFromTheNextChord();
    void intervalFieldTyping_data();
    void intervalFieldTyping();
    void intervalFieldArrows();
    void intervalFieldKeepsItsRangeWhenEditingEnds_data();
    void intervalFieldKeepsItsRangeWhenEditingEnds();
};

// ------------------------------------------------------------------ interval field

void TestPlayerInterval::intervalFieldShowsTheHeaderInterval_data()
{
    QTest::addColumn<QByteArray>("interval");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ms");
    // The header's first line is the interval in milliseconds and the field shows it in seconds,
    // so 1500 reads 1.5 and 2000 reads 2, with no trailing zeros.
    QTest::newRow("1500") << QByteArray("1500") << "C" << "1.5" << 1500;
    QTest::newRow("2000") << QByteArray("2000") << "C" << "2" << 2000;
    // Under ru_RU the same 1500 is shown with a comma, as 1,5.
    QTest::newRow("comma-locale") << QByteArray("1500") << "ru_RU" << "1,5" << 1500;
    // All three decimals are kept, so 1005 shows as 1.005 and the player's interval stays exactly
    // 1005.
    QTest::newRow("read-back-whole") << QByteArray("1005") << "C" << "1.005" << 1005;
    // 25000 is above the 10 seconds a typed value may reach, yet a header value is shown and used
    // as it is.
    QTest::newRow("beyond-the-field-maximum") << QByteArray("25000") << "C" << "25" << 25000;
}

void TestPlayerInterval::intervalFieldShowsTheHeaderInterval()
{
    QFETCH(QByteArray, interval);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(int, ms);
    QLocale::setDefault(QLocale(locale));
    Player p(interval + "\r\n1000\r\n0\r\nCP0111R\r\n");
    QCOMPARE(p.w->playerPart().seTempo->text(), text);
    QCOMPARE(p.w->player().interval(), ms);
}

void TestPlayerInterval::typedIntervalTakesEffectFromTheNextChord()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    Player p("500\r\n1500\r\n0\r\nCP0112R\r\nDP0112R\r\nEP0112R\r\n");
    TfmMain &w = *p.w;
    QCOMPARE(w.playerPart().seTempo->text(), QStringLiteral("0,5"));
    auto t = p.timeline();
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(6600); // chord 1 at 6500, held 1000
    t.act([&] { typeInterval(w, QStringLiteral("0,75")); });
    QCOMPARE(w.player().interval(), 750);
    t.run(10000);
    QCOMPARE(t.events.mid(6), (QStringList{
                                  u"6500 line 4"_s,
                                  u"7500 line 5"_s,
                                  u"9000 line 6"_s,
                                  u"10500 "_s + kEnd,
                                  u"10500 line 3 empty"_s,
                              }));
}

void TestPlayerInterval::intervalFieldTyping_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("interval");
    QTest::newRow("comma") << "ru_RU" << "0,75" << "0,75" << 750;
    QTest::newRow("point") << "C" << "1.25" << "1.25" << 1250;
    // The field takes at most 5 characters, so 1.23456 is cut to 1.234 and the interval becomes
    // 1234.
    QTest::newRow("at-most-5-characters") << "C" << "1.23456" << "1.234" << 1234;
    // A refused character is dropped, and the accepted part "2" becomes the interval of 2000.
    QTest::newRow("letters-refused") << "C" << "2x" << "2" << 2000;
    // "15" is above 10: it waits for the end of editing; the "1" before it was taken.
    QTest::newRow("point-in-comma-locale-refused") << "ru_RU" << "1.5" << "15" << 1000;
    QTest::newRow("minus-refused") << "C" << "-1" << "1" << 1000;
    // Only the first separator is accepted, so 1.2.3 becomes 1.23.
    QTest::newRow("second-separator-refused") << "C" << "1.2.3" << "1.23" << 1230;
    // Text that is not yet a number leaves the header's 500 in place.
    QTest::newRow("lone-separator-keeps-interval") << "C" << "." << "." << 500;
    QTest::newRow("empty-keeps-interval") << "C" << "" << "" << 500;
    // A typed value above 10 is not taken while it is typed (the "1" before it was).
    QTest::newRow("beyond-the-field-maximum-waits") << "C" << "12" << "12" << 1000;
    // 12345 fits the 5-character limit but is above 10. The interval stays at 1000, taken from the
    // leading 1.
    QTest::newRow("five-digits-wait") << "C" << "12345" << "12345" << 1000;
}

void TestPlayerInterval::intervalFieldTyping()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, interval);
    QLocale::setDefault(QLocale(locale));
    Player p("500\r\n1500\r\n0\r\nCP0111R\r\n");
    typeInterval(*p.w, typed);
    QCOMPARE(p.w->playerPart().seTempo->text(), shown);
    QCOMPARE(p.w->player().interval(), interval);
    // Refused or out-of-range text never raises a dialog.
    QCOMPARE(p.f.dialogs.log, QStringList());
}

void TestPlayerInterval::intervalFieldArrows()
{
    Player p("1500\r\n1500\r\n0\r\nCP0111R\r\n");
    TfmMain &w = *p.w;
    // One step is 0.01 s, and a stepped value is shown with three decimals: 1.5 becomes 1.510 and
    // the interval 1510.
    w.playerPart().seTempo->stepBy(1);
    QCOMPARE(w.playerPart().seTempo->text(), QStringLiteral("1.510"));
    QCOMPARE(w.player().interval(), 1510);
    // Three steps down from 1.510 give 1.480.
    w.playerPart().seTempo->stepBy(-3);
    QCOMPARE(w.playerPart().seTempo->text(), QStringLiteral("1.480"));
    QCOMPARE(w.player().interval(), 1480);
    // Near the top, one step clamps at 10.000 instead of passing to 10.005.
    w.playerPart().seTempo->assignText(QStringLiteral("9.995"));
    w.playerPart().seTempo->stepBy(1);
    QCOMPARE(w.playerPart().seTempo->text(), QStringLiteral("10.000"));
    QCOMPARE(w.player().interval(), 10000);
    // At the bottom, 0.004 minus 0.01 clamps to 0.000 and the interval becomes 0.
    w.playerPart().seTempo->assignText(QStringLiteral("0.004"));
    w.playerPart().seTempo->stepBy(-1);
    QCOMPARE(w.playerPart().seTempo->text(), QStringLiteral("0.000"));
    QCOMPARE(w.player().interval(), 0);
}

void TestPlayerInterval::intervalFieldKeepsItsRangeWhenEditingEnds_data()
{
    QTest::addColumn<QByteArray>("header"); // header line 1
    QTest::addColumn<QString>("typed");     // empty: nothing typed, the focus only passes
    QTest::addColumn<bool>("enter");        // Enter ends editing; else the focus leaves
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("interval");
    // The typed 12 stays as text until Enter. Enter then clamps it to 10, shown with three
    // decimals.
    QTest::newRow("12-enter") << QByteArray("500") << "12" << true << "10.000" << 10000;
    QTest::newRow("12345-enter") << QByteArray("500") << "12345" << true << "10.000" << 10000;
    // Losing the focus ends editing just as Enter does.
    QTest::newRow("99-focus-leaves") << QByteArray("500") << "99" << false << "10.000" << 10000;
    // A value within range is kept as typed, with no reformatting.
    QTest::newRow("10-stays") << QByteArray("500") << "10" << true << "10" << 10000;
    QTest::newRow("9.5-stays") << QByteArray("500") << "9.5" << true << "9.5" << 9500;
    // Nothing is typed, so ending the edit leaves the header's 25000 above the maximum, untouched.
    QTest::newRow("header-value-above-10-untouched") << QByteArray("25000") << QString() << false << "25" << 25000;
}

void TestPlayerInterval::intervalFieldKeepsItsRangeWhenEditingEnds()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(QString, shown);
    QFETCH(int, interval);
    Player p(header + "\r\n1500\r\n0\r\nCP0111R\r\nDP0111R\r\n");
    TfmMain &w = *p.w;
    QLineEdit *edit = editOf(w.playerPart().seTempo);
    if (!typed.isEmpty())
        typeInterval(w, typed);
    else
        edit->setFocus();
    if (enter) {
        QTest::keyClick(edit, Qt::Key_Return);
    } else {
        // The focus leaves the field (sent as such: an offscreen window need not be active).
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w.playerPart().seTempo, &out);
    }
    QCOMPARE(w.playerPart().seTempo->text(), shown);
    QCOMPARE(w.player().interval(), interval);
    // The next chord is held for the field's value.
    auto t = p.timeline();
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(6500 + interval);
    // QVERIFY2 comes first, so that on failure the whole event list is printed.
    QVERIFY2(t.events.last().endsWith(u"line 5"_s), qPrintable(t.events.join(u'\n')));
    QCOMPARE(t.events.last(), QString::number(6500 + interval) + u" line 5"_s);
}

QTEST_MAIN(TestPlayerInterval)
#include "tst_player_interval.moc"
