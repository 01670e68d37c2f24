/*
 * Tests TfmHelp, the help window, as the program makes it. Its look and its fixed size; where it
 * opens, centred over the main window on the first opening of a run and back where it was closed
 * on later openings; how it reloads help.rtf from the current directory on each opening from
 * hidden; how errors go through the callback given at construction; and how the Help section of
 * sp.ini gets NormPos and Visible on each close and when the window is destroyed. init and cleanup
 * give each slot a fresh folder, main window and help window.
 */
#include "cp1251.h"
#include "helpplacement.h"
#include "inifile.h"
#include "tfmhelp.h"

#include <QDir>
#include <QFile>
#include <QMargins>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A failed or short write ends the run, since every later check would be about the wrong file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The Windows-1251 code page lets tests write Cyrillic as \' escapes, as reloadsAtEveryOpening
// does.
QByteArray rtfSaying(const QByteArray &text)
{
    return "{\\rtf1\\ansi\\ansicpg1251 " + text + "\\par}";
}

} // namespace

// Each test runs in a folder of its own, which is the current directory, with
// a main window on the desktop and a help window made as the program makes it.
// Positions are those of the windows' frames. The main window's frame is made
// 369 × 285 pixels larger than the help window's, so that the help window's
// first place is 184, 142 from the main window's corner on any platform,
// whatever frame it draws.
class TestHelpWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowLooks();
    void centredOver_data();
    void centredOver();
    void firstOpeningCentres_data();
    void firstOpeningCentres();
    void firstOpeningIgnoresSavedPlace();
    void reopeningReturnsWhereClosed();
    void newRunCentresAgain();
    void reloadsAtEveryOpening();
    void openingTwiceLoadsOnce();
    void missingFile_data();
    void missingFile();
    void namedPipeIsNotOpened();
    void plainTextFile();
    void unreadableBytesKeepOldText();
    void errorsComeWhenVisible();
    void unwritableSettings();
    void visibleFlagAtEndOfRun_data();
    void visibleFlagAtEndOfRun();
    void neverOpenedWritesNothing();

private:
    void makeHelp();
    // Puts the main window's frame at topLeft, larger than the help window's
    // frame by extra.
    void placeMain(QPoint topLeft, QSize extra = QSize(369, 285));
    [[nodiscard]] QString helpKey(const QString &key) const;
    // "left,top,right,bottom" of the help window's frame at topLeft.
    [[nodiscard]] QString normPos(QPoint topLeft) const;

    // The folder outlives the windows: cleanup drops it last, after restoring the old current
    // directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCurrent;
    QString m_ini;
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<TfmHelp> m_help;
    // Filled by the help window's error callback, one entry for each report, in order.
    QStringList m_errors;
    QMargins m_margins; // the frame the platform draws around a window
};

void TestHelpWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_oldCurrent = QDir::currentPath();
    // The help window opens "help.rtf" by a relative name, so every test's file is the one in its
    // own folder.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_ini = m_dir->filePath(u"sp.ini"_s);
    m_errors.clear();
    m_main = std::make_unique<QWidget>();
    m_main->setGeometry(100, 100, 800, 600);
    // The frame is measured on a shown window, as the difference between its frame geometry and
    // its geometry.
    m_main->show();
    const QRect frame = m_main->frameGeometry(), inner = m_main->geometry();
    m_margins = QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                         frame.right() - inner.right(), frame.bottom() - inner.bottom());
    // The main window is placed before the help window is made, so the first opening sees the
    // final place.
    placeMain({100, 100});
    makeHelp();
}

void TestHelpWindow::placeMain(QPoint topLeft, QSize extra)
{
    // 431 × 315 is the help window's fixed inner size, grown here to the size of its frame.
    const QSize helpFrame = QSize(431, 315).grownBy(m_margins);
    const QSize mainFrame = helpFrame + extra;
    // The inner size is set so that the frame comes out at exactly mainFrame.
    m_main->resize(mainFrame.shrunkBy(m_margins));
    m_main->move(topLeft);
    // This fails if the window manager did not put the frame where asked, which would make every
    // position check below meaningless.
    QCOMPARE(m_main->frameGeometry(), QRect(topLeft, mainFrame));
}

