// The main window's settings through the real window: a scripted run writes
// "sp.ini", a restart restores every choice, and the edge cases of the file
// (buttons, selector limits, version, quotes, screen sizes, unwritable folder,
// garbage) behave.

#include "controls.h"
#include "formstorage.h"
#include "inifile.h"
#include "marksgrid.h"
#include "playerpart.h"
#include "testsupport.h"
#include "tfmmain.h"
#include "virtualclock.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<no file>");
    return f.readAll();
}

void click(QAbstractButton *b)
{
    QTest::mouseClick(b, Qt::LeftButton);
}

// Four chord types; type 3 has two shapes, at base frets 0 and 5, that fit a
// capo on fret 2 once moved up to D sharp (base frets 3 and 8).
void writeChords(const DataDir &data)
{
    data.writeChords(
        {
            chordSlots({shape(0, {0, 1, 0, 2, 3, -1}, 5, 4), shape(3, {0, 2, 2, 2, 0, -1}, 5, 4)}),
            chordSlots({shape(3, {0, 1, 2, 2, 0, -1}, 5, 4)}),
            chordSlots({shape(0, {0, 1, 3, 2, 3, -1}, 5, 4)}),
            chordSlots({shape(0, {0, 1, 0, 2, 3, -1}, 5, 4), shape(5, {0, 0, 1, 2, 2, 0}, 6, 5)}),
        },
        {QStringLiteral("Мажорное трезвучие"), QStringLiteral("Минорное трезвучие"),
         QStringLiteral("Малый мажорный септаккорд"), QStringLiteral("Большой мажорный септаккорд")},
        {QStringLiteral("C"), QStringLiteral("Cm"), QStringLiteral("C7"), QStringLiteral("Cmaj7")});
}

// One run of the program in the fixture's folder: the window is made, shown,
// and at the end closed and destroyed, as the program does.
class Run {
public:
    explicit Run(WindowFixture &f) : m_window(std::make_unique<TfmMain>(f.dialogs, *f.clock, f.sound)) {}
    ~Run() { quit(); }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    TfmMain &w() { return *m_window; }
    TfmMain &show()
    {
        m_window->show();
        QCoreApplication::processEvents();
        return *m_window;
    }
    void quit()
    {
        if (!m_window)
            return;
        m_window->close();
        m_window.reset();
    }

private:
    std::unique_ptr<TfmMain> m_window;
};

// The placement lines the store writes for a window, with the screen's own
// figures.
QByteArray placementLines(const QWidget &w, int visible)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QRect r = w.frameGeometry();
    const QByteArray size = QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height());
    const QByteArray norm = QByteArray::number(r.left()) + ',' + QByteArray::number(r.top()) + ','
        + QByteArray::number(r.left() + r.width()) + ',' + QByteArray::number(r.top() + r.height());
    return "FormVersion=0\nFlags=0\nShowCmd=1\nPixelsPerInch="
        + QByteArray::number(qRound(w.screen()->logicalDotsPerInch())) + "\nMinMaxPos(" + size
        + ")=-1,-1,-1,-1\nMinMaxPos=-1,-1,-1,-1\nNormPos(" + size + ")=" + norm + "\nNormPos=" + norm
        + "\nVisible=" + QByteArray::number(visible) + "\n";
}

QStringList errorsIn(const QStringList &log)
{
    QStringList out;
    for (const QString &entry : log) {
        if (entry.startsWith(QStringLiteral("error: ")))
            out.append(entry);
    }
    return out;
}

// The help window, if the program has one and it is open.
QWidget *openHelpWindow(const TfmMain &main)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w != &main && w->isVisible() && w->windowTitle() == QStringLiteral("Справка"))
            return w;
    }
    return nullptr;
}

} // namespace

class TestMainSettings : public QObject {
    Q_OBJECT
private slots:
    void firstRunWithoutFile();
    void scriptedRunWritesTheFile();
    void restartRestoresEveryChoice();
    void savedModeIsRestored_data();
    void savedModeIsRestored();
    void noteButtons_data();
    void noteButtons();
    void capoIndexBeyondItems();
    void formVersionBelowZeroSkipsRestore();
    void quotedSequencePath();
    void anotherScreenSize();
    void playerModeReadsItsSequenceOnceTheWindowIsUp();
    void unwritableFolder();
    void fullDiskKeepsTheSettingsAndSaysSoOnce();
    void minimisedAtExit();
    void restoreErrorReportedOnceFormShowStillRuns();
    void garbageFile_data();
    void garbageFile();
};

