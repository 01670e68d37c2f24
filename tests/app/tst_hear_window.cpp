// Hearing and naming chords in the real main window, offscreen, with the
// synthesizer replaced by a recorder behind the ChordSounder seam: "Слушать"
// strums the shown variant, the naming mode's clicks give marks and names,
// choosing a name shows that chord, and the player strums each chord at its
// onset and clicks on each count-in second.

#include "boardpanel.h"
#include "chordnamer.h"
#include "chordsounder.h"
#include "controls.h"
#include "hearpart.h"
#include "marksgrid.h"
#include "namingpart.h"
#include "playerpart.h"
#include "testsupport.h"
#include "tfmmain.h"
#include "virtualclock.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each call as a line: "<ms> strum <string>:<key> …", "<ms> clicks <at>[!] …"
// (! for the accented click), "instrument steel".
class RecordingSounder final : public sound::ChordSounder {
public:
    explicit RecordingSounder(const VirtualClock &clock) : m_clock(clock) {}
    void setInstrument(sound::Instrument i) override
    {
        calls << (i == sound::Instrument::Steel ? u"instrument steel"_s : u"instrument nylon"_s);
    }
    void strum(const std::vector<sound::StrumNote> &notes) override
    {
        QString line = QString::number(m_clock.now()) + u" strum"_s;
        for (const sound::StrumNote &n : notes)
            line += u" %1:%2"_s.arg(n.string).arg(n.key);
        calls << line;
    }
    void clicks(const std::vector<sound::Click> &clicks) override
    {
        QString line = QString::number(m_clock.now()) + u" clicks"_s;
        for (const sound::Click &c : clicks)
            line += u" "_s + QString::number(c.atMs) + (c.accent ? u"!"_s : QString());
        calls << line;
    }
    QStringList calls;

private:
    const VirtualClock &m_clock;
};

// The window on the bundled chord library, its sounder recorded.
struct Window {
    explicit Window(const QByteArray &sequence = {}) : f(false), sounder(*f.clock)
    {
        for (const char *name : {"01.crd", "cnamlong.crd", "cnamshrt.crd"}) {
            QFile in(QStringLiteral(VIRSALON_DATA_DIR "/") + QLatin1String(name));
            if (in.open(QIODevice::ReadOnly))
                f.data.write(QLatin1String(name), in.readAll());
        }
        if (!sequence.isEmpty())
            f.data.write(u"01.ply"_s, sequence);
        f.window().hear().setChordSounder(&sounder);
        w = &f.shown();
    }
    void clickCell(int s, int c)
    {
        QTest::mouseClick(w->ui.pnlGriff, Qt::LeftButton, {}, w->ui.pnlGriff->cellGeometry(s, c).center());
    }
    [[nodiscard]] QString firstName() const
    {
        return w->naming().lbNames->count() > 0 ? w->naming().lbNames->item(0)->text() : QString();
    }

    WindowFixture f;
    RecordingSounder sounder;
    TfmMain *w = nullptr;
};

QString strumOf(const char *frets, int cap, bool upward, long long at = 0)
{
    const chords::ShapeParseResult r = chords::parseShape(QByteArrayView(frets));
    QString line = QString::number(at) + u" strum"_s;
    for (const sound::StrumNote &n :
         sound::planStrum(*r.frets, cap, upward ? sound::StrumDirection::Up : sound::StrumDirection::Down))
        line += u" %1:%2"_s.arg(n.string).arg(n.key);
    return line;
}

QString lines(std::initializer_list<const char *> rows)
{
    QString out;
    for (const char *r : rows)
        out += QLatin1String(r) + u'\n';
    return out;
}

} // namespace