QString TestHelpWindow::normPos(QPoint topLeft) const
{
    const QSize helpFrame = QSize(431, 315).grownBy(m_margins);
    // Right and bottom are left plus width and top plus height, not QRect's right() and bottom(),
    // which are one less.
    return u"%1,%2,%3,%4"_s.arg(topLeft.x())
        .arg(topLeft.y())
        .arg(topLeft.x() + helpFrame.width())
        .arg(topLeft.y() + helpFrame.height());
}

void TestHelpWindow::cleanup()
{
    // The help window goes first: it was made with the main window, and its destruction writes
    // sp.ini while the folder still exists.
    m_help.reset();
    m_main.reset();
    // The old directory is restored before the temporary folder is removed.
    QDir::setCurrent(m_oldCurrent);
    m_dir.reset();
}

void TestHelpWindow::makeHelp()
{
    // Calling this again replaces the window, which tests treat as the program's next run.
    m_help = std::make_unique<TfmHelp>(m_main.get(), [this](const QString &message) { m_errors << message; });
    m_help->FormCreate(m_ini);
}

QString TestHelpWindow::helpKey(const QString &key) const
{
    // A fresh IniFile is read on each call, so the checks see what is on disk.
    return ini::IniFile(m_ini).readString(u"Help"_s, key, u"<missing>"_s);
}

