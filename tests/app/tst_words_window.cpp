// The song's words in player mode of the real main window, offscreen, on the
// virtual clock: the panel under the player follows the chords (timed, one by
// one, in a loop), words that do not fit the sequence, the window without
// words, the text size, and the stage view with its keys. Also the layout of a
// line of chords over words, and of the stage.

#include "boardpanel.h"
#include "controls.h"
#include "marksgrid.h"
#include "playerpart.h"
#include "playerwindow.h"
#include "practicepart.h"
#include "sequenceplayer.h"
#include "stageview.h"
#include "tfmmain.h"
#include "virtualclock.h"
#include "wordspart.h"

#include <QAbstractButton>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Am F C G, two beats of 500 ms each: a chord a second, no first delay.
const QByteArray kSong("500\r\n0\r\n0\r\nAP0212R\r\nFP0112R\r\nCP0112R\r\nGP0112R\r\n");

// Its words: two chords on the first line, one on each of the others.
const QByteArray kWords("{title: Песня}\n"
                        "{start_of_verse: Куплет}\n"
                        "{x_virsalon_at: 1 2}\n"
                        "[Am]Первая [F]строка\n"
                        "{x_virsalon_at: 3}\n"
                        "[C]Вторая строка\n"
                        "{x_virsalon_at: 4}\n"
                        "Третья [G]строка\n"
                        "{end_of_verse}\n");

const QString kLine1 = u"[Am]Первая [F]строка"_s;
const QString kLine2 = u"[C]Вторая строка"_s;
const QString kLine3 = u"Третья [G]строка"_s;
// What the panel shows while each chord sounds.
const QString kAt1 = u"[>Am<]Первая [F]строка\n"_s + kLine2;
const QString kAt2 = u"[Am]Первая [>F<]строка\n"_s + kLine2;
const QString kAt3 = u"[>C<]Вторая строка\n"_s + kLine3;
const QString kAt4 = u"Третья [>G<]строка"_s;

const QString kMismatch = u"message: Текст песни не совпадает с последовательностью: "_s;

// The window in player mode on 01.ply, with 01.cho beside it when words are given.
struct WordsWindow {
    explicit WordsWindow(const QByteArray &words, const QByteArray &sequence = kSong)
    {
        f.data.write(u"01.ply"_s, sequence);
        if (!words.isEmpty())
            f.data.write(u"01.cho"_s, words);
        w = &f.shown();
        w->ui.miPlayer->trigger();
    }

    // Advances the clock by ms in steps of 10, noting each change of the
    // panel with the time since the call: "1000 <text>".
    QStringList follow(long long ms)
    {
        QStringList seen;
        QString last = w->words().shownText();
        for (long long t = 10; t <= ms; t += 10) {
            f.clock->advance(10);
            const QString now = w->words().shownText();
            if (now != last)
                seen << QString::number(t) + u' ' + now;
            last = now;
        }
        return seen;
    }

    void activate()
    {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }

    WindowFixture f;
    TfmMain *w = nullptr;
};

QSize clientSize(TfmMain &w)
{
    return w.centralWidget()->size();
}

} // namespace

class TestWordsWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // ---- the panel follows the chords
    void timedPlayMovesThePanel();
    void oneByOneMovesThePanelAndStartsAgain();
    void loopGoesBackToItsFirstLine();
    void rewindShowsTheFirstLine();
    void keyShiftMovesTheChordsOverTheWords();

    // ---- words that do not fit, no words
    void mismatchIsSaidOnceAndTheChordsPlay();
    void withoutWordsTheWindowKeepsItsSize();
    void wordsGrowTheWindowInPlayerModeOnly();

    // ---- text size
    void textSizeKeysAndTheSettingsFile();

    // ---- the stage view
    void stageKeys();
    void stageShowsTheChordAndTheLines();

    // ---- layouts
    void lineLayout_data();
    void lineLayout();
    void stageLayoutFitsTheScreen_data();
    void stageLayoutFitsTheScreen();
};

// ================================================================== the panel follows the chords