void TestMainSettings::firstRunWithoutFile()
{
    WindowFixture f(false);
    writeChords(f.data);
    const QString ini = f.data.filePath(QStringLiteral("sp.ini"));
    {
        Run run(f);
        TfmMain &w = run.show();
        QCOMPARE(w.FS1->IniFileName(), ini);
        QVERIFY(w.ui.miDef->isChecked());
        QVERIFY(w.ui.sbC->isDownState());
        QVERIFY(w.ui.sbAbk->isDownState());
        QCOMPARE(w.ui.cmbNames->itemIndex(), 0);
        QCOMPARE(w.ui.cmbNames->itemText(0), QStringLiteral("Мажорное трезвучие"));
        QCOMPARE(w.browser().locchordN(), 1);
        QCOMPARE(w.ui.rgChoice->itemIndex(), 0);
        QCOMPARE(w.ui.rgCap->itemIndex(), 0);
        QCOMPARE(w.browser().cap(), 0);
        QVERIFY(!w.ui.sbLeftRight->isDownState());
        QVERIFY(!w.ui.sbTopDown->isDownState());
        QVERIFY(!w.ui.cbShortNames->isChecked());
        QVERIFY(!w.ui.sbB->isVisible());
        QVERIFY(!QFile::exists(ini));
    }
    const QByteArray text = readAll(ini);
    QVERIFY2(text.startsWith("[Main]\nFormVersion=0\n"), text.constData());
    QVERIFY(!text.contains("[Help]"));
    // A run spent wholly in identify mode writes no sequence path: a stored one would be kept.
    QVERIFY2(!text.contains("\nFPlay="), text.constData());
    QVERIFY(errorsIn(f.dialogs.log).isEmpty());
}

// The run of the example: player mode visited once without choosing a file,
// then chord list item 3, D sharp, "Ближе к предыдущему", capo on fret 2,
// short names, variant 2; the help window opened and closed when there is one.
void TestMainSettings::scriptedRunWritesTheFile()
{
    WindowFixture f(false);
    writeChords(f.data);
    f.data.write(QStringLiteral("help.rtf"), QByteArrayLiteral("{\\rtf1 Help}"));
    const QString ini = f.data.filePath(QStringLiteral("sp.ini"));
    QByteArray main;
    bool helpOpened = false;
    {
        Run run(f);
        TfmMain &w = run.show();
        w.ui.miPlayer->trigger();
        w.ui.miDef->trigger();
        click(w.ui.cbShortNames);
        click(w.ui.sbD);
        click(w.ui.sbAd);
        w.ui.cmbNames->setCurrentIndex(3);
        emit w.ui.cmbNames->activated(3);
        click(w.ui.rgChoice->button(1));
        click(w.ui.rgCap->button(2));
        click(w.ui.btNext);
        QCOMPARE(w.browser().chordN(), 25);
        QCOMPARE(w.browser().locchordN(), 2);

        w.sbHelpClick();
        QCoreApplication::processEvents();
        if (QWidget *help = openHelpWindow(w)) {
            helpOpened = true;
            QVERIFY(help->close());
        }
        QVERIFY(w.close());
        main = "[Main]\n" + placementLines(w, 0);
    }
    main += "rgCap_ItemIndex=2\n"
            "rgChoice_ItemIndex=1\n"
            "sbLeftRight_Down=False\n"
            "sbTopDown_Down=False\n"
            "sbC_Down=False\n"
            "sbD_Down=True\n"
            "sbE_Down=False\n"
            "sbF_Down=False\n"
            "sbG_Down=False\n"
            "sbA_Down=False\n"
            "sbH_Down=False\n"
            "sbB_Down=False\n"
            "sbAdd_Down=False\n"
            "sbAd_Down=True\n"
            "sbAbk_Down=False\n"
            "sbAb_Down=False\n"
            "sbAdb_Down=False\n"
            "cbShortNames_Checked=True\n"
            "cbShowB_Checked=False\n"
            "miDef_Checked=True\n"
            "miPlayer_Checked=False\n"
            "chordN=25\n"
            "locchordN=2\n"
            "shift1=2\n"
            "shift2=1\n"
            "devbase=3\n"
            "cap=2\n"
            "FPlay=01.ply\n";
    const QByteArray text = readAll(ini);
    if (!helpOpened) {
        QCOMPARE(text, main);
        return;
    }
    // The sections stand in the order of their first writing: the help window
    // closed first, so on a first run its section comes first.
    QVERIFY2(text.startsWith(main + "[Help]\n") || (text.startsWith("[Help]\n") && text.endsWith(main)),
             text.constData());
    const ini::IniDocument doc = ini::IniDocument::fromBytes(text);
    QCOMPARE(doc.keys(u"Help").mid(0, 9),
             QStringLiteral("FormVersion Flags ShowCmd PixelsPerInch MinMaxPos(%1x%2) MinMaxPos "
                            "NormPos(%1x%2) NormPos Visible")
                 .arg(QGuiApplication::primaryScreen()->size().width())
                 .arg(QGuiApplication::primaryScreen()->size().height())
                 .split(u' '));
    QCOMPARE(doc.readString(u"Help", u"Visible", QString()), QStringLiteral("0"));
    QVERIFY(errorsIn(f.dialogs.log).isEmpty());
}