class TestHearWindow : public QObject {
    Q_OBJECT
private slots:
    void listenStrumsTheShownVariant_data();
    void listenStrumsTheShownVariant();
    void listenUnderACapoSoundsTheChordShown_data();
    void listenUnderACapoSoundsTheChordShown();
    void listenWithNothingShownIsSilent();
    void instrumentIsKeptInTheSettings();
    void namingClicks_data();
    void namingClicks();
    void choosingANameShowsTheChord_data();
    void choosingANameShowsTheChord();
    void playerStrumsAtOnsetsAndClicksTheCountIn();
    void playerSoundsOnlyWhenAsked();
    void controlsDoNotOverlap_data();
    void controlsDoNotOverlap();
};

void TestHearWindow::listenStrumsTheShownVariant_data()
{
    QTest::addColumn<int>("capoItem");
    QTest::addColumn<bool>("shiftKey");
    QTest::addColumn<QString>("expected");

    // C major, "Ближе к 0-му ладу": the open shape; with a capo on 3 the
    // A-shape barre at 3, whose strings on the capo sound open.
    QTest::newRow("button, open C") << 0 << false << strumOf("x32010", 0, false);
    QTest::newRow("Shift+F5 strums upward") << 0 << true << strumOf("x32010", 0, true);
    QTest::newRow("capo on 3: the barre at 3, open at the capo") << 3 << false << strumOf("x35553", 3, false);
}

void TestHearWindow::listenStrumsTheShownVariant()
{
    QFETCH(int, capoItem);
    QFETCH(bool, shiftKey);
    QFETCH(QString, expected);
    Window t;
    t.w->ui.rgCap->assignIndex(capoItem);
    if (shiftKey)
        QTest::keyClick(t.w, Qt::Key_F5, Qt::ShiftModifier);
    else
        QTest::mouseClick(t.w->hear().btListen, Qt::LeftButton);
    QCOMPARE(t.sounder.calls, QStringList{expected});
    QVERIFY(t.f.dialogs.log.isEmpty());
}

// Whatever variant fits the capo, what sounds is the chord shown: C major
// at concert pitch, every string of the board sounding.
void TestHearWindow::listenUnderACapoSoundsTheChordShown_data()
{
    QTest::addColumn<int>("capoItem");
    for (int cap : {0, 1, 2, 3, 5})
        QTest::addRow("capo %d", cap) << cap;
}

void TestHearWindow::listenUnderACapoSoundsTheChordShown()
{
    QFETCH(int, capoItem);
    Window t;
    t.w->ui.rgCap->assignIndex(capoItem);
    QVERIFY(!t.w->marks().isEmpty());
    QTest::mouseClick(t.w->hear().btListen, Qt::LeftButton);
    QCOMPARE(t.sounder.calls.size(), 1);
    QSet<int> pitchClasses;
    int strings = 0;
    for (const QString &note : t.sounder.calls.constFirst().split(u' ').mid(2)) {
        pitchClasses.insert(note.section(u':', 1).toInt() % 12);
        ++strings;
    }
    QCOMPARE(pitchClasses, (QSet<int>{0, 4, 7}));
    const ChordVariant &v = t.w->browser().curVariant();
    int sounding = 0;
    for (int s = 1; s <= ChordVariant::StringCount; ++s)
        sounding += v.fret(s) <= 15 ? 1 : 0;
    QCOMPARE(strings, sounding);
}

void TestHearWindow::listenWithNothingShownIsSilent()
{
    Window t("500\r\n1500\r\n0\r\nCP0111R\r\n");
    t.w->ui.miPlayer->trigger(); // the player's board is empty until its first chord
    QTest::mouseClick(t.w->hear().btListen, Qt::LeftButton);
    QVERIFY(t.sounder.calls.isEmpty());
}