void TestWordsWindow::timedPlayMovesThePanel()
{
    WordsWindow t(kWords);
    TfmMain &w = *t.w;
    QVERIFY(w.words().hasWords());
    QVERIFY(w.words().panel()->isVisible());
    // Opened: the first line and the next, nothing sounding yet.
    QCOMPARE(w.words().shownText(), kLine1 + u'\n' + kLine2);
    click(w.playerPart().btPlay);
    // The count-in takes five seconds, then a chord a second.
    QCOMPARE(t.follow(10000),
             (QStringList{u"5000 "_s + kAt1, u"6000 "_s + kAt2, u"7000 "_s + kAt3, u"8000 "_s + kAt4}));
    QCOMPARE(t.f.dialogs.log, QStringList{kEnd});
}

void TestWordsWindow::oneByOneMovesThePanelAndStartsAgain()
{
    WordsWindow t(kWords);
    TfmMain &w = *t.w;
    clickItem(w.playerPart().rgPlChoice, 1);
    QStringList seen;
    for (int press = 0; press < 6; ++press) {
        click(w.playerPart().btPlay);
        t.f.clock->advance(SequencePlayer::OneByOneLeadInMs);
        seen << w.words().shownText();
    }
    // The fifth press ends the sequence (the panel stays where it was); the
    // sixth starts it again.
    QCOMPARE(seen, (QStringList{kAt1, kAt2, kAt3, kAt4, kAt4, kAt1}));
    QCOMPARE(t.f.dialogs.log, QStringList{kEnd});
}

void TestWordsWindow::loopGoesBackToItsFirstLine()
{
    WordsWindow t(kWords);
    TfmMain &w = *t.w;
    // Chords 2 and 3: the end of the first line, then the second line.
    w.player().setLoop(2, 3);
    click(w.playerPart().btPlay);
    QCOMPARE(
        t.follow(9500),
        (QStringList{u"5000 "_s + kAt2, u"6000 "_s + kAt3, u"7000 "_s + kAt2, u"8000 "_s + kAt3, u"9000 "_s + kAt2}));
    QCOMPARE(t.f.dialogs.log, QStringList());
}

void TestWordsWindow::rewindShowsTheFirstLine()
{
    WordsWindow t(kWords);
    TfmMain &w = *t.w;
    click(w.playerPart().btPlay);
    t.f.clock->advance(7500);
    QCOMPARE(w.words().shownText(), kAt3);
    click(w.playerPart().btStop);
    click(w.playerPart().btRev);
    QCOMPARE(w.words().shownText(), kLine1 + u'\n' + kLine2);
    QCOMPARE(t.f.dialogs.log, QStringList());
}

void TestWordsWindow::keyShiftMovesTheChordsOverTheWords()
{
    WordsWindow t(kWords);
    TfmMain &w = *t.w;
    // Am F C G is in C major (A minor); up a tone it is in D: Bm G D A.
    w.practice().setKeyShift(2);
    QCOMPARE(w.words().shownText(), u"[Bm]Первая [G]строка\n[D]Вторая строка"_s);
    click(w.playerPart().btPlay);
    QCOMPARE(t.follow(8500), (QStringList{u"5000 [>Bm<]Первая [G]строка\n[D]Вторая строка"_s,
                                          u"6000 [Bm]Первая [>G<]строка\n[D]Вторая строка"_s,
                                          u"7000 [>D<]Вторая строка\nТретья [A]строка"_s,
                                          u"8000 Третья [>A<]строка"_s}));
    // Back in the key as written, the chords are the sheet's again.
    w.practice().setKeyShift(0);
    QCOMPARE(w.words().shownText(), kAt4);
}

// ================================================================== words that do not fit, no words

void TestWordsWindow::mismatchIsSaidOnceAndTheChordsPlay()
{
    // A hand edit: the first chord is D minor in the words, A minor in the sequence.
    QByteArray edited = kWords;
    edited.replace("[Am]", "[Dm]");
    WordsWindow t(edited);
    TfmMain &w = *t.w;
    QCOMPARE(t.f.dialogs.log.size(), 1);
    QVERIFY2(t.f.dialogs.log.front().startsWith(kMismatch), qPrintable(t.f.dialogs.log.front()));
    QVERIFY(!w.words().hasWords());
    QVERIFY(!w.words().panel()->isVisible());
    QCOMPARE(clientSize(w), QSize(TfmMain::ClientWidth, TfmMain::ClientHeightPlayer));

    // The chords play without words, and no second message comes.
    t.f.dialogs.log.clear();
    click(w.playerPart().btPlay);
    t.f.clock->advance(5500);
    QVERIFY(!w.marks().isEmpty());
    QCOMPARE(w.words().shownText(), QString());
    click(w.playerPart().btStop);
    click(w.playerPart().btRev);
    QCOMPARE(t.f.dialogs.log, QStringList());

    // Nothing was written over.
    QFile cho(t.f.data.filePath(u"01.cho"_s));
    QVERIFY(cho.open(QIODevice::ReadOnly));
    QCOMPARE(cho.readAll(), edited);
}