void TestMainSettings::restartRestoresEveryChoice()
{
    WindowFixture f(false);
    writeChords(f.data);
    const QString ini = f.data.filePath(QStringLiteral("sp.ini"));
    {
        Run run(f);
        TfmMain &w = run.show();
        click(w.ui.cbShowB);
        click(w.ui.cbShortNames);
        click(w.ui.sbB);
        click(w.ui.sbAb);
        w.ui.cmbNames->setCurrentIndex(3);
        emit w.ui.cmbNames->activated(3);
        click(w.ui.rgChoice->button(1));
        click(w.ui.rgCap->button(2));
        click(w.ui.sbLeftRight); // the capo stays on fret 2: the selector mirrors
        click(w.ui.sbTopDown);
        click(w.ui.btNext);
        QCOMPARE(w.ui.rgCap->itemIndex(), 5);
        QCOMPARE(w.browser().cap(), 2);
    }
    const QByteArray first = readAll(ini);

    Run run(f);
    TfmMain &w = run.show();
    QCOMPARE(w.ui.rgCap->itemIndex(), 5);
    QCOMPARE(w.ui.rgChoice->itemIndex(), 1);
    QVERIFY(w.ui.sbLeftRight->isDownState());
    QVERIFY(w.ui.sbTopDown->isDownState());
    QCOMPARE(w.leftRight, 1);
    QCOMPARE(w.topDown, 1);
    QVERIFY(w.ui.sbB->isDownState());
    QVERIFY(!w.ui.sbC->isDownState());
    QVERIFY(w.ui.sbB->isVisible());
    QVERIFY(w.ui.sbAb->isDownState());
    QVERIFY(!w.ui.sbAbk->isDownState());
    QVERIFY(w.ui.cbShortNames->isChecked());
    QVERIFY(w.ui.cbShowB->isChecked());
    QCOMPARE(w.ui.cmbNames->itemIndex(), 3);
    QCOMPARE(w.ui.cmbNames->itemText(3), QStringLiteral("Cmaj7"));
    QVERIFY(w.ui.miDef->isChecked());
    QVERIFY(!w.ui.miPlayer->isChecked());
    QCOMPARE(w.browser().chordN(), 25);
    QCOMPARE(w.browser().locchordN(), 2);
    QCOMPARE(w.browser().shift1(), 10);
    QCOMPARE(w.browser().shift2(), -1);
    QCOMPARE(w.browser().cap(), 2);
    QVERIFY(w.ui.pnlDef->isVisible());
    QVERIFY(errorsIn(f.dialogs.log).isEmpty());
    // Nothing was changed, so the next save gives the same file.
    run.quit();
    QCOMPARE(readAll(ini), first);
}

void TestMainSettings::savedModeIsRestored_data()
{
    QTest::addColumn<QByteArray>("modeLines");
    QTest::addColumn<bool>("player");
    QTest::newRow("identify") << QByteArray("miDef_Checked=True\nmiPlayer_Checked=False\n") << false;
    QTest::newRow("player") << QByteArray("miDef_Checked=False\nmiPlayer_Checked=True\n") << true;
    QTest::newRow("player given in any letter case")
        << QByteArray("miDef_Checked=FALSE\nmiPlayer_Checked=true\n") << true;
    QTest::newRow("both unchecked runs the player switch")
        << QByteArray("miDef_Checked=False\nmiPlayer_Checked=False\n") << true;
    QTest::newRow("unreadable leaves identify") << QByteArray("miDef_Checked=0\nmiPlayer_Checked=1\n") << false;
}