void TestHelpWindow::windowLooks()
{
    writeFile(u"help.rtf"_s, rtfSaying("x"));
    TfmHelp &w = *m_help;
    // FormCreate leaves the window hidden; only showHelp shows it.
    QVERIFY(!w.isVisible()); // made hidden
    w.showHelp();
    QVERIFY(w.isVisible());
    QVERIFY(w.isWindow());
    QCOMPARE(w.windowTitle(), u"Справка"_s);
    // Minimum and maximum equal the size, so the window cannot be resized.
    QCOMPARE(w.size(), QSize(431, 315));
    QCOMPARE(w.minimumSize(), QSize(431, 315));
    QCOMPARE(w.maximumSize(), QSize(431, 315));
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.windowModality(), Qt::NonModal);
    // Closing the help window must not end the application.
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(w.font(), QApplication::font());

    QCOMPARE(w.reHelp->geometry(), QRect(0, 0, 431, 315));
    QVERIFY(w.reHelp->isReadOnly());
    QCOMPARE(w.reHelp->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(w.reHelp->lineWrapMode(), QTextEdit::WidgetWidth);
    QVERIFY(w.reHelp->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QVERIFY(!(w.reHelp->textInteractionFlags() & Qt::TextEditable));
    // The main window stays enabled, so the help window is modeless.
    QVERIFY(m_main->isEnabled()); // modeless

    // A long line wraps instead of scrolling sideways.
    writeFile(u"help.rtf"_s, rtfSaying(QByteArray("word ").repeated(400)));
    // It is closed first because showHelp on a visible window does not reload the file.
    w.close();
    w.showHelp();
    // A horizontal maximum of 0 means there is nothing to scroll sideways, so the 400 words
    // wrapped.
    QCOMPARE(w.reHelp->horizontalScrollBar()->maximum(), 0);
    QVERIFY(w.reHelp->verticalScrollBar()->maximum() > 0);
    QVERIFY(m_errors.isEmpty());
}

void TestHelpWindow::centredOver_data()
{
    QTest::addColumn<QRect>("mainFrame");
    QTest::addColumn<QPoint>("expected");

    // (800 − 431) / 2 = 184 and (600 − 315) / 2 = 142, added to 100, 100, give 284, 242.
    QTest::newRow("main window larger") << QRect(100, 100, 800, 600) << QPoint(284, 242);
    // (432 − 431) / 2 = 0, so a one-pixel difference does not move the window.
    QTest::newRow("odd differences truncated") << QRect(0, 0, 432, 316) << QPoint(0, 0);
    // (100 − 431) / 2 = −165, not −166, so x = 500 − 165 = 335; (100 − 315) / 2 = −107, so y = 300
    // − 107 = 193.
    QTest::newRow("main window narrower: halving truncates toward zero")
        << QRect(500, 300, 100, 100) << QPoint(335, 193);
    // −600 + 184 = −416 is clamped to 0.
    QTest::newRow("past the left edge") << QRect(-600, 100, 800, 600) << QPoint(0, 242);
    QTest::newRow("past the top edge") << QRect(100, -500, 800, 600) << QPoint(284, 0);
    // −184 + 184 = 0 and −141 + 142 = 1, so neither value is clamped.
    QTest::newRow("just inside both edges") << QRect(-184, -141, 800, 600) << QPoint(0, 1);
}

void TestHelpWindow::centredOver()
{
    QFETCH(QRect, mainFrame);
    QFETCH(QPoint, expected);
    // The global scope is needed because the slot of the same name hides the function.
    QCOMPARE(::centredOver(mainFrame, QSize(431, 315)), expected);
}

void TestHelpWindow::firstOpeningCentres_data()
{
    QTest::addColumn<QPoint>("mainTopLeft");
    // A difference of frames, so the platform's own frame cancels out and the same expected points
    // as centredOver apply.
    QTest::addColumn<QSize>("extra"); // main frame size − help frame size
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("main window larger") << QPoint(100, 100) << QSize(369, 285) << QPoint(284, 242);
    QTest::newRow("odd differences truncated") << QPoint(0, 0) << QSize(1, 1) << QPoint(0, 0);
    QTest::newRow("main window narrower: halving truncates toward zero")
        << QPoint(500, 300) << QSize(-331, -215) << QPoint(335, 193);
    QTest::newRow("past the left edge") << QPoint(-600, 100) << QSize(369, 285) << QPoint(0, 242);
    QTest::newRow("past the top edge") << QPoint(100, -500) << QSize(369, 285) << QPoint(284, 0);
    QTest::newRow("just inside both edges") << QPoint(-184, -141) << QSize(369, 285) << QPoint(0, 1);
}

void TestHelpWindow::firstOpeningCentres()
{
    QFETCH(QPoint, mainTopLeft);
    QFETCH(QSize, extra);
    QFETCH(QPoint, expected);
    writeFile(u"help.rtf"_s, rtfSaying("x"));
    placeMain(mainTopLeft, extra);
    m_help->showHelp();
    QCOMPARE(m_help->frameGeometry().topLeft(), expected);
    // The opening must not change the window's size.
    QCOMPARE(m_help->frameGeometry().size(), QSize(431, 315).grownBy(m_margins));
}

void TestHelpWindow::firstOpeningIgnoresSavedPlace()
{
    writeFile(u"help.rtf"_s, rtfSaying("x"));
    m_help->showHelp();
    m_help->move(40, 50);
    m_help->close();
    // The close saved the moved place.
    QCOMPARE(helpKey(u"NormPos"_s), normPos({40, 50}));

    // The new window's first opening centres anyway: 100 + 184, 100 + 142.
    makeHelp(); // the next run
    m_help->showHelp();
    QCOMPARE(m_help->pos(), QPoint(284, 242));
}

void TestHelpWindow::reopeningReturnsWhereClosed()
{
    writeFile(u"help.rtf"_s, rtfSaying("x"));
    m_help->showHelp();
    QCOMPARE(m_help->pos(), QPoint(284, 242));
    m_help->move(30, 40);
    m_help->close();
    QVERIFY(!m_help->isVisible());
    QCOMPARE(helpKey(u"NormPos"_s), normPos({30, 40}));
    // "0" because the save came with the close.
    QCOMPARE(helpKey(u"Visible"_s), u"0"_s);

    // Somewhere else meanwhile; the store puts it back where it was closed.
    m_help->move(200, 200);
    // Moving the main window does not cause the help window to be centred again.
    placeMain({300, 300});
    m_help->showHelp();
    QCOMPARE(m_help->pos(), QPoint(30, 40));
    QVERIFY(m_errors.isEmpty());
}

void TestHelpWindow::newRunCentresAgain()
{
    writeFile(u"help.rtf"_s, rtfSaying("x"));
    m_help->showHelp();
    m_help->move(30, 40);
    m_help->close();
    // Dropping the window ends the run, so the next window's first opening centres once more.
    m_help.reset();

    placeMain({10, 20});
    makeHelp();
    m_help->showHelp();
    // 184 and 142 come from the extra that init gives the main window's frame.
    QCOMPARE(m_help->pos(), QPoint(10 + 184, 20 + 142));
}

void TestHelpWindow::reloadsAtEveryOpening()
{
    writeFile(u"help.rtf"_s, rtfSaying("first"));
    m_help->showHelp();
    QCOMPARE(m_help->reHelp->toPlainText(), u"first"_s);
    m_help->close();
    // Closing hides the window without clearing the text.
    QCOMPARE(m_help->reHelp->toPlainText(), u"first"_s); // kept while hidden

    writeFile(u"help.rtf"_s, rtfSaying("\\'e2\\'f2\\'ee\\'f0\\'ee\\'e9"));
    m_help->showHelp();
    QCOMPARE(m_help->reHelp->toPlainText(), u"второй"_s);
    // A reload leaves the cursor at the start, so the guide opens at its top.
    QCOMPARE(m_help->reHelp->textCursor().position(), 0);
    QVERIFY(m_errors.isEmpty());
}

void TestHelpWindow::openingTwiceLoadsOnce()
{
    writeFile(u"help.rtf"_s, rtfSaying("first"));
    m_help->showHelp();
    m_help->move(30, 40);
    writeFile(u"help.rtf"_s, rtfSaying("second"));
    // With the settings file removed, the second call can only keep the place it is at.
    QFile::remove(m_ini);

    m_help->showHelp();
    QVERIFY(m_help->isVisible());
    QCOMPARE(m_help->reHelp->toPlainText(), u"first"_s);
    // The window also keeps its current place.
    QCOMPARE(m_help->pos(), QPoint(30, 40)); // neither restored nor centred
    QVERIFY(m_errors.isEmpty());
}

void TestHelpWindow::missingFile_data()
{
    QTest::addColumn<bool>("openedBefore");
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("first opening: empty") << false << u""_s;
    QTest::newRow("later opening: the old text") << true << u"old"_s;
}

void TestHelpWindow::missingFile()
{
    QFETCH(bool, openedBefore);
    QFETCH(QString, expectedText);
    if (openedBefore) {
        writeFile(u"help.rtf"_s, rtfSaying("old"));
        m_help->showHelp();
        m_help->close();
        QVERIFY(QFile::remove(u"help.rtf"_s));
    }
    m_help->showHelp();
    QVERIFY(m_help->isVisible());
    // The message names the file by the relative name it was opened with.
    QCOMPARE(m_errors, QStringList{u"Cannot open file help.rtf"_s});
    // On the first opening nothing has been loaded, so the text is empty; later, the old text
    // stays.
    QCOMPARE(m_help->reHelp->toPlainText(), expectedText);
    QCOMPARE(m_help->pos(), QPoint(284, 242)); // placed as usual
}

void TestHelpWindow::namedPipeIsNotOpened()
{
    // A pipe in the place of the guide: refused at once instead of waiting
    // for a writer with the window frozen.
    QCOMPARE(::mkfifo("help.rtf", 0600), 0);
    m_help->showHelp();
    QVERIFY(m_help->isVisible());
    QCOMPARE(m_errors, QStringList{u"Cannot open file help.rtf"_s});
    // Nothing was ever loaded, so the text stays empty.
    QCOMPARE(m_help->reHelp->toPlainText(), u""_s);
}

void TestHelpWindow::plainTextFile()
{
    writeFile(u"help.rtf"_s, cp1251::encode(u"Простой текст\r\nвторая строка\r\n"));
    m_help->showHelp();
    QCOMPARE(m_help->reHelp->toPlainText(), u"Простой текст\nвторая строка\n"_s);
    // The final CR LF makes an empty third paragraph.
    QCOMPARE(m_help->reHelp->document()->blockCount(), 3);
    QVERIFY(m_errors.isEmpty());
}

void TestHelpWindow::unreadableBytesKeepOldText()
{
    writeFile(u"help.rtf"_s, rtfSaying("{\\b old}"));
    m_help->showHelp();
    m_help->close();
    // The explicit length keeps the NUL bytes. With them the bytes are neither rich text nor text,
    // so the load fails.
    writeFile(u"help.rtf"_s, QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10));
    m_help->showHelp();
    QVERIFY(m_help->isVisible());
    QCOMPARE(m_errors, QStringList{u"Failed to Load Stream"_s});
    QCOMPARE(m_help->reHelp->toPlainText(), u"old"_s);
    // The old text keeps its bold too, so the document was not reloaded at all.
    QVERIFY(m_help->reHelp->document()->begin().begin().fragment().charFormat().fontWeight() >= QFont::Bold);
}

