// Listening to recordings on the real main window, offscreen: chords
// recognised from a recording into a sequence beside it, a sequence fitted to
// its recording, and presses of tap to time snapped to the recording's beats.
// The long work runs at once on the test's thread (ListenWork stand-ins); the
// recordings are the short renders of the sound tests, with their chord and
// beat annotations.

#include "controls.h"
#include "floatspinedit.h"
#include "listencommands.h"
#include "listenpart.h"
#include "listenwork.h"
#include "marksgrid.h"
#include "playerpart.h"
#include "playerwindow.h"
#include "plywriter.h"
#include "sequence.h"
#include "sequenceplayer.h"
#include "songspart.h"
#include "synth.h"
#include "tempotext.h"
#include "testsupport.h"
#include "tfmmain.h"
#include "timedsequence.h"
#include "virtualclock.h"
#include "wordspart.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QtTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kFixtures = QStringLiteral(VIRSALON_SOUND_FIXTURES_DIR);
const QString kRecordingFilter = u"Звукозаписи (*.mp3 *.ogg *.flac *.wav *.m4a);;Все файлы (*)"_s;
const QString kPlyFilter = u"Файлы последовательностей аккордов (*.ply);;Все файлы (*)"_s;
// A sequence of another song, there before.
const QByteArray kOldSequence("600\r\n0\r\n0\r\nDP0114R\r\nEP0214R\r\n");

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray fixture(const QString &name)
{
    const QByteArray bytes = fileBytes(kFixtures + u'/' + name);
    if (bytes.isEmpty())
        qFatal("missing fixture %s", qPrintable(name));
    return bytes;
}

// A list of boxes as one text, a box a line, so that a failure shows them all.
QString lines(const QStringList &boxes)
{
    return boxes.join(u'\n');
}

// The boxes shown, compared whole; a failure lists them all.
#define COMPARE_BOXES(actual, expected)                                                                                \
    do {                                                                                                               \
        const QStringList shownBoxes_ = (actual);                                                                      \
        const QStringList expectedBoxes_ = (expected);                                                                 \
        QVERIFY2(shownBoxes_ == expectedBoxes_,                                                                        \
                 qPrintable(u"boxes shown:\n"_s + lines(shownBoxes_) + u"\nexpected:\n"_s + lines(expectedBoxes_)));   \
    } while (false)

// One chord of an annotation: its start in ms and its label ("C:maj").
struct LabChord {
    long long startMs = 0;
    QString label;
};

// The chords of a .lab file, the stretches without a chord ("N") left out.
std::vector<LabChord> labChords(const QString &song)
{
    std::vector<LabChord> chords;
    for (const QByteArray &line : fixture(song + u".lab"_s).split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() != 3 || f[2] == "N")
            continue;
        chords.push_back({std::llround(f[0].toDouble() * 1000.0), QString::fromLatin1(f[2])});
    }
    return chords;
}

// The mean beat period of a .beats file, ms.
double beatPeriodMs(const QString &song)
{
    std::vector<double> beats;
    for (const QByteArray &line : fixture(song + u".beats"_s).split('\n')) {
        if (!line.trimmed().isEmpty())
            beats.push_back(line.trimmed().toDouble() * 1000.0);
    }
    return (beats.back() - beats.front()) / static_cast<double>(beats.size() - 1);
}

// A chord line's note as text: letter and accidental ("C", "F#", "Bb").
QString rootOf(const PlyChord &c)
{
    static const char *const marks[] = {"bb", "b", "", "#", "##"};
    return QString(QLatin1Char(c.letter)) + QLatin1String(marks[c.accidental + 2]);
}