void TestMainSettings::savedModeIsRestored()
{
    QFETCH(QByteArray, modeLines);
    QFETCH(bool, player);
    WindowFixture f(false);
    writeChords(f.data);
    f.data.write(QStringLiteral("sp.ini"),
                 "[Main]\nrgChoice_ItemIndex=2\n" + modeLines + "chordN=9\nlocchordN=1\ndevbase=4\n");
    Run run(f);
    TfmMain &w = run.show();
    QCOMPARE(w.ui.miPlayer->isChecked(), player);
    QCOMPARE(w.ui.pnPlayer->isVisible(), player);
    QCOMPARE(w.ui.pnlDef->isVisible(), !player);
    QCOMPARE(w.ui.cmbNames->itemIndex(), 1);
    // The switch to player mode sets the search mode to its first item.
    QCOMPARE(w.ui.rgChoice->itemIndex(), player ? 0 : 2);
    QCOMPARE(w.browser().devbase(), player ? 0 : 4);
    if (player)
        QVERIFY(w.marks().isEmpty()); // empty until a chord line is shown
    QVERIFY(errorsIn(f.dialogs.log).isEmpty());
}

void TestMainSettings::noteButtons_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("down");
    QTest::newRow("two stored True: the later one wins")
        << QByteArray("sbD_Down=True\nsbG_Down=True\nshift1=4\n") << "sbG";
    QTest::newRow("none stored True: C stays down")
        << QByteArray("sbC_Down=False\nsbD_Down=False\nshift1=4\n") << "sbC";
    QTest::newRow("B restored although hidden") << QByteArray("sbB_Down=True\nshift1=4\n") << "sbB";
}

void TestMainSettings::noteButtons()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, down);
    WindowFixture f(false);
    writeChords(f.data);
    f.data.write(QStringLiteral("sp.ini"), "[Main]\n" + lines);
    Run run(f);
    TfmMain &w = run.show();
    const std::pair<const char *, SpeedButton *> buttons[] = {{"sbC", w.ui.sbC}, {"sbD", w.ui.sbD}, {"sbE", w.ui.sbE},
                                                              {"sbF", w.ui.sbF}, {"sbG", w.ui.sbG}, {"sbA", w.ui.sbA},
                                                              {"sbH", w.ui.sbH}, {"sbB", w.ui.sbB}};
    QStringList downNow;
    for (const auto &[name, button] : buttons) {
        if (button->isDownState())
            downNow.append(QString::fromLatin1(name));
    }
    QCOMPARE(downNow, QStringList{down});
    QCOMPARE(w.browser().shift1(), 4); // the stored state, whatever button is down
}

void TestMainSettings::capoIndexBeyondItems()
{
    WindowFixture f(false);
    writeChords(f.data);
    f.data.write(QStringLiteral("sp.ini"), "[Main]\nrgCap_ItemIndex=12\ncap=3\n");
    Run run(f);
    TfmMain &w = run.show();
    QCOMPARE(w.ui.rgCap->itemIndex(), 7);
    QCOMPARE(w.browser().cap(), 7); // recomputed from the selector when the window is shown
    run.quit();
    QVERIFY(readAll(f.data.filePath(QStringLiteral("sp.ini"))).contains("\nrgCap_ItemIndex=7\n"));
}

void TestMainSettings::formVersionBelowZeroSkipsRestore()
{
    WindowFixture f(false);
    writeChords(f.data);
    f.data.write(QStringLiteral("sp.ini"),
                 "[Main]\nFormVersion=-1\nrgCap_ItemIndex=3\nsbD_Down=True\nmiDef_Checked=False\n"
                 "miPlayer_Checked=True\nchordN=17\nshift1=2\n");
    Run run(f);
    TfmMain &w = run.show();
    QCOMPARE(w.ui.rgCap->itemIndex(), 0);
    QVERIFY(w.ui.sbC->isDownState());
    QVERIFY(w.ui.miDef->isChecked());
    QCOMPARE(w.browser().chordN(), 1);
    QCOMPARE(w.browser().shift1(), 0);
    QCOMPARE(w.ui.cmbNames->itemIndex(), 0);
    QVERIFY(w.ui.pnlDef->isVisible());
    // FormShow still drew the chord.
    QVERIFY(!w.marks().isEmpty());
    run.quit();
    const QByteArray text = readAll(f.data.filePath(QStringLiteral("sp.ini")));
    QVERIFY2(text.startsWith("[Main]\nFormVersion=0\nrgCap_ItemIndex=0\nsbD_Down=False\n"), text.constData());
    QVERIFY(text.contains("\nchordN=1\n"));
}