void TestHearWindow::instrumentIsKeptInTheSettings()
{
    {
        Window t;
        t.w->hear().miSteel->trigger();
        QCOMPARE(t.sounder.calls, QStringList{u"instrument steel"_s});
        t.w->hear().miVoiceChords->trigger();
        t.f.destroyWindow();
        QFile ini(t.f.data.filePath(u"sp.ini"_s));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        ini.close();
        QVERIFY(text.contains("Instrument=1"));
        QVERIFY(text.contains("VoiceChords=1"));
        QVERIFY(!text.contains("CountInClicks")); // never changed: not written
        QVERIFY(text.contains("chordN=1")); // the existing keys stay
        // The next run reads them back.
        RecordingSounder again(*t.f.clock);
        t.f.window().hear().setChordSounder(&again);
        TfmMain &w = t.f.shown();
        QVERIFY(w.hear().miSteel->isChecked());
        QVERIFY(!w.hear().miNylon->isChecked());
        QVERIFY(w.hear().miVoiceChords->isChecked());
        QVERIFY(!w.hear().miCountClicks->isChecked());
        QCOMPARE(again.calls, QStringList{u"instrument steel"_s});
        // Turned off again, a written key stays, with 0.
        w.hear().miVoiceChords->trigger();
        t.f.destroyWindow();
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("VoiceChords=0"));
    }
}

void TestHearWindow::namingClicks_data()
{
    QTest::addColumn<QList<QPoint>>("clicks"); // (string, column)
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("strum");

    // Naming starts from the shown chord, the open C (x32010).
    QTest::newRow("the shown chord") << QList<QPoint>{}
                                     << lines({"x................", "g..o.............", "..o..............",
                                               ".................", ".o...............", "................."})
                                     << u"C — C Мажорное трезвучие   [C]"_s << strumOf("x32010", 0, false);
    QTest::newRow("string 6 opened: C over E")
        << QList<QPoint>{{6, 0}}
        << lines({".................", "...o.............", "..o..............", ".................",
                  ".o...............", "................."})
        << u"C/E — C Мажорное трезвучие, бас E   [C/E]"_s << strumOf("032010", 0, false);
    QTest::newRow("finger off string 5, string 6 and 1 on 3: a slash chord")
        << QList<QPoint>{{5, 3}, {6, 3}, {1, 3}}
        << lines({"...o.............", ".................", "..o..............", ".................",
                  ".o...............", "...o............."})
        << u"Am7/G — A Малый минорный септаккорд, бас G   [Am7/G]"_s << strumOf("302013", 0, false);
    QTest::newRow("everything muted: no chord")
        << QList<QPoint>{{5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}}
        << lines({"x................", "x................", "x................", "x................",
                  "x................", "x................"})
        << u"аккорд не найден"_s << u"0 strum"_s;
    QTest::newRow("a fret high on the neck")
        << QList<QPoint>{{6, 0}, {6, 0}, {6, 8}, {5, 0}, {4, 10}, {3, 9}, {2, 8}, {1, 8}}
        << lines({"g.......o........", "x................", "..........o......", ".........o.......",
                  "........o........", "........o........"})
        << u"C — C Мажорное трезвучие   [C]"_s << strumOf("8-x-10-9-8-8", 0, false);
}

void TestHearWindow::namingClicks()
{
    QFETCH(QList<QPoint>, clicks);
    QFETCH(QString, grid);
    QFETCH(QString, first);
    QFETCH(QString, strum);
    Window t;
    t.w->naming().miName->trigger();
    QVERIFY(t.w->naming().active());
    QVERIFY(t.w->naming().lbNames->isVisible());
    for (const QPoint &c : clicks)
        t.clickCell(c.x(), c.y());
    QCOMPARE(t.w->marks().toText(), grid);
    QCOMPARE(t.firstName(), first);
    // "Слушать" plays the shape being named.
    QTest::keyClick(t.w, Qt::Key_F5);
    QCOMPARE(t.sounder.calls, QStringList{strum});
    // A mirror redraws the board; the shape stays on it.
    QTest::mouseClick(t.w->ui.sbTopDown, Qt::LeftButton);
    QCOMPARE(t.w->marks().toText(), grid);
}