// The sequence's chords with the lines of one chord in a row taken together,
// each with the time it starts at when played.
struct HeldChord {
    PlyChord chord; // beats and extra time of its first line
    long long startMs = 0;
};
std::vector<HeldChord> heldChords(const PlySequence &seq)
{
    const std::vector<long long> times = replayTimes(seq);
    std::vector<HeldChord> held;
    for (std::size_t k = 0; k < seq.chords.size(); ++k) {
        const PlyChord &c = seq.chords[k];
        if (!held.empty()) {
            const PlyChord &last = held.back().chord;
            if (last.letter == c.letter && last.accidental == c.accidental && last.type == c.type
                && last.variant == c.variant)
                continue;
        }
        held.push_back({c, times[k]});
    }
    return held;
}

// The changes of root, when played: "C" at 2500 ms, "G" at 4500 ms, …
// (a C followed by a Cmaj7 is one change).
struct RootChange {
    QString root;
    long long startMs = 0;
};
std::vector<RootChange> rootChanges(const PlySequence &seq)
{
    std::vector<RootChange> changes;
    for (const HeldChord &h : heldChords(seq)) {
        if (changes.empty() || changes.back().root != rootOf(h.chord))
            changes.push_back({rootOf(h.chord), h.startMs});
    }
    return changes;
}

// A sequence without timing: each chord four beats, from "C:1 G:1 A:2" (note, type).
PlySequence untimedSequence(const QStringList &chords)
{
    PlySequence seq;
    for (const QString &c : chords) {
        const QStringList parts = c.split(u':');
        PlyChord line;
        line.letter = parts[0].at(0).toLatin1();
        line.type = parts[1].toInt();
        line.beats = 4;
        seq.chords.push_back(line);
    }
    return seq;
}

// 16-bit mono PCM WAV of the given samples (−1..1) at 22050 Hz.
QByteArray wavBytes(const std::vector<float> &samples)
{
    return sound::wavFile(samples, 22050);
}

std::vector<float> silence(double seconds)
{
    return std::vector<float>(static_cast<std::size_t>(seconds * 22050), 0.0f);
}

// An A minor chord struck every period seconds (three tones with a few
// harmonics, each strike dying away) for the given time.
std::vector<float> strummedChord(double seconds, double period)
{
    std::vector<float> s(static_cast<std::size_t>(seconds * 22050), 0.0f);
    for (double midi : {57.0, 60.0, 64.0}) {
        const double f0 = 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
        for (int h = 1; h <= 4; ++h) {
            for (std::size_t i = 0; i < s.size(); ++i) {
                const double t = static_cast<double>(i) / 22050.0;
                s[i] += static_cast<float>(0.08 / h * std::sin(2 * M_PI * f0 * h * t)
                                           * std::exp(-6.0 * std::fmod(t, period)));
            }
        }
    }
    return s;
}

// Runs the work at once on the caller's thread, as if nobody pressed "Отмена";
// writes down the label of each run and the parts reported.
class AtOnceWork final : public ListenWork {
public:
    void run(const QString &label, const std::function<void(const ListenProgress &)> &work) override
    {
        labels.append(label);
        work([this](double part) {
            parts.push_back(part);
            return true;
        });
    }
    QStringList labels;
    std::vector<double> parts;
};

// "Отмена" pressed once the work has reported its first part: the work is
// told to stop, as the window's progress box tells it.
class CancelledWork final : public ListenWork {
public:
    void run(const QString &label, const std::function<void(const ListenProgress &)> &work) override
    {
        labels.append(label);
        work([this](double) { return ++asked < 2; });
    }
    QStringList labels;
    int asked = 0;
};

// The main window on the bundled chord library, in identify mode, with a song
// folder of its own beside the library.
struct Listening {
    Listening()
    {
        for (const char *name : {"01.crd", "cnamshrt.crd", "cnamlong.crd"}) {
            const QString n = QString::fromLatin1(name);
            f.data.write(n, fileBytes(QStringLiteral(VIRSALON_DATA_DIR "/") + n));
        }
        QDir(f.data.path()).mkdir(u"Песни"_s);
        w = &f.shown();
        w->listen().listenWork = work;
    }

    [[nodiscard]] QString song(const QString &name) const { return f.data.filePath(u"Песни/"_s + name); }
    void put(const QString &name, const QByteArray &bytes) const { f.data.write(u"Песни/"_s + name, bytes); }