void TestMainSettings::quotedSequencePath()
{
    WindowFixture f(false);
    writeChords(f.data);
    const QString path = QStringLiteral("\"/home/user/Песни/01.ply\"");
    {
        Run run(f);
        run.show().playerPart().FPlay = path;
    }
    const QByteArray text = readAll(f.data.filePath(QStringLiteral("sp.ini")));
    QVERIFY(text.endsWith("\nFPlay=\"" + path.toUtf8() + "\"\n"));
    Run run(f);
    TfmMain &w = run.w();
    QCOMPARE(w.FS1->ReadTextValue(QStringLiteral("FPlay"), QStringLiteral("01.ply")), path);
}

void TestMainSettings::anotherScreenSize()
{
    WindowFixture f(false);
    writeChords(f.data);
    const QString ini = f.data.filePath(QStringLiteral("sp.ini"));
    {
        Run run(f);
        run.show().FS1->screenSize = [] { return QSize(1024, 768); };
    }
    {
        Run run(f);
        run.show().FS1->screenSize = [] { return QSize(1920, 1080); };
    }
    const ini::IniDocument doc = ini::IniDocument::fromBytes(readAll(ini));
    const QStringList keys = doc.keys(u"Main");
    QCOMPARE(keys.mid(0, 9),
             QStringLiteral("FormVersion Flags ShowCmd PixelsPerInch MinMaxPos(1024x768) MinMaxPos "
                            "NormPos(1024x768) NormPos Visible")
                 .split(u' '));
    QCOMPARE(keys.mid(keys.size() - 2),
             QStringLiteral("MinMaxPos(1920x1080) NormPos(1920x1080)").split(u' '));
    QVERIFY(!doc.readString(u"Main", u"NormPos(1024x768)", QString()).isEmpty());
    QCOMPARE(doc.readString(u"Main", u"NormPos(1920x1080)", QString()),
             doc.readString(u"Main", u"NormPos", QString()));
}

// Restored into player mode, the window shows first and reads its sequence
// afterwards: a file with a line of 64 KiB (or a huge one) holds nothing up,
// and its message comes over the window already shown.
void TestMainSettings::playerModeReadsItsSequenceOnceTheWindowIsUp()
{
    WindowFixture f(false);
    writeChords(f.data);
    f.data.write(QStringLiteral("huge.ply"), QByteArray(64 * 1024, '5'));
    f.data.write(QStringLiteral("sp.ini"), "[Main]\nmiDef_Checked=False\nmiPlayer_Checked=True\nFPlay=huge.ply\n");
    bool showing = false;
    QStringList boxes;
    f.dialogs.whileOpen = [&](const QString &entry) {
        boxes << (showing ? QStringLiteral("while showing: ") : QStringLiteral("after: ")) + entry;
    };
    Run run(f);
    TfmMain &w = run.w();
    showing = true;
    w.show();
    showing = false;
    QVERIFY(w.ui.miPlayer->isChecked());
    QCOMPARE(boxes, QStringList{});
    QCoreApplication::processEvents();
    QCOMPARE(boxes, QStringList{QStringLiteral("after: message: Файл не найден или неверный формат файла!")});
    QCOMPARE(w.playerPart().FPlay, QStringLiteral("huge.ply"));
}

void TestMainSettings::unwritableFolder()
{
    WindowFixture f(false);
    writeChords(f.data);
    f.data.write(QStringLiteral("plain"), "a file, not a folder");
    const QString path = f.data.filePath(QStringLiteral("plain/sp.ini"));
    Run run(f);
    TfmMain &w = run.show();
    w.FS1->setIniFileName(path);
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    const QString error =
        QStringLiteral("error: Unable to write to ") + path + QStringLiteral(": в пути стоит файл вместо папки.");
    QCOMPARE(errorsIn(f.dialogs.log), QStringList{error});
    run.quit(); // the store tries again as the window is destroyed; the user is told once
    QCOMPARE(errorsIn(f.dialogs.log), QStringList{error});
}