void TestHelpWindow::errorsComeWhenVisible()
{
    QList<bool> visibleAtReport;
    TfmHelp *help = nullptr;
    // The lambda captures the pointer by reference, so it can be set after the window exists and
    // before any error can come.
    TfmHelp window(m_main.get(), [&](const QString &) { visibleAtReport << help->isVisible(); });
    help = &window;
    window.FormCreate(m_ini);
    window.showHelp(); // no help.rtf
    // The single report comes after the window has been shown.
    QCOMPARE(visibleAtReport, QList<bool>{true});
}

void TestHelpWindow::unwritableSettings()
{
    const QString path = m_dir->filePath(u"no such folder/sp.ini"_s);
    const QString message = u"Unable to write to %1: папки нет"_s.arg(path);
    writeFile(u"help.rtf"_s, rtfSaying("x"));
    // A second FormCreate points the window at a settings file in a missing folder.
    m_help->FormCreate(path);

    m_help->showHelp();
    m_help->close();
    QVERIFY(!m_help->isVisible());
    // Each close tries to save and reports once; opening does not write.
    QCOMPARE(m_errors, QStringList{message});

    m_help->showHelp();
    // A failing save does not stop the next opening from loading the file.
    QCOMPARE(m_help->reHelp->toPlainText(), u"x"_s);
    m_help->close();
    QVERIFY(!m_help->isVisible());
    QCOMPARE(m_errors, (QStringList{message, message}));

    m_help.reset(); // the end of the run tries once more
    // Destruction saves too, and that is the third report.
    QCOMPARE(m_errors, (QStringList{message, message, message}));
}

void TestHelpWindow::visibleFlagAtEndOfRun_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::addColumn<QString>("visible");

    QTest::newRow("still open: saved at the end") << false << u"1"_s;
    QTest::newRow("closed: the close's save stands") << true << u"0"_s;
}

void TestHelpWindow::visibleFlagAtEndOfRun()
{
    QFETCH(bool, closeFirst);
    QFETCH(QString, visible);
    writeFile(u"help.rtf"_s, rtfSaying("x"));
    m_help->showHelp();
    m_help->move(12, 34);
    if (closeFirst)
        m_help->close();
    m_help.reset();
    // When closed first, the destruction does not write "1" over the close's "0".
    QCOMPARE(helpKey(u"Visible"_s), visible);
    // Both cases save the place where the window was left.
    QCOMPARE(helpKey(u"NormPos"_s), normPos({12, 34}));
    QVERIFY(m_errors.isEmpty());
}

void TestHelpWindow::neverOpenedWritesNothing()
{
    // The window was never shown, so no save is tried and sp.ini is never created.
    m_help->close(); // a close of the hidden window is no close query
    m_help.reset();
    QVERIFY(!QFile::exists(m_ini));
    QVERIFY(m_errors.isEmpty());
}

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