    // Opens a sequence in player mode with "Открыть".
    void openSequence(const QString &path)
    {
        if (!w->ui.miPlayer->isChecked())
            w->ui.miPlayer->trigger();
        f.dialogs.openAnswers.push_back(path);
        w->playerPart().miOpen->trigger();
        f.dialogs.log.clear();
    }

    // Files in the song folder.
    [[nodiscard]] QStringList songFiles() const
    {
        return QDir(f.data.filePath(u"Песни"_s)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    WindowFixture f{false};
    TfmMain *w = nullptr;
    std::shared_ptr<AtOnceWork> work = std::make_shared<AtOnceWork>();
};

} // namespace

class TestListenWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }
    void recogniseSavesBesideTheRecordingAndOpensIt_data();
    void recogniseSavesBesideTheRecordingAndOpensIt();
    void badRecordingWritesNothing_data();
    void badRecordingWritesNothing();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void fitMovesTheChordsToTheRecording_data();
    void fitMovesTheChordsToTheRecording();
    void fitWithoutARecordingSaysSo();
    void fitKeepsTheWords();
    void alignCommandTakesTheWordsAlong();
    void tapPressesSnapToTheBeats_data();
    void tapPressesSnapToTheBeats();
    void snapOptionSurvivesARestart();
};

// ------------------------------------------------------------------ recognise

void TestListenWindow::recogniseSavesBesideTheRecordingAndOpensIt_data()
{
    QTest::addColumn<QString>("recording"); // the file name the render is copied to
    QTest::addColumn<bool>("plyThere");     // NAME.ply is there already
    QTest::addColumn<bool>("replace");      // the answer to "Заменить?"
    QTest::newRow("no sequence of that name yet") << u"pop.ogg"_s << false << false;
    QTest::newRow("a Russian name with a space") << u"Моя песня.ogg"_s << false << false;
    QTest::newRow("sequence there, replaced") << u"pop.ogg"_s << true << true;
    QTest::newRow("sequence there, kept") << u"pop.ogg"_s << true << false;
}