void TestHearWindow::choosingANameShowsTheChord_data()
{
    QTest::addColumn<QList<QPoint>>("clicks");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("shift1");
    QTest::addColumn<int>("shift2");
    QTest::addColumn<int>("chordN");
    QTest::addColumn<QString>("frets"); // the variant shown afterwards

    // From x32010: the A-shape barre of C at 3, x35553.
    QTest::newRow("C barre: the library's own slot") << QList<QPoint>{{4, 5}, {3, 5}, {2, 5}, {1, 3}} << 0 << 0 << 0
                                                     << 1 << u"x35553"_s;
    // x24432: H minor, a transposed library shape.
    QTest::newRow("H minor") << QList<QPoint>{{5, 2}, {4, 4}, {3, 4}, {2, 3}, {1, 2}} << 0 << 11 << 0 << 9
                             << u"x24432"_s;
    // x32210 is C6 first and A minor over C second: choosing the second
    // shows A minor, in the slot nearest the nut (no slot holds the shape).
    QTest::newRow("second name: A minor") << QList<QPoint>{{3, 2}} << 1 << 9 << 0 << 9 << u"x02210"_s;
}

void TestHearWindow::choosingANameShowsTheChord()
{
    QFETCH(QList<QPoint>, clicks);
    QFETCH(int, row);
    QFETCH(int, shift1);
    QFETCH(int, shift2);
    QFETCH(int, chordN);
    QFETCH(QString, frets);
    Window t;
    t.w->naming().miName->trigger();
    for (const QPoint &c : clicks)
        t.clickCell(c.x(), c.y());
    QListWidget *list = t.w->naming().lbNames;
    QVERIFY(list->count() > row);
    list->setCurrentRow(row);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!t.w->naming().active());
    QVERIFY(!list->isVisible());
    QCOMPARE(t.w->browser().shift1(), shift1);
    QCOMPARE(t.w->browser().shift2(), shift2);
    QCOMPARE(t.w->browser().chordN(), chordN);
    QCOMPARE(chords::shapeText(chords::variantFrets(t.w->browser().curVariant(), t.w->browser().cap())), frets);
    QCOMPARE(t.w->ui.cmbNames->itemIndex(), (chordN - 1) / 8);
    QVERIFY(t.f.dialogs.log.isEmpty());
}

void TestHearWindow::playerStrumsAtOnsetsAndClicksTheCountIn()
{
    // Interval 500, first delay 1500, no capo; D (1 beat), G (2 beats).
    Window t("500\r\n1500\r\n0\r\nDP0111R\r\nGP0112R\r\n");
    t.w->hear().miVoiceChords->trigger();
    t.w->hear().miCountClicks->trigger();
    t.w->ui.miPlayer->trigger();
    QTest::mouseClick(t.w->playerPart().btPlay, Qt::LeftButton);
    QStringList shown; // at each new strum: the variant then on the board, as a strum
    for (int i = 0; i < 20 && t.f.clock->advanceToNext(); ++i) {
        if (t.sounder.calls.filter(u" strum"_s).size() > shown.size()) {
            const QString frets = chords::shapeText(
                chords::variantFrets(t.w->browser().curVariant(), t.w->browser().cap()));
            shown << strumOf(frets.toLatin1().constData(), t.w->browser().cap(), false, t.f.clock->now());
        }
    }
    // A click each second of the count-in: the high one, then the beat at 500 ms.
    QCOMPARE(t.sounder.calls.filter(u"clicks"_s),
             (QStringList{u"0 clicks 0! 500"_s, u"1000 clicks 0! 500"_s, u"2000 clicks 0! 500"_s,
                          u"3000 clicks 0! 500"_s, u"4000 clicks 0! 500"_s}));
    // Each chord strummed at its onset (6500 and 7000 ms), as the board shows it.
    const QStringList strums = t.sounder.calls.filter(u" strum"_s);
    QCOMPARE(strums.size(), 2);
    QVERIFY(strums[0].startsWith(u"6500 strum 4:50"_s)); // D: strings 4..1, open D first
    QVERIFY(strums[1].startsWith(u"7000 strum 6:43"_s)); // G: the bass G on string 6
    QCOMPARE(strums, shown);
}