void TestWordsWindow::withoutWordsTheWindowKeepsItsSize()
{
    WordsWindow t({});
    TfmMain &w = *t.w;
    QVERIFY(!w.words().hasWords());
    QVERIFY(!w.words().panel()->isVisible());
    QCOMPARE(w.words().panelHeight(), 0);
    QCOMPARE(clientSize(w), QSize(TfmMain::ClientWidth, TfmMain::ClientHeightPlayer));
    QCOMPARE(w.size(), QSize(TfmMain::ClientWidth, TfmMain::ClientHeightPlayer + w.menuBar()->sizeHint().height()));
    QCOMPARE(w.ui.pnPlayer->height(), 202);
    click(w.playerPart().btPlay);
    t.f.clock->advance(6000);
    QCOMPARE(clientSize(w), QSize(TfmMain::ClientWidth, TfmMain::ClientHeightPlayer));
    QCOMPARE(t.f.dialogs.log, QStringList());
}

void TestWordsWindow::wordsGrowTheWindowInPlayerModeOnly()
{
    WordsWindow t(kWords);
    TfmMain &w = *t.w;
    const int panel = w.words().panelHeight();
    QVERIFY(panel > 0);
    QCOMPARE(clientSize(w), QSize(TfmMain::ClientWidth, TfmMain::ClientHeightPlayer + panel));
    // The panel lies under the player's buttons, within the window.
    const QRect inClient(w.words().panel()->mapTo(w.centralWidget(), QPoint(0, 0)), w.words().panel()->size());
    QVERIFY(inClient.top()
            >= w.playerPart().btStop->mapTo(w.centralWidget(), QPoint(0, 0)).y() + w.playerPart().btStop->height());
    QVERIFY(w.centralWidget()->rect().contains(inClient));
    // Clear of every button shown ("Слушать" beside the player's buttons too).
    for (const QAbstractButton *b : w.centralWidget()->findChildren<QAbstractButton *>()) {
        if (b->isVisible())
            QVERIFY2(!inClient.intersects(QRect(b->mapTo(w.centralWidget(), QPoint(0, 0)), b->size())),
                     qPrintable(b->text()));
    }

    w.ui.miDef->trigger();
    QCOMPARE(clientSize(w), QSize(TfmMain::ClientWidth, TfmMain::ClientHeightIdentify));
    QVERIFY(!w.words().panel()->isVisible());
    w.ui.miPlayer->trigger();
    QCOMPARE(clientSize(w), QSize(TfmMain::ClientWidth, TfmMain::ClientHeightPlayer + panel));

    // Another sequence, without words: the window is as it always was.
    t.f.data.write(u"02.ply"_s, kSong);
    t.f.dialogs.openAnswers.push_back(t.f.data.filePath(u"02.ply"_s));
    w.playerPart().miOpen->trigger();
    QVERIFY(!w.words().panel()->isVisible());
    QCOMPARE(clientSize(w), QSize(TfmMain::ClientWidth, TfmMain::ClientHeightPlayer));
    QCOMPARE(w.ui.pnPlayer->height(), 202);
}

// ================================================================== text size

void TestWordsWindow::textSizeKeysAndTheSettingsFile()
{
    int grown = 0;
    {
        WordsWindow t(kWords);
        TfmMain &w = *t.w;
        t.activate();
        QCOMPARE(w.words().textSize(), WordsPart::DefaultTextSize);
        const int before = w.words().panelHeight();
        QTest::keyClick(&w, Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(w.words().textSize(), WordsPart::DefaultTextSize + 1);
        grown = w.words().panelHeight();
        QVERIFY(grown > before);
        QCOMPARE(clientSize(w).height(), TfmMain::ClientHeightPlayer + grown);
        t.f.destroyWindow();

        QFile ini(t.f.data.filePath(u"sp.ini"_s));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("WordsTextSize=13"));

        // The next run takes the size from the file.
        TfmMain &again = t.f.shown();
        again.ui.miPlayer->trigger();
        QCOMPARE(again.words().textSize(), WordsPart::DefaultTextSize + 1);
        QCOMPARE(again.words().panelHeight(), grown);
    }
    {
        // Sizes stop at their bounds, and out-of-range values in the file are brought within them.
        WordsWindow t(kWords);
        t.w->words().setTextSize(1000);
        QCOMPARE(t.w->words().textSize(), WordsPart::MaxTextSize);
        t.w->words().setTextSize(-3);
        QCOMPARE(t.w->words().textSize(), WordsPart::MinTextSize);
    }
}