void TestListenWindow::recogniseSavesBesideTheRecordingAndOpensIt()
{
    QFETCH(QString, recording);
    QFETCH(bool, plyThere);
    QFETCH(bool, replace);
    Listening l;
    TfmMain &w = *l.w;
    l.put(recording, fixture(u"pop-120-short.ogg"_s));
    const QString ply = l.song(QFileInfo(recording).completeBaseName() + u".ply"_s);
    const QByteArray old = kOldSequence;
    if (plyThere)
        l.put(QFileInfo(ply).fileName(), old);
    const QString fplayBefore = w.playerPart().FPlay;
    l.f.dialogs.openAnswers.push_back(l.song(recording));
    l.f.dialogs.confirmAnswers.push_back(replace);

    w.listen().miRecognize->trigger();

    QStringList expectedLog{u"open: "_s + l.f.data.path() + u" | "_s + kRecordingFilter};
    if (plyThere)
        expectedLog.append(u"confirm: Файл %1 уже есть. Заменить его?"_s.arg(QDir::toNativeSeparators(ply)));
    COMPARE_BOXES(l.f.dialogs.log, expectedLog); // no other box: no error, no stray "file not found"
    QCOMPARE(l.work->labels, QStringList{u"Распознаю аккорды: "_s + recording});
    QVERIFY(!l.work->parts.empty());
    QVERIFY(l.work->parts.back() > 0.5 && l.work->parts.back() <= 1.0);

    if (plyThere && !replace) {
        QCOMPARE(fileBytes(ply), old);
        QVERIFY(!w.ui.miPlayer->isChecked());
        QCOMPARE(w.playerPart().FPlay, fplayBefore);
        return;
    }
    const QByteArray bytes = fileBytes(ply);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(bytes != old);
    QCOMPARE(l.songFiles(), (QStringList{recording, QFileInfo(ply).fileName()}));
    const PlySequence seq = readPly(bytes);

    // The song's chords in order: C G Am F C G, a bar each after a bar of drums.
    // Each change within half a beat of the song's, the interval its beat.
    const std::vector<RootChange> changes = rootChanges(seq);
    QStringList roots;
    for (const RootChange &c : changes)
        roots.append(c.root);
    QCOMPARE(roots, (QStringList{u"C"_s, u"G"_s, u"A"_s, u"F"_s, u"C"_s, u"G"_s}));
    const std::vector<LabChord> lab = labChords(u"pop-120-short"_s);
    QCOMPARE(changes.size(), lab.size());
    for (std::size_t k = 0; k < changes.size(); ++k)
        QVERIFY2(std::abs(changes[k].startMs - lab[k].startMs) <= 250,
                 qPrintable(u"%1 at %2 ms, the recording has it at %3 ms"_s.arg(lab[k].label)
                                .arg(changes[k].startMs)
                                .arg(lab[k].startMs)));
    QVERIFY2(std::abs(seq.interval - 500) <= 15, qPrintable(QString::number(seq.interval)));

    // Player mode with the new file open: its header on the panel, and a
    // press at a time shows its chords.
    QVERIFY(w.ui.miPlayer->isChecked());
    QVERIFY(w.ui.pnPlayer->isVisible());
    QCOMPARE(w.playerPart().FPlay, ply);
    QCOMPARE(w.player().reader().path(), ply);
    QCOMPARE(w.player().interval(), seq.interval);
    QCOMPARE(w.player().firstDelay(), seq.firstDelay);
    QCOMPARE(w.playerPart().seTempo->text(), secondsText(seq.interval, QLocale()));
    clickItem(w.playerPart().rgPlChoice, 1);
    QList<int> shown; // semitones above C of the roots drawn, a change at a time
    for (std::size_t k = 0; k < seq.chords.size(); ++k) {
        click(w.playerPart().btPlay);
        l.f.clock->advance(2);
        QVERIFY(!w.marks().isEmpty());
        const int root = (w.browser().shift1() + w.browser().shift2() + 12) % 12;
        if (shown.isEmpty() || shown.last() != root)
            shown.append(root);
    }
    QCOMPARE(shown, (QList<int>{0, 7, 9, 5, 0, 7}));
    COMPARE_BOXES(l.f.dialogs.log, expectedLog);
}

void TestListenWindow::badRecordingWritesNothing_data()
{
    QTest::addColumn<QString>("recording");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // the general error handler's box
    QTest::newRow("a text file named .mp3") << u"notes.mp3"_s << QByteArray("[chords]\nAm F C G\n")
                                            << u"error: Файл «notes.mp3» не является звукозаписью."_s;
    QTest::newRow("twenty seconds of silence")
        << u"silence.wav"_s << wavBytes(silence(20)) << u"error: В записи не найдено аккордов."_s;
    QTest::newRow("an empty file named .ogg")
        << u"empty.ogg"_s << QByteArray() << u"error: Файл «empty.ogg» не является звукозаписью."_s;
    QTest::newRow("a bar and a half of strums at 120")
        << u"strums.wav"_s << wavBytes(strummedChord(3, 0.5)) << u"error: Запись короче двух тактов."_s;
}

void TestListenWindow::badRecordingWritesNothing()
{
    QFETCH(QString, recording);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    Listening l;
    TfmMain &w = *l.w;
    l.put(recording, bytes);
    const QString fplayBefore = w.playerPart().FPlay;
    l.f.dialogs.openAnswers.push_back(l.song(recording));
    w.listen().miRecognize->trigger();
    COMPARE_BOXES(l.f.dialogs.log, (QStringList{u"open: "_s + l.f.data.path() + u" | "_s + kRecordingFilter, error}));
    QCOMPARE(l.songFiles(), QStringList{recording});
    QVERIFY(!w.ui.miPlayer->isChecked());
    QCOMPARE(w.playerPart().FPlay, fplayBefore);
    // The window goes on: the next recording is recognised.
    l.put(u"pop.ogg"_s, fixture(u"pop-120-short.ogg"_s));
    l.f.dialogs.openAnswers.push_back(l.song(u"pop.ogg"_s));
    w.listen().miRecognize->trigger();
    QVERIFY(QFile::exists(l.song(u"pop.ply"_s)));
    QCOMPARE(w.playerPart().FPlay, l.song(u"pop.ply"_s));
}

