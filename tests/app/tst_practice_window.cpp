// The "Практика" menu in the real main window, offscreen, on a clock that
// moves only when the test moves it: the keys and the panel line, the single
// keys left to the interval field while it is edited, the chords moved to
// another key and spelled in it, the next chord counting down, the capo
// choice and its caption, the settings kept per sequence file, the music
// going round with the chords, and what mpv is told (a stand-in on our socket).

#include "chordtext.h"
#include "controls.h"
#include "floatspinedit.h"
#include "mpvcompanion.h"
#include "mpvtestkit.h"
#include "playerpart.h"
#include "playerwindow.h"
#include "practicecommands.h"
#include "practicepart.h"
#include "sequenceplayer.h"
#include "tfmmain.h"
#include "timer.h"
#include "virtualclock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A media player whose music moves with the test's clock: play() starts it
// at once, it reports its position every 10 ms while it plays, and like mpv
// it goes back from the loop's b to its a. Every call is noted ("speed 0.75",
// "loop 1000 2000", "key 2", "seek 1500").
class MusicOnTheClock final : public SoundCompanion {
public:
    static constexpr int TickMs = 10;

    explicit MusicOnTheClock(VirtualClock &clock) : m_clock(clock), m_tick(clock.create())
    {
        m_tick->setInterval(TickMs);
        m_tick->onTimer = [this] { tick(); };
        m_tick->setEnabled(true);
    }

    void open(const QString &path) override
    {
        calls << u"open "_s + path.section(u'/', -1);
        report();
    }
    void play() override
    {
        calls << u"play"_s;
        m_base = position();
        m_from = m_clock.now();
        m_playing = true;
        report();
    }
    void pause() override
    {
        calls << u"pause"_s;
        m_base = position();
        m_playing = false;
        report();
    }
    void rewind() override
    {
        calls << u"rewind"_s;
        m_playing = false;
        m_base = 0;
        report();
    }
    void quit() override { calls << u"quit"_s; }
    void seek(double ms) override
    {
        calls << u"seek "_s + QString::number(ms);
        m_base = ms;
        m_from = m_clock.now();
    }
    void setLoop(std::optional<double> a, std::optional<double> b) override
    {
        calls << u"loop "_s + (a ? QString::number(*a) : u"no"_s) + u' ' + (b ? QString::number(*b) : u"no"_s);
        m_loopA = a;
        m_loopB = b;
    }
    void setSpeed(double factor) override
    {
        calls << u"speed "_s + QString::number(factor);
        m_base = position();
        m_from = m_clock.now();
        m_speed = factor;
    }
    void setKeyShift(int semitones) override { calls << u"key "_s + QString::number(semitones); }

    [[nodiscard]] double position() const
    {
        return m_playing ? m_base + static_cast<double>(m_clock.now() - m_from) * m_speed : m_base;
    }

    QStringList calls;

private:
    void tick()
    {
        if (!m_playing)
            return;
        if (m_loopA && m_loopB && position() >= *m_loopB) {
            m_base = *m_loopA + (position() - *m_loopB);
            m_from = m_clock.now();
        }
        report();
    }
    void report()
    {
        if (onMusic)
            onMusic(MusicState{true, true, !m_playing, position()});
    }

    VirtualClock &m_clock;
    std::unique_ptr<Timer> m_tick;
    double m_base = 0;
    long long m_from = 0;
    double m_speed = 1;
    bool m_playing = false;
    std::optional<double> m_loopA;
    std::optional<double> m_loopB;
};

// An mpv stand-in on a private socket, and the companion that starts it.
MpvSettings privateSocket(const QTemporaryDir &folder)
{
    MpvSettings s;
    s.socketDir = folder.filePath(u"sock"_s);
    ensurePrivateDir(s.socketDir);
    return s;
}
struct StandInMusic {
    QTemporaryDir folder;
    MpvSettings settings = privateSocket(folder);
    StandInMpv mpv{MpvCompanion(settings).socketPath()};
    MpvCompanion companion{settings, std::make_unique<StandInLauncher>(mpv, 0)};
};