// A full disk at the close: the settings of the last run stay as they were,
// and the user hears of it once.
void TestMainSettings::fullDiskKeepsTheSettingsAndSaysSoOnce()
{
    WindowFixture f(false);
    writeChords(f.data);
    const QString ini = f.data.filePath(QStringLiteral("sp.ini"));
    const QByteArray before("[Main]\nshift1=7\nchordN=9\n");
    f.data.write(QStringLiteral("sp.ini"), before);
    f.data.write(QStringLiteral("help.rtf"), "{\\rtf1 help}");
    Run run(f);
    TfmMain &w = run.show();
    QCOMPARE(w.browser().shift1(), 7);
    w.sbHelpClick(); // the help window's store saves into the same file as it goes
    f.dialogs.log.clear();
    FullDisk disk(100); // room for the first 100 bytes
    QVERIFY(w.close());
    run.quit();
    const QString error = QStringLiteral("error: Unable to write to ") + ini + QStringLiteral(": на диске нет места.");
    QCOMPARE(errorsIn(f.dialogs.log), QStringList{error});
    QVERIFY(disk.refused >= 2); // the saves at destruction were tried too
    QCOMPARE(readAll(ini), before);
    QCOMPARE(QDir(f.data.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral("sp.ini")),
             QStringList{QStringLiteral("sp.ini")});
}

// Closed while minimised: the next start shows the window, then minimises it.
void TestMainSettings::minimisedAtExit()
{
    WindowFixture f(false);
    writeChords(f.data);
    {
        Run run(f);
        run.show().showMinimized();
        QCoreApplication::processEvents();
    }
    QVERIFY(readAll(f.data.filePath(QStringLiteral("sp.ini"))).contains("\nShowCmd=2\n"));
    Run run(f);
    TfmMain &w = run.w();
    w.show();
    QVERIFY(w.isVisible());
    QVERIFY(!w.isMinimized());
    QCoreApplication::processEvents();
    QVERIFY(w.isMinimized());
}

// Without a shape file every chord drawing fails. The failures of handlers
// raised by restored properties are dropped; the one of the mode switch in
// FS1RestorePlacement is reported, and FormShow still runs (and reports its
// own).
void TestMainSettings::restoreErrorReportedOnceFormShowStillRuns()
{
    WindowFixture f(false);
    writeChords(f.data);
    f.data.remove(QStringLiteral("01.crd"));
    f.data.write(QStringLiteral("sp.ini"),
                 "[Main]\nrgCap_ItemIndex=2\nrgChoice_ItemIndex=3\ncbShowB_Checked=True\nsbLeftRight_Down=True\n");
    Run run(f);
    TfmMain &w = run.show();
    const QStringList errors = errorsIn(f.dialogs.log);
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.at(0), errors.at(1));
    // FormShow ran: the mirror button's state was applied.
    QCOMPARE(w.leftRight, 1);
    QVERIFY(w.ui.cbShowB->isChecked());
    QVERIFY(w.ui.sbB->isVisible());
}

void TestMainSettings::garbageFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("binary") << QByteArray("\x00\x01\xFF[Main]\xFE\n=\n[\n\x00=\x00", 19);
    QTest::newRow("numbers out of every range")
        << QByteArray("[Main]\nrgCap_ItemIndex=-2147483648\nrgChoice_ItemIndex=2147483647\nchordN=2147483647\n"
                      "locchordN=-2147483648\nshift1=$7FFFFFFF\nshift2=-$80000000\ndevbase=99999\ncap=-5\n"
                      "ShowCmd=-1\n");
    QTest::newRow("words where numbers belong")
        << QByteArray("[Main]\nFormVersion=new\nrgCap_ItemIndex=two\nchordN=x\nlocchordN=\nsbD_Down=yes\n");
    QTest::newRow("negative chord") << QByteArray("[Main]\nchordN=-7\nlocchordN=9\n");
    QTest::newRow("only a section header") << QByteArray("[Main]");
    QTest::newRow("very long value") << "[Main]\nFPlay=" + QByteArray(100000, 'p') + "\nchordN=9\n";
}

void TestMainSettings::garbageFile()
{
    QFETCH(QByteArray, bytes);
    WindowFixture f(false);
    writeChords(f.data);
    f.data.write(QStringLiteral("sp.ini"), bytes);
    {
        Run run(f);
        TfmMain &w = run.show();
        QVERIFY(w.isVisible());
        QVERIFY(w.ui.rgCap->itemIndex() >= -1 && w.ui.rgCap->itemIndex() <= 7);
    }
    // The next save gives a file the next run reads.
    const ini::IniDocument doc = ini::IniDocument::fromBytes(readAll(f.data.filePath(QStringLiteral("sp.ini"))));
    QCOMPARE(doc.readString(u"Main", u"FormVersion", QString()), QStringLiteral("0"));
    QVERIFY(ini::parseInt(doc.readString(u"Main", u"chordN", QString())).has_value());
    Run again(f);
    QVERIFY(again.show().isVisible());
}

QTEST_MAIN(TestMainSettings)
#include "tst_mainsettings.moc"