// ------------------------------------------------------------------ cancel

void TestListenWindow::cancelWritesNothing_data()
{
    QTest::addColumn<bool>("fit"); // "Подогнать под запись", else "Распознать аккорды по записи…"
    QTest::newRow("recognise") << false;
    QTest::newRow("fit") << true;
}

void TestListenWindow::cancelWritesNothing()
{
    QFETCH(bool, fit);
    Listening l;
    TfmMain &w = *l.w;
    l.put(u"pop.ogg"_s, fixture(u"pop-120-short.ogg"_s));
    const QByteArray untimed = writePly(untimedSequence({u"C:1"_s, u"G:1"_s, u"A:2"_s, u"F:1"_s}));
    if (fit) {
        l.put(u"pop.ply"_s, untimed);
        l.openSequence(l.song(u"pop.ply"_s));
    }
    auto cancelled = std::make_shared<CancelledWork>();
    w.listen().listenWork = cancelled;
    const QString fplayBefore = w.playerPart().FPlay;
    l.f.dialogs.confirmAnswers.push_back(true);
    if (fit) {
        w.listen().miAlign->trigger();
        COMPARE_BOXES(l.f.dialogs.log, QStringList());
        QCOMPARE(fileBytes(l.song(u"pop.ply"_s)), untimed);
    } else {
        l.f.dialogs.openAnswers.push_back(l.song(u"pop.ogg"_s));
        w.listen().miRecognize->trigger();
        COMPARE_BOXES(l.f.dialogs.log, QStringList{u"open: "_s + l.f.data.path() + u" | "_s + kRecordingFilter});
        QCOMPARE(l.songFiles(), QStringList{u"pop.ogg"_s});
        QVERIFY(!w.ui.miPlayer->isChecked());
    }
    QCOMPARE(cancelled->labels.size(), 1);
    QCOMPARE(cancelled->asked, 2); // the work stopped at the first answer "stop"
    QCOMPARE(w.playerPart().FPlay, fplayBefore);
}

// ------------------------------------------------------------------ fit

void TestListenWindow::fitMovesTheChordsToTheRecording_data()
{
    QTest::addColumn<QString>("song");       // the render and its annotations
    QTest::addColumn<QStringList>("chords"); // the sequence's chords, "note:type"
    QTest::addColumn<bool>("replace");       // the answer to "Заменить?"
    // Types of the bundled library: 1 maj, 2 m.
    const QStringList pop{u"C:1"_s, u"G:1"_s, u"A:2"_s, u"F:1"_s, u"C:1"_s, u"G:1"_s};
    QTest::newRow("pop in 4/4 at 120") << u"pop-120-short"_s << pop << true;
    QTest::newRow("waltz in 3/4 at 84") << u"waltz-84-short"_s << QStringList{u"G:1"_s, u"E:2"_s, u"C:1"_s} << true;
    QTest::newRow("not replaced") << u"pop-120-short"_s << pop << false;
}