// Answers the capo dialog with the item for one capo fret, and notes the items.
class CapoAnswer final : public Dialogs {
public:
    explicit CapoAnswer(ScriptedDialogs &inner) : m_inner(inner) {}
    void message(const QString &text) override { m_inner.message(text); }
    void error(const QString &text) override { m_inner.error(text); }
    bool confirm(const QString &text) override { return m_inner.confirm(text); }
    std::optional<QString> openFile(const QString &startDir, const QString &filter,
                                    const QString &defaultSuffix) override
    {
        return m_inner.openFile(startDir, filter, defaultSuffix);
    }
    std::optional<int> chooseItem(const QString &text, const QStringList &items) override
    {
        offered = items;
        for (qsizetype k = 0; k < items.size(); ++k) {
            if (items[k].startsWith(u"Каподастр %1 "_s.arg(capo)))
                return static_cast<int>(k);
        }
        return m_inner.chooseItem(text, items);
    }

    int capo = 0;
    QStringList offered;

private:
    ScriptedDialogs &m_inner;
};

// The window in player mode on a data folder of its own (the sample chords,
// or a copy of the bundled library), with the given sequence as "01.ply".
struct Practice {
    explicit Practice(const QByteArray &sequence, bool bundled = false, SoundCompanion *companion = nullptr)
        : f(!bundled), music(*f.clock), answers(f.dialogs)
    {
        if (bundled) {
            const QDir bundle(QStringLiteral(VIRSALON_DATA_DIR));
            for (const QString &name : bundle.entryList({u"*.crd"_s}, QDir::Files)) {
                QFile in(bundle.filePath(name));
                if (in.open(QIODevice::ReadOnly))
                    f.data.write(name, in.readAll());
            }
        }
        f.data.write(u"01.ply"_s, sequence);
        sound = companion ? companion : &music;
        open();
    }

    void open()
    {
        w = std::make_unique<TfmMain>(answers, *f.clock, *sound);
        w->show();
        QCoreApplication::processEvents();
        w->ui.miPlayer->trigger();
        QCoreApplication::processEvents();
    }
    // The window closes and its settings are saved; a new one starts.
    void reopen()
    {
        w->close();
        w.reset();
        open();
    }
    PracticePart &part() { return w->practice(); }
    SequencePlayer &player() { return w->player(); }

    // "-", "=", "0", "[", "]", "\", and "^Up", "^Down", "^0" with Ctrl.
    void press(const QString &key)
    {
        const QKeySequence sequence(key.startsWith(u'^') ? u"Ctrl+"_s + key.mid(1) : key);
        QVERIFY2(sequence.count() == 1 && sequence[0].key() != Qt::Key_unknown, qPrintable(key));
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
        QTest::keyClick(target, sequence[0].key(), sequence[0].keyboardModifiers());
    }
    void run(long long ms) { f.clock->advance(ms); }

    WindowFixture f;
    MusicOnTheClock music;
    CapoAnswer answers;
    SoundCompanion *sound = nullptr;
    std::unique_ptr<TfmMain> w;
};

// Interval 500, first delay 1000: C (1 beat), G (2), Am (4).
const QByteArray kThree("500\r\n1000\r\n0\r\nCP0111R\r\nGP0112R\r\nAP0214R\r\n");
// E flat, A flat, B flat (the program's B), C minor: one beat each.
const QByteArray kEFlat("500\r\n1000\r\n0\r\nEb0111R\r\nAb0111R\r\nBP0111R\r\nCP0211R\r\n");
// Six chords of one beat: chord k is due at 1000 + 500 (k − 1) of the file.
const QByteArray kSix("500\r\n1000\r\n0\r\nCP0111R\r\nGP0111R\r\nAP0211R\r\nCP0111R\r\nGP0111R\r\nAP0211R\r\n");

QString boardRoot(TfmMain &w)
{
    return chords::rootName(w.browser().shift1(), w.browser().shift2());
}

} // namespace

class TestPracticeWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void keysAndThePanelLine_data();
    void keysAndThePanelLine();
    void menuShownInPlayerModeOnly();
    void singleKeysGoToTheIntervalFieldWhileItIsEdited_data();
    void singleKeysGoToTheIntervalFieldWhileItIsEdited();
    void chordsMovedAndSpelledInTheNewKey_data();
    void chordsMovedAndSpelledInTheNewKey();
    void changesMidChordRedrawTheChordShown();
    void transposeCommandWritesWhatTheWindowShows_data();
    void transposeCommandWritesWhatTheWindowShows();
    void nextChordCountsDown_data();
    void nextChordCountsDown();
    void capoChoiceSetsTheRowTheCaptionAndTheShape();
    void capoChoiceOnAMirroredBoard();
    void settingsKeptPerSequenceFile();
    void musicComesRoundWithTheChords_data();
    void musicComesRoundWithTheChords();
    void mpvIsToldLoopSpeedAndPitch();
    void mpvWithoutTheFilterIsSaidOnceAndTheChordsStillMove();
};