// ================================================================== the stage view

void TestWordsWindow::stageKeys()
{
    WordsWindow t(kWords);
    TfmMain &w = *t.w;
    clickItem(w.playerPart().rgPlChoice, 1);
    t.activate();
    QVERIFY(!w.words().onStage());

    QTest::keyClick(&w, Qt::Key_F11);
    QVERIFY(w.words().onStage());
    StageView *stage = w.words().stage();
    QVERIFY(stage->isFullScreen());

    // The pedal keys step a chord there, as in the player.
    QTest::keyClick(stage, Qt::Key_PageDown);
    t.f.clock->advance(SequencePlayer::OneByOneLeadInMs);
    QCOMPARE(w.words().shownText(), kAt1);
    QCOMPARE(stage->content().marked, 0);
    QTest::keyClick(stage, Qt::Key_Right);
    t.f.clock->advance(SequencePlayer::OneByOneLeadInMs);
    QCOMPARE(w.words().shownText(), kAt2);
    QCOMPARE(stage->content().marked, 1);
    // Any other key does nothing.
    QTest::keyClick(stage, Qt::Key_Left);
    t.f.clock->advance(SequencePlayer::OneByOneLeadInMs);
    QCOMPARE(w.words().shownText(), kAt2);

    QTest::keyClick(stage, Qt::Key_Escape);
    QVERIFY(!w.words().onStage());
    QVERIFY(!stage->isVisible());

    // F11 again: in, and F11 there leaves as Esc does.
    w.words().miStage->trigger();
    QVERIFY(w.words().onStage());
    QTest::keyClick(stage, Qt::Key_F11);
    QVERIFY(!w.words().onStage());
    QCOMPARE(t.f.dialogs.log, QStringList());
}

void TestWordsWindow::stageShowsTheChordAndTheLines()
{
    WordsWindow t(kWords);
    TfmMain &w = *t.w;
    clickItem(w.playerPart().rgPlChoice, 1);
    w.words().miStage->trigger();
    StageView *stage = w.words().stage();
    for (int press = 0; press < 3; ++press) {
        click(w.playerPart().btPlay);
        t.f.clock->advance(SequencePlayer::OneByOneLeadInMs);
    }
    // The third chord, C major: its name, the board as the window draws it, its line and the next.
    QCOMPARE(stage->content().chordName, u"C"_s);
    QVERIFY(!stage->content().board.isNull());
    QCOMPARE(stage->content().board.size(), w.ui.pnlGriff->size() * w.ui.pnlGriff->devicePixelRatioF());
    QVERIFY(stage->content().current.has_value());
    QCOMPARE(stage->content().current->text, u"Вторая строка"_s);
    QCOMPARE(stage->content().marked, 0);
    QVERIFY(stage->content().next.has_value());
    QCOMPARE(stage->content().next->text, u"Третья строка"_s);

    // Without words the stage has the chord and the board alone.
    t.f.data.write(u"02.ply"_s, kSong);
    t.f.dialogs.openAnswers.push_back(t.f.data.filePath(u"02.ply"_s));
    w.playerPart().miOpen->trigger();
    click(w.playerPart().btPlay);
    t.f.clock->advance(SequencePlayer::OneByOneLeadInMs);
    QCOMPARE(stage->content().chordName, u"Am"_s);
    QVERIFY(!stage->content().current.has_value());
    QVERIFY(!stage->content().next.has_value());
    w.words().leaveStage();
}

// ================================================================== layouts