void TestListenWindow::fitMovesTheChordsToTheRecording()
{
    QFETCH(QString, song);
    QFETCH(QStringList, chords);
    QFETCH(bool, replace);
    Listening l;
    TfmMain &w = *l.w;
    const PlySequence untimed = untimedSequence(chords);
    const QByteArray before = writePly(untimed);
    const QString ply = l.song(song + u".ply"_s);
    l.put(song + u".ogg"_s, fixture(song + u".ogg"_s));
    l.put(song + u".ply"_s, before);
    l.openSequence(ply);
    l.f.dialogs.confirmAnswers.push_back(replace);

    w.listen().miAlign->trigger();

    COMPARE_BOXES(l.f.dialogs.log,
                  QStringList{u"confirm: Файл %1 уже есть. Заменить его?"_s.arg(QDir::toNativeSeparators(ply))});
    QCOMPARE(l.work->labels, QStringList{u"Подгоняю под запись: "_s + song + u".ogg"_s});
    QCOMPARE(l.songFiles(), (QStringList{song + u".ogg"_s, song + u".ply"_s}));
    if (!replace) {
        QCOMPARE(fileBytes(ply), before);
        return;
    }
    const QByteArray after = fileBytes(ply);
    QVERIFY(after != before);
    const PlySequence seq = readPly(after);
    const std::vector<HeldChord> held = heldChords(seq);
    const std::vector<LabChord> lab = labChords(song);
    QCOMPARE(held.size(), untimed.chords.size());
    QCOMPARE(lab.size(), untimed.chords.size());
    const double beat = beatPeriodMs(song);
    for (std::size_t k = 0; k < held.size(); ++k) {
        const PlyChord &was = untimed.chords[k];
        const PlyChord &now = held[k].chord;
        QCOMPARE(QString(rootOf(now) + u':' + QString::number(now.type) + u'/' + QString::number(now.variant)),
                 QString(rootOf(was) + u':' + QString::number(was.type) + u'/' + QString::number(was.variant)));
        QVERIFY2(std::abs(static_cast<double>(held[k].startMs - lab[k].startMs)) <= beat / 2,
                 qPrintable(u"chord %1 (%2) at %3 ms, the recording has it at %4 ms"_s.arg(k + 1)
                                .arg(lab[k].label)
                                .arg(held[k].startMs)
                                .arg(lab[k].startMs)));
    }
    QVERIFY2(std::abs(seq.interval - beat) <= 15, qPrintable(QString::number(seq.interval)));
    // Opened again: the player has the new timing.
    QVERIFY(w.ui.miPlayer->isChecked());
    QCOMPARE(w.playerPart().FPlay, ply);
    QCOMPARE(w.player().interval(), seq.interval);
    QCOMPARE(w.player().firstDelay(), seq.firstDelay);
}

void TestListenWindow::fitKeepsTheWords()
{
    // An imported sheet: its sequence untimed, its words beside it.
    Listening l;
    TfmMain &w = *l.w;
    const QString ply = l.song(u"pop-120-short.ply"_s);
    l.put(u"pop-120-short.ogg"_s, fixture(u"pop-120-short.ogg"_s));
    l.put(u"pop-120-short.ply"_s,
          writePly(untimedSequence({u"C:1"_s, u"G:1"_s, u"A:2"_s, u"F:1"_s, u"C:1"_s, u"G:1"_s})));
    const QByteArray words("{title: Поп}\n{x_virsalon_at: 1 2 3}\n[C]раз [G]два [Am]три\n"
                           "{x_virsalon_at: 4 5 6}\n[F]четыре [C]пять [G]шесть\n");
    l.put(u"pop-120-short.cho"_s, words);
    l.openSequence(ply);
    QVERIFY(w.words().hasWords());
    l.f.dialogs.log.clear();
    l.f.dialogs.confirmAnswers.push_back(true);

    w.listen().miAlign->trigger();

    // Only the sequence was replaced: the words file is as it was and still fits.
    COMPARE_BOXES(l.f.dialogs.log,
                  QStringList{u"confirm: Файл %1 уже есть. Заменить его?"_s.arg(QDir::toNativeSeparators(ply))});
    QCOMPARE(fileBytes(l.song(u"pop-120-short.cho"_s)), words);
    QVERIFY(readPly(fileBytes(ply)).firstDelay > 0); // timed now
    QVERIFY(w.words().hasWords());
    // Timed words with no tapping: the chords at their times bring their words.
    click(w.playerPart().btPlay);
    l.f.clock->advance(SequencePlayer::CountInSteps * SequencePlayer::CountInStepMs + w.player().firstDelay() + 1);
    QCOMPARE(w.words().shownText(), u"[>C<]раз [G]два [Am]три\n[F]четыре [C]пять [G]шесть"_s);
}