// ------------------------------------------------------------------ keys and the panel line

void TestPracticeWindow::keysAndThePanelLine_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("tempo");
    QTest::addColumn<int>("shift");

    QTest::newRow("defaults") << QStringList{} << u"Темп 100 %"_s << 100 << 0;
    QTest::newRow("slower-twice") << QStringList{u"-"_s, u"-"_s} << u"Темп 90 %"_s << 90 << 0;
    QTest::newRow("slower-stops-at-50") << QStringList(11, u"-"_s) << u"Темп 50 %"_s << 50 << 0;
    QTest::newRow("faster-stops-at-150") << QStringList(11, u"="_s) << u"Темп 150 %"_s << 150 << 0;
    QTest::newRow("normal-tempo") << QStringList{u"="_s, u"="_s, u"0"_s} << u"Темп 100 %"_s << 100 << 0;
    QTest::newRow("up-twice") << QStringList{u"^Up"_s, u"^Up"_s} << u"Темп 100 % · +2"_s << 100 << 2;
    QTest::newRow("down-stops-at-minus-6") << QStringList(7, u"^Down"_s) << u"Темп 100 % · −6"_s << 100 << -6;
    QTest::newRow("original-key") << QStringList{u"^Up"_s, u"^0"_s} << u"Темп 100 %"_s << 100 << 0;
    QTest::newRow("loop-end-before-the-start-is-chord-1")
        << QStringList{u"]"_s} << u"Темп 100 % · повтор 1"_s << 100 << 0;
    QTest::newRow("loop-start-alone-runs-to-the-last-chord")
        << QStringList{u"["_s} << u"Темп 100 % · повтор 1–3"_s << 100 << 0;
    QTest::newRow("loop-cleared") << QStringList{u"["_s, u"\\"_s} << u"Темп 100 %"_s << 100 << 0;
    QTest::newRow("all-in-force") << QStringList{u"-"_s, u"^Down"_s, u"]"_s} << u"Темп 95 % · −1 · повтор 1"_s << 95
                                  << -1;
}

void TestPracticeWindow::keysAndThePanelLine()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, line);
    QFETCH(int, tempo);
    QFETCH(int, shift);
    Practice p(kThree);
    p.w->ui.pnPlayer->setFocus();
    for (const QString &k : keys)
        p.press(k);
    QCOMPARE(p.part().lbPractice->text(), line);
    QCOMPARE(p.player().tempoPercent(), tempo);
    QCOMPARE(p.part().keyShift(), shift);
    QCOMPARE(p.f.dialogs.log, QStringList{});
}

void TestPracticeWindow::menuShownInPlayerModeOnly()
{
    Practice p(kThree);
    QVERIFY(p.part().menu->menuAction()->isVisible());
    p.w->ui.miDef->trigger();
    QVERIFY(!p.part().menu->menuAction()->isVisible());
    // A key of the menu does nothing in identify mode.
    p.press(u"-"_s);
    QCOMPARE(p.player().tempoPercent(), 100);
    // Back in player mode in an active window, the keys act where the focus
    // lands (not in the interval field).
    QApplication::setActiveWindow(p.w.get());
    QVERIFY(QTest::qWaitForWindowActive(p.w.get()));
    p.w->ui.miPlayer->trigger();
    p.press(u"-"_s);
    QCOMPARE(p.player().tempoPercent(), 95);
}

// ------------------------------------------------------------------ the interval field

void TestPracticeWindow::singleKeysGoToTheIntervalFieldWhileItIsEdited_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("acts");

    QTest::newRow("0-is-a-digit-there") << u"0"_s << false;
    QTest::newRow("minus") << u"-"_s << false;
    QTest::newRow("equals") << u"="_s << false;
    QTest::newRow("loop-start") << u"["_s << false;
    QTest::newRow("loop-end") << u"]"_s << false;
    QTest::newRow("ctrl-up-still-moves-the-key") << u"^Up"_s << true;
    QTest::newRow("ctrl-down-still-moves-the-key") << u"^Down"_s << true;
}