void TestHearWindow::playerSoundsOnlyWhenAsked()
{
    Window t("500\r\n1500\r\n0\r\nDP0111R\r\nGP0112R\r\n");
    t.w->ui.miPlayer->trigger();
    QTest::mouseClick(t.w->playerPart().btPlay, Qt::LeftButton);
    for (int i = 0; i < 20 && t.f.clock->advanceToNext(); ++i) {
    }
    QVERIFY(t.sounder.calls.isEmpty());
}

void TestHearWindow::controlsDoNotOverlap_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("mirrored");
    for (const char *mode : {"identify", "naming", "player"}) {
        QTest::newRow(mode) << QString::fromLatin1(mode) << false;
        QTest::newRow(qPrintable(QLatin1String(mode) + u"-mirrored"_s)) << QString::fromLatin1(mode) << true;
    }
}

// Each control shown is clear of every other one: the mirror button of the
// naming list's first rows, "Слушать" of the board; and "Слушать" is wide
// enough for its caption. Also run at QT_SCALE_FACTOR=2 (tests/app/CMakeLists.txt).
void TestHearWindow::controlsDoNotOverlap()
{
    QFETCH(QString, mode);
    QFETCH(bool, mirrored);
    Window t("500\r\n1500\r\n0\r\nDP0111R\r\nGP0112R\r\n");
    TfmMain &w = *t.w;
    if (mirrored)
        QTest::mouseClick(w.ui.sbLeftRight, Qt::LeftButton);
    if (mode == u"naming")
        w.naming().miName->trigger();
    if (mode == u"player")
        w.ui.miPlayer->trigger();
    QVERIFY(w.naming().lbNames->isVisible() == (mode == u"naming"));

    // The controls: the widgets laid out on the client area, on the two
    // panels, on the mirror button's holder and on the naming list's panel,
    // which covers the identify panel's own controls while naming.
    QWidget *client = w.centralWidget();
    const QWidget *namingPanel = w.naming().lbNames->parentWidget();
    const QList<const QWidget *> holders{client, w.ui.pnlDef, w.ui.pnPlayer, w.ui.pnl01, namingPanel};
    QList<const QWidget *> controls;
    for (const QWidget *c : client->findChildren<QWidget *>()) {
        const bool covered = namingPanel->isVisible() && c->parentWidget() == w.ui.pnlDef && c != namingPanel;
        if (c->isVisible() && !covered && !holders.contains(c) && holders.contains(c->parentWidget()))
            controls << c;
    }
    QVERIFY(controls.contains(w.hear().btListen));
    QVERIFY(controls.contains(w.ui.sbLeftRight));
    const auto area = [client](const QWidget *c) { return QRect(c->mapTo(client, QPoint(0, 0)), c->size()); };
    const auto name = [](const QWidget *c) {
        return c->accessibleName().isEmpty() ? QString::fromLatin1(c->metaObject()->className()) : c->accessibleName();
    };
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QVERIFY2(client->rect().contains(area(controls[i])), qPrintable(name(controls[i]) + u" leaves the window"_s));
        for (qsizetype k = i + 1; k < controls.size(); ++k) {
            QVERIFY2(!area(controls[i]).intersects(area(controls[k])),
                     qPrintable(u"%1 %2 and %3 %4"_s.arg(name(controls[i]))
                                    .arg(QString::number(area(controls[i]).x()) + u',' + QString::number(area(controls[i]).y()),
                                         name(controls[k]),
                                         QString::number(area(controls[k]).x()) + u',' + QString::number(area(controls[k]).y()))));
        }
    }
    QVERIFY(w.hear().btListen->width() >= w.hear().btListen->sizeHint().width());
}

QTEST_MAIN(TestHearWindow)
#include "tst_hear_window.moc"