void TestListenWindow::alignCommandTakesTheWordsAlong()
{
    Listening l;
    l.put(u"pop-120-short.ogg"_s, fixture(u"pop-120-short.ogg"_s));
    l.put(u"pop-120-short.ply"_s,
          writePly(untimedSequence({u"C:1"_s, u"G:1"_s, u"A:2"_s, u"F:1"_s, u"C:1"_s, u"G:1"_s})));
    const QByteArray words("{x_virsalon_at: 1 2 3}\n[C]раз [G]два [Am]три\n"
                           "{x_virsalon_at: 4 5 6}\n[F]четыре [C]пять [G]шесть\n");
    l.put(u"pop-120-short.cho"_s, words);
    QString said;
    QString errors;
    QTextStream out(&said);
    QTextStream err(&errors);
    const int status =
        runAlignCommand(AlignCommand{l.song(u"pop-120-short.ply"_s), l.song(u"timed.ply"_s)}, l.f.data.path(), out, err);
    QCOMPARE(status, 0);
    QCOMPARE(errors, QString());
    QVERIFY2(said.endsWith(u"записано: "_s + l.song(u"timed.ply"_s) + u"\nзаписано: "_s + l.song(u"timed.cho"_s) + u'\n'),
             qPrintable(said));
    QCOMPARE(fileBytes(l.song(u"timed.cho"_s)), words);
    QCOMPARE(fileBytes(l.song(u"pop-120-short.cho"_s)), words);
}

void TestListenWindow::fitWithoutARecordingSaysSo()
{
    Listening l;
    TfmMain &w = *l.w;
    const QByteArray before = writePly(untimedSequence({u"C:1"_s, u"G:1"_s, u"A:2"_s, u"F:1"_s}));
    l.put(u"pop.ply"_s, before);
    // A recording of another name beside it is not the sequence's.
    l.put(u"pop-120-short.ogg"_s, fixture(u"pop-120-short.ogg"_s));
    l.openSequence(l.song(u"pop.ply"_s));
    l.f.dialogs.confirmAnswers.push_back(true);
    w.listen().miAlign->trigger();
    COMPARE_BOXES(
        l.f.dialogs.log,
        QStringList{
            u"error: Нет записи к последовательности: ни %1, ни того же имени с .ogg, .flac, .wav или .m4a."_s.arg(
                QDir::toNativeSeparators(l.song(u"pop.mp3"_s)))});
    QCOMPARE(l.work->labels, QStringList());
    QCOMPARE(fileBytes(l.song(u"pop.ply"_s)), before);
    QCOMPARE(l.songFiles(), (QStringList{u"pop-120-short.ogg"_s, u"pop.ply"_s}));
}

// ------------------------------------------------------------------ snap

void TestListenWindow::tapPressesSnapToTheBeats_data()
{
    QTest::addColumn<bool>("snap");      // "Привязывать нажатия к долям записи" checked
    QTest::addColumn<bool>("recording"); // pop.ogg beside pop.ply
    QTest::addColumn<bool>("cancel");    // "Отмена" pressed while the beats are sought
    QTest::addColumn<bool>("snapped");
    QTest::newRow("snapping on") << true << true << false << true;
    QTest::newRow("snapping off") << false << true << false << false;
    QTest::newRow("snapping on, the search cancelled") << true << true << true << false;
    QTest::newRow("snapping on, no recording") << true << false << false << false;
}