void TestPracticeWindow::singleKeysGoToTheIntervalFieldWhileItIsEdited()
{
    QFETCH(QString, key);
    QFETCH(bool, acts);
    Practice p(kThree);
    // Slower first, so that "0" would show if it reached the menu.
    p.part().miSlower->trigger();
    QCOMPARE(p.player().tempoPercent(), 95);
    const QString lineBefore = p.part().lbPractice->text();
    QLineEdit *edit = editOf(p.w->playerPart().seTempo);
    p.w->playerPart().seTempo->setFocus();
    QApplication::setActiveWindow(p.w.get());
    QVERIFY(QTest::qWaitForWindowActive(p.w.get()) || p.w->playerPart().seTempo->hasFocus());
    edit->end(false);
    const QString textBefore = edit->text();
    p.press(key);
    QCOMPARE(p.player().tempoPercent(), 95);
    QCOMPARE(p.player().looping(), false);
    QCOMPARE(p.part().keyShift(), acts ? (key == u"^Up" ? 1 : -1) : 0);
    QCOMPARE(p.part().lbPractice->text() != lineBefore, acts);
    if (key == u"0")
        QCOMPARE(edit->text(), textBefore + u"0"_s); // typed into the field
    // The menu item itself always works.
    p.part().miFaster->trigger();
    QCOMPARE(p.player().tempoPercent(), 100);
}

// ------------------------------------------------------------------ key and spelling

void TestPracticeWindow::chordsMovedAndSpelledInTheNewKey_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("simplify");
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<QStringList>("names"); // the caption of each chord as it plays
    QTest::addColumn<QStringList>("roots"); // the board's root for each

    QTest::newRow("as-written") << QStringList{} << false << kEFlat << QStringList{u"Eb"_s, u"Ab"_s, u"B"_s, u"Cm"_s}
                                << QStringList{u"Eb"_s, u"Ab"_s, u"B"_s, u"C"_s};
    QTest::newRow("Eb-up-a-semitone-is-E-with-sharps")
        << QStringList{u"^Up"_s} << false << kEFlat << QStringList{u"E"_s, u"A"_s, u"H"_s, u"C#m"_s}
        << QStringList{u"E"_s, u"A"_s, u"H"_s, u"C#"_s};
    QTest::newRow("Eb-down-a-semitone-is-D")
        << QStringList{u"^Down"_s} << false << kEFlat << QStringList{u"D"_s, u"G"_s, u"A"_s, u"Hm"_s}
        << QStringList{u"D"_s, u"G"_s, u"A"_s, u"H"_s};
    QTest::newRow("Eb-up-6-is-A") << QStringList(6, u"^Up"_s) << false << kEFlat
                                  << QStringList{u"A"_s, u"D"_s, u"E"_s, u"F#m"_s}
                                  << QStringList{u"A"_s, u"D"_s, u"E"_s, u"F#"_s};
    QTest::newRow("up-then-back-to-the-original")
        << QStringList{u"^Up"_s, u"^Up"_s, u"^0"_s} << false << kEFlat << QStringList{u"Eb"_s, u"Ab"_s, u"B"_s, u"Cm"_s}
        << QStringList{u"Eb"_s, u"Ab"_s, u"B"_s, u"C"_s};
    QTest::newRow("B-flat-minor-down-is-A-minor-not-B-double-flat")
        << QStringList{u"^Down"_s} << false
        << QByteArray("500\r\n1000\r\n0\r\nBP0211R\r\nEb0211R\r\nFP0311R\r\nBP0211R\r\n")
        << QStringList{u"Am"_s, u"Dm"_s, u"E7"_s, u"Am"_s} << QStringList{u"A"_s, u"D"_s, u"E"_s, u"A"_s};
    // Sevenths become their triads; the file is not changed.
    QTest::newRow("simplified-sevenths") << QStringList{} << true
                                         << QByteArray(
                                                "500\r\n1000\r\n0\r\nAP0511R\r\nDP0311R\r\nGP0411R\r\nCP0111R\r\n")
                                         << QStringList{u"Am"_s, u"D"_s, u"G"_s, u"C"_s}
                                         << QStringList{u"A"_s, u"D"_s, u"G"_s, u"C"_s};
}