namespace {

// Every character one unit wide, chords one unit per character too.
double units(const QString &s)
{
    return s.size();
}

WordsLine lyric(const QString &text, std::initializer_list<std::pair<qsizetype, QString>> chords)
{
    WordsLine line{WordsLine::Kind::Lyrics, text, {}, {}};
    for (const auto &[at, name] : chords)
        line.chords.push_back({at, name, false, {}});
    return line;
}

// "x:text|chord" per piece, joined by spaces.
QString pieces(const std::vector<WordsPiece> &laid, const WordsLine &line)
{
    QStringList out;
    for (const WordsPiece &p : laid)
        out << QStringLiteral("%1:%2|%3")
                   .arg(p.x)
                   .arg(p.text, p.chord < 0 ? QString() : line.chords[static_cast<std::size_t>(p.chord)].text);
    return out.join(u' ');
}

} // namespace

void TestWordsWindow::lineLayout_data()
{
    QTest::addColumn<WordsLine>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("chords over a word each")
        << lyric(u"раз два"_s, {{0, u"Am"_s}, {4, u"F"_s}}) << u"0:раз |Am 4:два|F"_s;
    QTest::newRow("words before the first chord") << lyric(u"ой раз"_s, {{3, u"C"_s}}) << u"0:ой | 3:раз|C"_s;
    QTest::newRow("a wide chord over a short syllable pushes the words on")
        << lyric(u"до ре"_s, {{0, u"Cmaj7"_s}, {3, u"G"_s}}) << u"0:до |Cmaj7 6:ре|G"_s;
    QTest::newRow("chords with no words between them")
        << lyric(QString(), {{0, u"Am"_s}, {0, u"G"_s}}) << u"0:|Am 3:|G"_s;
    QTest::newRow("a chord past the end of the words")
        << lyric(u"раз"_s, {{0, u"D"_s}, {3, u"A"_s}}) << u"0:раз|D 3:|A"_s;
    QTest::newRow("words alone") << lyric(u"без аккордов"_s, {}) << u"0:без аккордов|"_s;
}

void TestWordsWindow::lineLayout()
{
    QFETCH(WordsLine, line);
    QFETCH(QString, expected);
    const std::vector<WordsPiece> laid = layoutWordsLine(line, units, units, 1);
    QCOMPARE(pieces(laid, line), expected);
    // The pieces hold the line's words in order, and no chord runs into the next.
    QString text;
    for (std::size_t i = 0; i < laid.size(); ++i) {
        text += laid[i].text;
        if (i + 1 < laid.size())
            QCOMPARE(laid[i].x + laid[i].width, laid[i + 1].x);
        if (laid[i].chord >= 0)
            QVERIFY(laid[i].width >= units(line.chords[static_cast<std::size_t>(laid[i].chord)].text) + 1);
    }
    QCOMPARE(text, line.text);
}

void TestWordsWindow::stageLayoutFitsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("withWords");
    // The board as the window draws it.
    QTest::newRow("laptop, words") << QSize(1366, 768) << true;
    QTest::newRow("laptop, no words") << QSize(1366, 768) << false;
    QTest::newRow("full hd, words") << QSize(1920, 1080) << true;
    QTest::newRow("portrait, words") << QSize(768, 1366) << true;
}

void TestWordsWindow::stageLayoutFitsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(bool, withWords);
    const QSize board(601, 185);
    const StageLayout l = stageLayout(screen, board, withWords);
    const QRectF all(QPointF(0, 0), QSizeF(screen));
    QVERIFY(all.contains(l.name));
    QVERIFY(all.contains(l.board));
    QVERIFY(!l.name.intersects(l.board));
    // The board keeps its proportions, and is larger than in the window.
    QVERIFY(qAbs(l.board.width() / l.board.height() - double(board.width()) / board.height()) < 0.01);
    QVERIFY(l.board.width() > board.width());
    if (withWords) {
        QVERIFY(all.contains(l.words));
        QVERIFY(!l.words.intersects(l.board));
        QVERIFY(!l.words.intersects(l.name));
        // Two metres from a laptop screen: letters a twentieth of its height or more.
        QVERIFY2(l.wordsPixels >= std::min(screen.width(), screen.height()) / 20.0,
                 qPrintable(QString::number(l.wordsPixels)));
    } else {
        QVERIFY(l.words.isEmpty());
    }
    QVERIFY(l.namePixels > l.wordsPixels);
}

QTEST_MAIN(TestWordsWindow)
#include "tst_words_window.moc"