void TestListenWindow::tapPressesSnapToTheBeats()
{
    QFETCH(bool, snap);
    QFETCH(bool, recording);
    QFETCH(bool, cancel);
    QFETCH(bool, snapped);
    Listening l;
    TfmMain &w = *l.w;
    const QString ply = l.song(u"pop.ply"_s);
    l.put(u"pop.ply"_s, writePly(untimedSequence({u"C:1"_s, u"G:1"_s, u"A:2"_s, u"F:1"_s, u"C:1"_s, u"G:1"_s})));
    if (recording)
        l.put(u"pop.ogg"_s, fixture(u"pop-120-short.ogg"_s));
    l.openSequence(ply);
    QVERIFY(w.listen().miSnap->isChecked());
    if (!snap)
        w.listen().miSnap->trigger();
    QCOMPARE(w.listen().miSnap->isChecked(), snap);
    auto cancelled = std::make_shared<CancelledWork>();
    if (cancel)
        w.listen().listenWork = cancelled;

    // Each press up to a tenth of a beat or so off the chord change, which
    // falls on a beat; the press after the last chord ends the recording.
    const std::vector<LabChord> lab = labChords(u"pop-120-short"_s);
    const std::vector<long long> off = {100, -90, 110, -100, 80, -110};
    QCOMPARE(lab.size(), off.size());
    w.songs().miTap->trigger();
    QVERIFY(w.songs().tapRecording());
    std::vector<long long> presses;
    long long now = 0;
    for (std::size_t k = 0; k < lab.size(); ++k) {
        presses.push_back(lab[k].startMs + off[k]);
        l.f.clock->advance(presses.back() - now);
        now = presses.back();
        QTest::keyClick(&w, Qt::Key_Space);
    }
    l.f.dialogs.saveAnswers.push_back(ply);
    l.f.clock->advance(14500 - now);
    QTest::keyClick(&w, Qt::Key_Space);
    QVERIFY(!w.songs().tapRecording());

    QCOMPARE(l.f.dialogs.log.filter(u"error: "_s), QStringList());
    QCOMPARE(l.f.dialogs.log.filter(u"save: "_s), QStringList{u"save: "_s + ply + u" | "_s + kPlyFilter});
    const PlySequence seq = readPly(fileBytes(ply));
    const std::vector<long long> times = replayTimes(seq);
    QCOMPARE(times.size(), lab.size() + 1);
    for (std::size_t k = 0; k < lab.size(); ++k) {
        const long long target = snapped ? lab[k].startMs : presses[k];
        const long long tolerance = snapped ? 45 : 5;
        QVERIFY2(std::abs(times[k] - target) <= tolerance,
                 qPrintable(u"chord %1 at %2 ms: pressed at %3, the beat at %4"_s.arg(k + 1)
                                .arg(times[k])
                                .arg(presses[k])
                                .arg(lab[k].startMs)));
    }
    const QStringList search{u"Ищу доли в записи: pop.ogg"_s};
    QCOMPARE(cancel ? cancelled->labels : l.work->labels, snap && recording ? search : QStringList());
}

void TestListenWindow::snapOptionSurvivesARestart()
{
    WindowFixture f;
    const QString ini = f.data.filePath(u"sp.ini"_s);
    auto stored = [&] {
        for (const QByteArray &line : fileBytes(ini).split('\n')) {
            if (line.startsWith("SnapTaps="))
                return QString::fromLatin1(line.trimmed());
        }
        return u"(none)"_s;
    };
    QVERIFY(f.shown().listen().miSnap->isCheckable());
    QVERIFY(f.shown().listen().miSnap->isChecked()); // on by default
    f.destroyWindow();
    QCOMPARE(stored(), u"(none)"_s); // left out while never turned off

    f.shown().listen().miSnap->trigger();
    QVERIFY(!f.shown().listen().miSnap->isChecked());
    f.destroyWindow();
    QCOMPARE(stored(), u"SnapTaps=0"_s);
    QVERIFY(!f.shown().listen().miSnap->isChecked());

    f.shown().listen().miSnap->trigger();
    f.destroyWindow();
    QCOMPARE(stored(), u"SnapTaps=1"_s);
    QVERIFY(f.shown().listen().miSnap->isChecked());
    f.destroyWindow();
    QCOMPARE(stored(), u"SnapTaps=1"_s);
}

QTEST_MAIN(TestListenWindow)
#include "tst_listen_window.moc"