void TestPracticeWindow::chordsMovedAndSpelledInTheNewKey()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, simplify);
    QFETCH(QByteArray, sequence);
    QFETCH(QStringList, names);
    QFETCH(QStringList, roots);
    Practice p(sequence, true);
    if (simplify)
        p.part().miSimplify->trigger();
    for (const QString &k : keys)
        p.press(k);
    click(p.w->playerPart().btPlay);
    QStringList shownNames;
    QStringList shownRoots;
    QStringList types;
    for (int k = 0; k < 4; ++k) {
        p.run(k == 0 ? 6100 : 500); // chord k + 1 is due at 6000 + 500 k
        shownNames << p.part().lbChord->text();
        shownRoots << boardRoot(*p.w);
        types << QString::number(p.w->browser().chordLine());
    }
    QCOMPARE(shownNames, names);
    QCOMPARE(shownRoots, roots);
    if (simplify)
        QCOMPARE(types, (QStringList{u"1"_s, u"0"_s, u"0"_s, u"0"_s})); // m, maj, maj, maj
    QFile file(p.f.data.filePath(u"01.ply"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), sequence);
    QCOMPARE(p.f.dialogs.log, QStringList{});
}

// A change made while a chord is shown takes effect on it at once, with no
// change to its time.
void TestPracticeWindow::changesMidChordRedrawTheChordShown()
{
    Practice p(kEFlat, true);
    click(p.w->playerPart().btPlay);
    p.run(6100); // E flat shown until 6500
    QCOMPARE(boardRoot(*p.w), u"Eb"_s);
    p.press(u"^Up"_s);
    QCOMPARE(boardRoot(*p.w), u"E"_s);
    QCOMPARE(p.part().lbChord->text(), u"E"_s);
    p.answers.capo = 3;
    p.press(u"^K"_s); // E with the capo on 3: a C sharp shape
    QCOMPARE(p.part().lbChord->text(), u"E (форма C#, каподастр 3)"_s);
    QCOMPARE(p.w->browser().cap(), 3);
    p.run(300);
    QCOMPARE(p.player().shownChord(), 1);
    p.run(200); // A flat moved up: A, on time
    QCOMPARE(p.player().shownChord(), 2);
    QCOMPARE(p.part().lbChord->text(), u"A (форма F#, каподастр 3)"_s);
}

// "--transpose N" writes a file that plays as the window shows the song after N presses.
void TestPracticeWindow::transposeCommandWritesWhatTheWindowShows_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QByteArray>("sequence");
    QTest::newRow("E flat up 1") << 1 << kEFlat;
    QTest::newRow("E flat down 1") << -1 << kEFlat;
    QTest::newRow("E flat up 4") << 4 << kEFlat;
    QTest::newRow("C major down 5") << -5 << kThree;
    QTest::newRow("B flat minor down 1") << -1
                                         << QByteArray(
                                                "500\r\n1000\r\n0\r\nBP0211R\r\nEb0211R\r\nFP0311R\r\nBP0211R\r\n");
}

void TestPracticeWindow::transposeCommandWritesWhatTheWindowShows()
{
    QFETCH(int, steps);
    QFETCH(QByteArray, sequence);
    const auto playThrough = [](Practice &p, int chords) {
        click(p.w->playerPart().btPlay);
        p.run(5000);
        QStringList roots;
        for (int k = 0; k < chords; ++k) {
            p.run(k == 0 ? 1100 : 500); // chord k + 1 is due at 6000 + 500 k
            roots << boardRoot(*p.w) + u'/' + QString::number(p.w->browser().chordLine());
        }
        return roots;
    };
    const int chords = static_cast<int>(sequence.count("R\r\n"));
    Practice moved(sequence, true);
    for (int k = 0; k < std::abs(steps); ++k)
        moved.press(steps > 0 ? u"^Up"_s : u"^Down"_s);
    const QStringList inWindow = playThrough(moved, chords);

    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const QString written = moved.f.data.filePath(u"moved.ply"_s);
    QCOMPARE(runTransposeCommand(TransposeCommand{steps, moved.f.data.filePath(u"01.ply"_s), written},
                                 moved.f.data.path(), outStream, errStream),
             0);
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    moved.w.reset(); // one window at a time
    Practice readBack(bytes, true);
    QCOMPARE(playThrough(readBack, chords), inWindow);
    QCOMPARE(readBack.part().keyShift(), 0);
}

// ------------------------------------------------------------------ the next chord

void TestPracticeWindow::nextChordCountsDown_data()
{
    QTest::addColumn<QStringList>("before");   // menu items or keys before "Пуск!"
    QTest::addColumn<QStringList>("expected"); // the next-chord line at 6100, 6600 … 9100, 10100

    QTest::newRow("counts-down-each-beat")
        << QStringList{}
        << QStringList{u"Далее: G · 1"_s, u"Далее: Am · 2"_s, u"Далее: Am · 1"_s, u""_s, u""_s, u""_s, u""_s, u""_s};
    QTest::newRow("in-a-loop-the-next-is-the-loop-start")
        << QStringList{u"["_s}
        << QStringList{u"Далее: G · 1"_s, u"Далее: Am · 2"_s, u"Далее: Am · 1"_s, u"Далее: C · 4"_s,
                       u"Далее: C · 3"_s, u"Далее: C · 2"_s,  u"Далее: C · 1"_s,  u"Далее: Am · 2"_s};
    QTest::newRow("moved-with-the-key")
        << QStringList{u"^Up"_s, u"^Up"_s}
        << QStringList{u"Далее: A · 1"_s, u"Далее: Hm · 2"_s, u"Далее: Hm · 1"_s, u""_s, u""_s, u""_s, u""_s, u""_s};
    QTest::newRow("turned-off") << QStringList{u"off"_s} << QStringList(8, u""_s);
}

void TestPracticeWindow::nextChordCountsDown()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, expected);
    Practice p(kThree);
    for (const QString &k : before) {
        if (k == u"off")
            p.part().miShowNext->trigger();
        else
            p.press(k);
    }
    click(p.w->playerPart().btPlay);
    QVERIFY(p.part().lbNext->text().isEmpty()); // not during the count-in
    p.run(6100);
    QStringList seen{p.part().lbNext->text()};
    for (int k = 0; k < 6; ++k) {
        p.run(500);
        seen << p.part().lbNext->text();
    }
    p.run(1000);
    seen << p.part().lbNext->text();
    QCOMPARE(seen, expected);
    // "Стоп" ends the count.
    click(p.w->playerPart().btStop);
    QVERIFY(p.part().lbNext->text().isEmpty());
}

// ------------------------------------------------------------------ the capo

void TestPracticeWindow::capoChoiceSetsTheRowTheCaptionAndTheShape()
{
    // E flat, A flat, B flat, C minor: barre chords without a capo; on fret 3
    // they are played as C, F, G and Am shapes.
    Practice p(kEFlat, true);
    p.answers.capo = 3;
    p.press(u"^K"_s);
    QCOMPARE(p.answers.offered.size(), 8);
    const QString three = p.answers.offered.filter(QRegularExpression(u"^Каподастр 3 "_s)).value(0);
    QVERIFY2(three.endsWith(u" · C-форма, F-форма, G-форма, Am-форма"_s), qPrintable(three));
    // Easiest first: the figures never fall down the list.
    double last = -1;
    for (const QString &item : std::as_const(p.answers.offered)) {
        const double figure = item.section(u" · "_s, 1, 1).toDouble();
        QVERIFY2(figure >= last, qPrintable(p.answers.offered.join(u'\n')));
        last = figure;
    }
    QVERIFY2(!p.answers.offered.first().startsWith(u"Каподастр 0 "_s), qPrintable(p.answers.offered.first()));
    QCOMPARE(p.part().sessionCapo(), std::optional<int>(3));
    QCOMPARE(p.w->ui.rgCap->itemIndex(), 3);
    QCOMPARE(p.w->browser().cap(), 3);

    click(p.w->playerPart().btPlay);
    QStringList captions;
    QStringList frets;
    for (int k = 0; k < 4; ++k) {
        p.run(k == 0 ? 6100 : 500);
        captions << p.part().lbChord->text();
        frets << chords::fretsText(chords::fingering(p.w->browser().curVariant(), 3), 3);
    }
    QCOMPARE(captions,
             (QStringList{u"Eb (форма C, каподастр 3)"_s, u"Ab (форма F, каподастр 3)"_s, u"B (форма G, каподастр 3)"_s,
                          u"Cm (форма Am, каподастр 3)"_s}));
    // The easiest variants with the capo: open shapes, strings sounding at the capo.
    QCOMPARE(frets, (QStringList{u"x32010"_s, u"xx3211"_s, u"320003"_s, u"xxx210"_s}));

    // "Сначала" reads the header's capo (none) again; the capo chosen stays for the session.
    click(p.w->playerPart().btRev);
    QCOMPARE(p.w->ui.rgCap->itemIndex(), 3);
}

void TestPracticeWindow::capoChoiceOnAMirroredBoard()
{
    // With the nut on the right the selector's items run the other way: the
    // capo chosen still goes on fret 3.
    Practice p(kEFlat, true);
    QTest::mouseClick(p.w->ui.sbLeftRight, Qt::LeftButton);
    QCOMPARE(p.w->leftRight, 1);
    p.answers.capo = 3;
    p.press(u"^K"_s);
    QCOMPARE(p.part().sessionCapo(), std::optional<int>(3));
    QCOMPARE(p.w->browser().cap(), 3);
    QCOMPARE(p.w->ui.rgCap->itemIndex(), 4);
}

// ------------------------------------------------------------------ kept per file

void TestPracticeWindow::settingsKeptPerSequenceFile()
{
    Practice p(kThree);
    const QString second = p.f.data.filePath(u"02.ply"_s);
    p.f.data.write(u"02.ply"_s, kSix);
    p.press(u"-"_s);
    p.press(u"-"_s);
    p.press(u"^Up"_s);
    p.press(u"["_s);
    p.w->playerPart().useSequence(second);
    // A file never practised: the defaults.
    QCOMPARE(p.part().lbPractice->text(), u"Темп 100 %"_s);
    p.press(u"="_s);
    QCOMPARE(p.player().tempoPercent(), 105);

    p.reopen();
    // The sequence used last is open again with its tempo.
    QCOMPARE(p.w->playerPart().FPlay, second);
    QCOMPARE(p.part().lbPractice->text(), u"Темп 105 %"_s);
    // The first file gets its tempo and key back, not its loop.
    p.w->playerPart().useSequence(p.f.data.filePath(u"01.ply"_s));
    QCOMPARE(p.part().lbPractice->text(), u"Темп 90 % · +1"_s);
    QCOMPARE(p.player().tempoPercent(), 90);
    QCOMPARE(p.part().keyShift(), 1);
    QVERIFY(!p.player().looping());
    click(p.w->playerPart().btPlay);
    p.run(5000 + 1000 * 100 / 90 + 50);          // the first delay at 90 %
    QCOMPARE(p.part().lbChord->text(), u"Db"_s); // C major up a semitone: D flat major, five flats
}

// ------------------------------------------------------------------ the music

void TestPracticeWindow::musicComesRoundWithTheChords_data()
{
    QTest::addColumn<QStringList>("keys"); // before "Пуск!"
    QTest::addColumn<int>("tempo");

    QTest::newRow("at-100") << QStringList{} << 100;
    QTest::newRow("at-75") << QStringList(5, u"-"_s) << 75;
    QTest::newRow("at-50") << QStringList(10, u"-"_s) << 50;
    QTest::newRow("at-125") << QStringList(5, u"="_s) << 125;
}

void TestPracticeWindow::musicComesRoundWithTheChords()
{
    QFETCH(QStringList, keys);
    QFETCH(int, tempo);
    Practice p(kSix);
    for (const QString &k : keys)
        p.press(k);
    QCOMPARE(p.player().tempoPercent(), tempo);
    p.w->playerPart().cbSound->click();
    QVERIFY(p.w->playerPart().soundOn());

    // Each chord must come when the music stands at its time in the file.
    struct Watch final : PlayerListener {
        std::function<void()> onChord;
        void chordShown(const ChordLine &) override { onChord(); }
    } watch;
    QStringList late;
    QList<int> order;
    watch.onChord = [&] {
        const int chord = p.player().shownChord();
        const double due = 1000.0 + 500.0 * (chord - 1);
        if (std::abs(p.music.position() - due) > 2)
            late << u"chord %1 at %2, due at %3"_s.arg(chord).arg(p.music.position()).arg(due);
        order << chord;
    };
    p.player().addListener(&watch);
    const auto runTo = [&](int chord) {
        for (int step = 0; step < 2000 && p.player().shownChord() != chord; ++step)
            p.run(5);
    };
    click(p.w->playerPart().btPlay);
    // The user marks chords 2 … 4 while they are shown.
    runTo(2);
    p.press(u"["_s);
    runTo(4);
    p.press(u"]"_s);
    order.clear();
    p.run(static_cast<long long>(3 * 1500) * 100 / tempo + 100);
    p.player().removeListener(&watch);
    QVERIFY2(late.isEmpty(), qPrintable(late.join(u'\n')));
    QCOMPARE(order.mid(0, 9), (QList<int>{2, 3, 4, 2, 3, 4, 2, 3, 4}));
    QCOMPARE(p.music.calls.filter(QRegularExpression(u"^loop "_s)),
             (QStringList{u"loop 1500 4000"_s, u"loop 1500 3000"_s}));
    if (tempo != 100)
        QVERIFY(p.music.calls.contains(u"speed "_s + QString::number(tempo / 100.0)));
    // Clearing the loop clears the media player's loop too, and the chords go on past it.
    p.press(u"\\"_s);
    QCOMPARE(p.music.calls.last(), u"loop no no"_s);
    order.clear();
    p.player().addListener(&watch);
    p.run(static_cast<long long>(4 * 500) * 100 / tempo);
    p.player().removeListener(&watch);
    QVERIFY2(order.contains(5), qPrintable(QString::number(order.size())));
}

// ------------------------------------------------------------------ mpv (a stand-in on our socket)

void TestPracticeWindow::mpvIsToldLoopSpeedAndPitch()
{
    StandInMusic music;
    QVERIFY(music.folder.isValid());
    StandInMpv &mpv = music.mpv;
    MpvCompanion &companion = music.companion;
    Practice p(kThree, false, &companion);
    p.w->playerPart().cbSound->click();
    QTRY_VERIFY(companion.answering());
    QTRY_COMPARE(companion.pendingRequests(), 0);

    // rubberband's pitch-scale for a shift of n semitones: 2^(n/12).
    const auto pitch = [](int n) {
        return u"af add @virsalon-key:rubberband=pitch-scale="_s + QString::number(std::pow(2.0, n / 12.0), 'g', 15);
    };
    struct Step {
        QString key;
        QStringList told;
    };
    const std::vector<Step> steps{
        {u"-"_s, {u"set_property speed 0.95"_s}},
        {u"["_s, {u"set_property ab-loop-a 1"_s, u"set_property ab-loop-b 4.5"_s}},
        {u"^Up"_s, {u"af remove @virsalon-key"_s, pitch(1)}},
        {u"^Up"_s, {u"af remove @virsalon-key"_s, pitch(2)}},
        {u"^Down"_s, {u"af remove @virsalon-key"_s, pitch(1)}},
        {u"^Down"_s, {u"af remove @virsalon-key"_s}},
        {u"^Down"_s, {u"af remove @virsalon-key"_s, pitch(-1)}},
        {u"^0"_s, {u"af remove @virsalon-key"_s}},
        {u"\\"_s, {u"set_property ab-loop-a no"_s, u"set_property ab-loop-b no"_s}},
        {u"0"_s, {u"set_property speed 1"_s}},
    };
    for (const Step &step : steps) {
        const qsizetype before = mpv.commands.size();
        p.press(step.key);
        QTRY_COMPARE(companion.pendingRequests(), 0);
        QCOMPARE(mpv.commands.mid(before), step.told);
    }
    QCOMPARE(p.f.dialogs.log, QStringList{});
}

void TestPracticeWindow::mpvWithoutTheFilterIsSaidOnceAndTheChordsStillMove()
{
    StandInMusic music;
    QVERIFY(music.folder.isValid());
    music.mpv.refuse = QStringList{u"af add"_s};
    MpvCompanion &companion = music.companion;
    Practice p(kThree, false, &companion);
    p.w->playerPart().cbSound->click();
    QTRY_VERIFY(companion.answering());
    p.press(u"^Up"_s);
    p.press(u"^Up"_s);
    QTRY_COMPARE(companion.pendingRequests(), 0);
    QTest::qWait(50);
    const QStringList said = p.f.dialogs.log.filter(u"Сдвиг тональности записи недоступен: "_s);
    QCOMPARE(said.size(), 1);
    QVERIFY(said.first().startsWith(u"message: "_s));
    QCOMPARE(p.part().keyShift(), 2);
    click(p.w->playerPart().btPlay);
    p.run(6100);
    QCOMPARE(p.part().lbChord->text(), u"D"_s);
}

QTEST_MAIN(TestPracticeWindow)
#include "tst_practice_window.moc"
