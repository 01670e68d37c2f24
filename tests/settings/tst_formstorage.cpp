// The window settings store on a plain window: the order of the restore and
// save steps, the flags, the placement keys, the stored properties, and
// failures (unwritable file, errors in handlers, garbage in the file).

#include "apperror.h"
#include "formstorage.h"
#include "inifile.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScreen>
#include <QShowEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// Returns the file's bytes, or the marker text <no file> when it cannot be opened, so a comparison
// against expected contents fails visibly instead of matching an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<no file>");
    return f.readAll();
}

// Replaces the whole file; a failed open or a short write stops the run with qFatal, because every
// later check would otherwise read stale contents.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A window that hands its events to its store the way the program's windows do.
class StoredWindow : public QWidget {
public:
    // The store is built in the initializer list with this window as its owner; the handlers set
    // below log their names, so tests can check the order in which the store calls them.
    StoredWindow(const QString &section, int options, bool mainWindow)
        : store(this, section, options, mainWindow)
    {
        setFixedSize(300, 200);
        // Fixed screen figures, so that expected files can be written out.
        store.screenSize = [this] { return screen; };
        store.pixelsPerInch = [this] { return dpi; };
        store.onShow = [this] { log.append(QStringLiteral("onShow")); };
        // The handler logs first and only then throws on request, so a test sees the call in the
        // log even when it fails.
        store.OnRestorePlacement = [this] {
            log.append(QStringLiteral("OnRestorePlacement"));
            if (failRestore)
                throw AppError(QStringLiteral("restore failed"));
        };
        store.OnSavePlacement = [this] {
            log.append(QStringLiteral("OnSavePlacement"));
            // chordN is written before the optional throw and FPlay after it;
            // failedSaveWritesNothing relies on this to show that a save failing after one write
            // has already happened still leaves the file as it was.
            store.WriteIntValue(QStringLiteral("chordN"), chordN);
            if (failSave)
                throw AppError(QStringLiteral("save failed"));
            store.WriteTextValue(QStringLiteral("FPlay"), fplay);
        };
        // Errors the store catches end up here, and tests compare this list with the messages they
        // expect.
        store.reportError = [this](const QString &m) { errors.append(m); };
    }
    // Called from the destructor body, while both the store member and the QWidget base still
    // exist; the tests show that it saves a window that was shown and never saved.
    ~StoredWindow() override { store.windowDestroying(); }

    // Two properties in the style of the program's controls: an index that
    // raises an event when it changes, and a down state that raises nothing.
    void addProps()
    {
        // The setter clamps to -1..7 and returns early when the value does not change, so the log
        // line and the optional throw happen only on a real change; a restore with no key
        // therefore logs nothing for this property.
        store.addStoredProp(FormStorage::intProp(
            QStringLiteral("rgCap_ItemIndex"), [this] { return index; },
            [this](int v) {
                v = qBound(-1, v, 7);
                if (v == index)
                    return;
                index = v;
                log.append(QStringLiteral("rgCapClick %1").arg(v));
                if (failIndexHandler)
                    throw AppError(QStringLiteral("handler failed"));
            }));
        // Unlike the index, this setter logs on every call, even with an unchanged value, which is
        // why sbD 0 appears after a restore that finds no key.
        store.addStoredProp(FormStorage::boolProp(
            QStringLiteral("sbD_Down"), [this] { return down; },
            [this](bool v) {
                down = v;
                log.append(QStringLiteral("sbD %1").arg(v ? 1 : 0));
            }));
    }

    FormStorage store;
    QSize screen{1024, 768};
    int dpi = 96;
    QStringList log;
    QStringList errors;
    int index = 0;
    bool down = false;
    int chordN = 1;
    QString fplay;
    bool failRestore = false;
    bool failSave = false;
    bool failIndexHandler = false;

protected:
    // Only show events that are not spontaneous, the ones raised by show() in code, start a
    // restore; show events sent by the window system do not.
    void showEvent(QShowEvent *e) override
    {
        QWidget::showEvent(e);
        if (!e->spontaneous())
            store.windowShowing();
    }
    // windowCloseQuery decides whether the close is accepted; unwritableFolder shows that it
    // returns true even when the save fails.
    void closeEvent(QCloseEvent *e) override { e->setAccepted(store.windowCloseQuery()); }
};

// The placement keys of a window in its normal state, in file order.
QByteArray placementLines(const QWidget &w, const QSize &screen, int dpi, int showCmd, int visible)
{
    // The rectangle is written as left,top,right,bottom with right = left + width, so a 300 by 200
    // frame at 169,133 gives 169,133,469,333.
    const QRect r = w.frameGeometry();
    const QByteArray size = QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height());
    const QByteArray norm = QByteArray::number(r.left()) + ',' + QByteArray::number(r.top()) + ','
        + QByteArray::number(r.left() + r.width()) + ',' + QByteArray::number(r.top() + r.height());
    // MinMaxPos is always -1,-1,-1,-1, and each position key appears twice, first with the screen
    // size in its name and then bare; the caller supplies showCmd and visible.
    return "FormVersion=0\nFlags=0\nShowCmd=" + QByteArray::number(showCmd) + "\nPixelsPerInch="
        + QByteArray::number(dpi) + "\nMinMaxPos(" + size + ")=-1,-1,-1,-1\nMinMaxPos=-1,-1,-1,-1\nNormPos("
        + size + ")=" + norm + "\nNormPos=" + norm + "\nVisible=" + QByteArray::number(visible) + "\n";
}

} // namespace

// Most tests build a StoredWindow, point its store at a settings file in a fresh folder, and then
// check the log, the errors and the file's bytes.
class TestFormStorage : public QObject {
    Q_OBJECT
private slots:
    void init();

    void firstRunWithoutFile();
    void saveWritesKeysInOrder();
    void restoreReadsBack();
    void formVersionBelowZeroSkipsRestore();
    void restoreErrorIsReportedAndShowHandlerRuns();
    void propertyErrorsAreDropped();
    void intProp_data();
    void intProp();
    void boolProp_data();
    void boolProp();
    void neverShownNeverSaves();
    void destructionSavesOnlyWithoutCompletedSave();
    void helpWindowReopened();
    void unwritableFolder_data();
    void unwritableFolder();
    void failedSaveWritesNothing();
    void valuesOutsideSave();
    void restoreReadsTheFileOnce();
    void quotedValue();
    void anotherScreenSize();
    void showCmdRead_data();
    void showCmdRead();
    void showCmdWritten();
    void positionRead_data();
    void positionRead();
    void positionNotReadWithoutOption();
    void realScreenFigures();
    void defaultFileName();
    void garbageNeverCrashes();

private:
    // Held by pointer so that init can replace it before each test; the old folder and its files
    // are removed when the previous object is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_ini;
};

void TestFormStorage::init()
{
    // A new folder for each test means no test reads a settings file that another one left behind.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_ini = m_dir->filePath(QStringLiteral("sp.ini"));
}

void TestFormStorage::firstRunWithoutFile()
{
    StoredWindow w(QStringLiteral("Main"), FormStorage::fpState, true);
    w.addProps();
    w.store.setIniFileName(m_ini);
    // Nothing counts as restored before the first show.
    QVERIFY(!w.store.restored());
    w.show();
    // No key: each property is assigned its own value, which changes nothing.
    QCOMPARE(w.log, (QStringList{QStringLiteral("sbD 0"), QStringLiteral("OnRestorePlacement"),
                                 QStringLiteral("onShow")}));
    QVERIFY(w.store.restored());
    QVERIFY(!w.store.saved());
    QVERIFY(!QFile::exists(m_ini)); // a restore writes nothing
    QCOMPARE(w.index, 0);
    QVERIFY(w.errors.isEmpty());
}

void TestFormStorage::saveWritesKeysInOrder()
{
    StoredWindow w(QStringLiteral("Main"), FormStorage::fpState, true);
    w.addProps();
    w.store.setIniFileName(m_ini);
    w.show();
    // The window is moved after show, so the saved position is the one at close and not a restored
    // one.
    w.move(169, 133);
    w.index = 2;
    w.down = true;
    w.chordN = 25;
    w.fplay = QString(); // an empty path keeps its key
    // The log is cleared so that only what the close adds is checked.
    w.log.clear();
    QVERIFY(w.close());
    QCOMPARE(w.log, QStringList{QStringLiteral("OnSavePlacement")});
    QVERIFY(w.store.saved());
    // A save made by closing writes ShowCmd 1 for the normal state and Visible 0; the property
    // keys follow the placement keys, and the keys that OnSavePlacement writes come last.
    QCOMPARE(readAll(m_ini),
             "[Main]\n" + placementLines(w, w.screen, 96, 1, 0)
                 + "rgCap_ItemIndex=2\nsbD_Down=True\nchordN=25\nFPlay=\n");
    QVERIFY(readAll(m_ini).contains("NormPos=169,133,"));
    QVERIFY(w.errors.isEmpty());
}

void TestFormStorage::restoreReadsBack()
{
    // 12 is outside the setter's range and is clamped to 7; tRUE shows that reading a bool ignores
    // letter case.
    writeAll(m_ini, "[Main]\nFormVersion=0\nrgCap_ItemIndex=12\nsbD_Down=tRUE\n");
    StoredWindow w(QStringLiteral("Main"), FormStorage::fpState, true);
    w.addProps();
    w.store.setIniFileName(m_ini);
    w.show();
    // The handler runs before OnRestorePlacement, in list order.
    QCOMPARE(w.log, (QStringList{QStringLiteral("rgCapClick 7"), QStringLiteral("sbD 1"),
                                 QStringLiteral("OnRestorePlacement"), QStringLiteral("onShow")}));
    QCOMPARE(w.index, 7);
    QVERIFY(w.down);
}

void TestFormStorage::formVersionBelowZeroSkipsRestore()
{
    // A negative FormVersion makes the restore skip every key and the restore handler, yet it
    // still counts as done.
    writeAll(m_ini, "[Main]\nFormVersion=-1\nShowCmd=3\nrgCap_ItemIndex=5\n");
    StoredWindow w(QStringLiteral("Main"), FormStorage::fpState, true);
    w.addProps();
    w.store.setIniFileName(m_ini);
    w.show();
    QCOMPARE(w.log, QStringList{QStringLiteral("onShow")});
    QCOMPARE(w.index, 0);
    QVERIFY(!w.isMaximized());
    QVERIFY(w.store.restored()); // so the close saves, with version 0
    QVERIFY(w.close());
    // The expected start shows that keys already in the file keep their places and take the new
    // values, while new keys such as Flags follow them.
    QVERIFY(readAll(m_ini).startsWith("[Main]\nFormVersion=0\nShowCmd=1\nrgCap_ItemIndex=0\nFlags=0\n"));
}

void TestFormStorage::restoreErrorIsReportedAndShowHandlerRuns()
{
    StoredWindow w(QStringLiteral("Main"), FormStorage::fpState, true);
    w.store.setIniFileName(m_ini);
    w.failRestore = true;
    w.show();
    QCOMPARE(w.log, (QStringList{QStringLiteral("OnRestorePlacement"), QStringLiteral("onShow")}));
    QCOMPARE(w.errors, QStringList{QStringLiteral("restore failed")});
    // restored is already true although the handler threw, so a later close still saves.
    QVERIFY(w.store.restored()); // set before the handler ran
}

void TestFormStorage::propertyErrorsAreDropped()
{
    // Both properties have keys, so the index setter really changes the value and reaches its
    // throw.
    writeAll(m_ini, "[Main]\nrgCap_ItemIndex=3\nsbD_Down=True\n");
    StoredWindow w(QStringLiteral("Main"), FormStorage::fpState, true);
    w.addProps();
    // A property whose own read fails, first in the list.
    w.store.addStoredProp({QStringLiteral("broken_Value"),
                           [] () -> QString { throw std::runtime_error("cannot read"); },
                           [](const QString &) {}});
    w.store.setIniFileName(m_ini);
    w.failIndexHandler = true;
    // Neither the throwing getter nor the throwing setter stops the restore or gets reported: the
    // later property and both handlers still run.
    w.show();
    QCOMPARE(w.log, (QStringList{QStringLiteral("rgCapClick 3"), QStringLiteral("sbD 1"),
                                 QStringLiteral("OnRestorePlacement"), QStringLiteral("onShow")}));
    QVERIFY(w.errors.isEmpty());
}

void TestFormStorage::intProp_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("expected"); // the property starts at 4
    QTest::newRow("missing key keeps the value") << QByteArray() << 4;
    QTest::newRow("decimal") << QByteArray("v=6") << 6;
    QTest::newRow("blanks around") << QByteArray("v=  6  ") << 6;
    // $ marks hexadecimal, so $A reads as 10.
    QTest::newRow("hexadecimal") << QByteArray("v=$A") << 10;
    QTest::newRow("negative") << QByteArray("v=-3") << -3;
    QTest::newRow("unreadable gives 0") << QByteArray("v=two") << 0;
    QTest::newRow("empty gives 0") << QByteArray("v=") << 0;
    // The surrounding double quotes are removed before the number is read.
    QTest::newRow("quoted number") << QByteArray("v=\"5\"") << 5;
    // 4294967296 is 2^32, one past the unsigned 32-bit range, so it is unreadable and gives 0 like
    // the text rows.
    QTest::newRow("too big gives 0") << QByteArray("v=4294967296") << 0;
}

void TestFormStorage::intProp()
{
    QFETCH(QByteArray, line);
    QFETCH(int, expected);
    writeAll(m_ini, "[Main]\n" + line + "\n");
    int value = 4;
    QWidget w;
    // This is a plain QWidget that is never shown; restore is called directly instead of through
    // the show path.
    FormStorage store(&w, QStringLiteral("Main"), FormStorage::fpState, false);
    store.setIniFileName(m_ini);
    store.addStoredProp(FormStorage::intProp(
        QStringLiteral("v"), [&value] { return value; }, [&value](int v) { value = v; }));
    store.restore();
    QCOMPARE(value, expected);
}

void TestFormStorage::boolProp_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("expected");
    QTest::newRow("True sets") << QByteArray("b=True") << false << true;
    QTest::newRow("False clears") << QByteArray("b=False") << true << false;
    QTest::newRow("letter case does not matter") << QByteArray("b=fAlSe") << true << false;
    QTest::newRow("blanks around") << QByteArray("b=  TRUE ") << false << true;
    // Only the words True and False, in any letter case, are recognised; 1 assigns nothing, as the
    // two 1 rows with opposite start values show.
    QTest::newRow("1 leaves it set") << QByteArray("b=1") << true << true;
    QTest::newRow("1 leaves it clear") << QByteArray("b=1") << false << false;
    QTest::newRow("empty leaves it") << QByteArray("b=") << true << true;
    QTest::newRow("missing key leaves it") << QByteArray() << true << true;
}

void TestFormStorage::boolProp()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, start);
    QFETCH(bool, expected);
    writeAll(m_ini, "[Main]\n" + line + "\n");
    bool value = start;
    int assignments = 0;
    QWidget w;
    FormStorage store(&w, QStringLiteral("Main"), FormStorage::fpState, false);
    store.setIniFileName(m_ini);
    store.addStoredProp(FormStorage::boolProp(
        QStringLiteral("b"), [&value] { return value; },
        [&value, &assignments](bool v) {
            value = v;
            ++assignments;
        }));
    store.restore();
    QCOMPARE(value, expected);
    // The recognised rows, plus the missing key where the property gets its current value once,
    // call the setter exactly once; the 1 row and the empty value must not call it at all.
    const bool recognised = line == "b=True" || line == "b=False" || line == "b=fAlSe" || line == "b=  TRUE "
        || line.isEmpty();
    QCOMPARE(assignments, recognised ? 1 : 0);
}

void TestFormStorage::neverShownNeverSaves()
{
    // The file is written first so that any save would change bytes that the final comparison
    // checks.
    writeAll(m_ini, "[Help]\nFormVersion=0\nNormPos=1,2,3,4\n");
    {
        StoredWindow w(QStringLiteral("Help"), FormStorage::fpState | FormStorage::fpPosition, false);
        w.store.setIniFileName(m_ini);
        // With no show there was no restore, so neither the close nor the destruction writes
        // anything.
        QVERIFY(w.close());
        QVERIFY(!w.store.saved());
    } // destroyed without ever being shown
    QCOMPARE(readAll(m_ini), QByteArray("[Help]\nFormVersion=0\nNormPos=1,2,3,4\n"));
}

void TestFormStorage::destructionSavesOnlyWithoutCompletedSave()
{
    {
        StoredWindow w(QStringLiteral("Help"), FormStorage::fpState | FormStorage::fpPosition, false);
        w.store.setIniFileName(m_ini);
        // The window is destroyed while still shown and never closed, so windowDestroying saves
        // it, and that save writes Visible=1.
        w.show();
    } // still open at the end: saved while destroyed
    QVERIFY(readAll(m_ini).contains("Visible=1\n"));
    QVERIFY(!readAll(m_ini).contains("Visible=0"));

    {
        StoredWindow w(QStringLiteral("Help"), FormStorage::fpState | FormStorage::fpPosition, false);
        w.store.setIniFileName(m_ini);
        w.show();
        QVERIFY(w.close());
        QVERIFY(readAll(m_ini).contains("Visible=0\n"));
        QVERIFY(!w.store.destroying());
        // A marker overwrites the file after the close has saved; if destruction saved again, the
        // marker would be gone.
        writeAll(m_ini, "[Help]\nmarker=1\n");
    } // closed and saved: destruction leaves the file alone
    QCOMPARE(readAll(m_ini), QByteArray("[Help]\nmarker=1\n"));
}

// The help window is closed and opened again in one run: each opening
// restores, each close saves.
void TestFormStorage::helpWindowReopened()
{
    StoredWindow w(QStringLiteral("Help"), FormStorage::fpState | FormStorage::fpPosition, false);
    w.store.setIniFileName(m_ini);
    w.show();
    // The close saves 40,50, so the move to 200,150 made after it must be undone by the restore at
    // the next show.
    w.move(40, 50);
    QVERIFY(w.close());
    QVERIFY(w.store.saved());
    w.move(200, 150);
    w.show();
    QVERIFY(!w.store.saved()); // cleared by the restore
    QCOMPARE(w.frameGeometry().topLeft(), QPoint(40, 50));
    // Each of the two shows ran the show handler.
    QCOMPARE(w.log.count(QStringLiteral("onShow")), 2);
}

void TestFormStorage::unwritableFolder_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("reason");
    // The reason is the text the store puts after the path and a colon in its error message for
    // this case.
    QTest::newRow("folder is a file") << "plain/sp.ini" << QStringLiteral("в пути стоит файл вместо папки");
    QTest::newRow("settings file is a folder") << "sp.ini" << QStringLiteral("это папка");
}

void TestFormStorage::unwritableFolder()
{
    QFETCH(QString, relative);
    QFETCH(QString, reason);
    // plain is made a file in both rows; in the first row the settings path runs through it, and
    // in the second it is not on the path.
    writeAll(m_dir->filePath(QStringLiteral("plain")), "not a folder");
    // In the second row the settings path itself is made a folder.
    if (relative == QStringLiteral("sp.ini"))
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sp.ini")));
    const QString path = m_dir->filePath(relative);
    const QString message = QStringLiteral("Unable to write to ") + path + QStringLiteral(": ") + reason;
    {
        StoredWindow w(QStringLiteral("Main"), FormStorage::fpState, true);
        w.store.setIniFileName(path);
        w.show();
        QVERIFY(w.errors.isEmpty()); // reading gives the defaults quietly
        QVERIFY(w.close());          // the window still closes
        QVERIFY(!w.isVisible());
        QCOMPARE(w.errors, QStringList{message});
        QVERIFY(!w.store.saved());
        QCOMPARE(w.log.count(QStringLiteral("OnSavePlacement")), 0); // the first write failed
        w.errors.clear();
        w.store.windowDestroying(); // the store tries again when the window goes
        QCOMPARE(w.errors, QStringList{message});
        QVERIFY(!w.store.destroying());
    }
}

void TestFormStorage::failedSaveWritesNothing()
{
    // chordN=9 is the only key; a successful save would change it to 25.
    writeAll(m_ini, "[Main]\nchordN=9\n");
    StoredWindow w(QStringLiteral("Main"), FormStorage::fpState, true);
    w.store.setIniFileName(m_ini);
    w.show();
    w.chordN = 25;
    w.failSave = true;
    // OnSavePlacement writes chordN=25 and then throws; the file compared below shows that a save
    // that throws keeps none of its writes.
    QVERIFY(w.close());
    QCOMPARE(w.errors, QStringList{QStringLiteral("save failed")});
    QVERIFY(!w.store.saved());
    QCOMPARE(readAll(m_ini), QByteArray("[Main]\nchordN=9\n"));
    // Outside the save the value operations work on the file again.
    QCOMPARE(w.store.ReadIntValue(QStringLiteral("chordN"), 1), 9);
}

void TestFormStorage::valuesOutsideSave()
{
    QWidget w;
    // Two stores share one file with different sections, and each one reads and writes only its
    // own section.
    FormStorage a(&w, QStringLiteral("Main"), FormStorage::fpState, true);
    FormStorage b(&w, QStringLiteral("Help"), FormStorage::fpState, false);
    a.setIniFileName(m_ini);
    b.setIniFileName(m_ini);
    QCOMPARE(a.ReadTextValue(QStringLiteral("FPlay"), QStringLiteral("01.ply")), QStringLiteral("01.ply"));
    a.WriteTextValue(QStringLiteral("FPlay"), QString());
    // An empty value is not a missing key.
    QCOMPARE(a.ReadTextValue(QStringLiteral("FPlay"), QStringLiteral("01.ply")), QString());
    a.WriteIntValue(QStringLiteral("cap"), -2);
    b.WriteIntValue(QStringLiteral("cap"), 5);
    QCOMPARE(a.ReadIntValue(QStringLiteral("cap"), 0), -2);
    QCOMPARE(b.ReadIntValue(QStringLiteral("cap"), 0), 5);
    // 0x10 also reads as 16, and each read goes back to the file, so this outside change is seen;
    // the Help section is now gone, so b falls back to its default of 7.
    writeAll(m_ini, "[Main]\ncap=0x10\n"); // changed behind the store's back
    QCOMPARE(a.ReadIntValue(QStringLiteral("cap"), 0), 16);
    QCOMPARE(b.ReadIntValue(QStringLiteral("cap"), 7), 7);
}

void TestFormStorage::restoreReadsTheFileOnce()
{
    writeAll(m_ini, "[Main]\nrgCap_ItemIndex=3\nFPlay=old.ply\nchordN=4\n");
    StoredWindow w(QStringLiteral("Main"), FormStorage::fpState, true);
    w.addProps();
    w.store.setIniFileName(m_ini);
    QStringList seen;
    w.store.OnRestorePlacement = [&] {
        // Written during the restore: the restore's own reads see it, and so does the file.
        w.store.WriteTextValue(QStringLiteral("FPlay"), QStringLiteral("new.ply"));
        seen << w.store.ReadTextValue(QStringLiteral("FPlay"), QString());
        // Changed behind the store's back after the restore began: not seen by it.
        writeAll(m_ini, "[Main]\nchordN=9\n");
        seen << QString::number(w.store.ReadIntValue(QStringLiteral("chordN"), 0));
    };
    w.show();
    QCOMPARE(w.index, 3);
    QCOMPARE(seen, (QStringList{QStringLiteral("new.ply"), QStringLiteral("4")}));
    QVERIFY(w.errors.isEmpty());
    // Once the restore is over, reads go to the file again.
    QCOMPARE(w.store.ReadIntValue(QStringLiteral("chordN"), 0), 9);
    // The outside write replaced the whole file and dropped FPlay, so after the restore this read
    // falls back to the default none.
    QCOMPARE(w.store.ReadTextValue(QStringLiteral("FPlay"), QStringLiteral("none")), QStringLiteral("none"));

    // The next restore reads the file as it is then.
    w.hide();
    writeAll(m_ini, "[Main]\nrgCap_ItemIndex=5\nchordN=2\n");
    seen.clear();
    w.store.OnRestorePlacement = [&] {
        seen << QString::number(w.store.ReadIntValue(QStringLiteral("chordN"), 0));
    };
    // Hiding and showing again is a new show from code, so a second restore runs and reads the
    // rewritten file.
    w.show();
    QCOMPARE(w.index, 5);
    QCOMPARE(seen, QStringList{QStringLiteral("2")});
}

void TestFormStorage::quotedValue()
{
    QWidget w;
    FormStorage store(&w, QStringLiteral("Main"), FormStorage::fpState, true);
    store.setIniFileName(m_ini);
    // The value itself starts and ends with a double quote; the file holds one extra quote at each
    // end, and reading strips that pair, so the value comes back unchanged.
    const QString value = QStringLiteral("\"/home/user/my songs/01.ply\"");
    store.WriteTextValue(QStringLiteral("FPlay"), value);
    QCOMPARE(readAll(m_ini), QByteArray("[Main]\nFPlay=\"\"/home/user/my songs/01.ply\"\"\n"));
    QCOMPARE(store.ReadTextValue(QStringLiteral("FPlay"), QString()), value);
}

void TestFormStorage::anotherScreenSize()
{
    StoredWindow w(QStringLiteral("Main"), FormStorage::fpState, true);
    w.store.setIniFileName(m_ini);
    w.show();
    w.move(10, 20);
    QVERIFY(w.close());
    w.show();
    // The size is changed after show, so only the second save sees it; it adds keys sized
    // 1280x1024 at the end, keeps the 1024x768 ones and updates the bare keys.
    w.screen = QSize(1280, 1024);
    w.move(30, 40);
    QVERIFY(w.close());
    ini::IniDocument doc = ini::IniDocument::fromBytes(readAll(m_ini));
    QCOMPARE(doc.keys(u"Main"),
             QStringLiteral("FormVersion Flags ShowCmd PixelsPerInch MinMaxPos(1024x768) MinMaxPos "
                            "NormPos(1024x768) NormPos Visible chordN FPlay MinMaxPos(1280x1024) "
                            "NormPos(1280x1024)")
                 .split(u' '));
    QVERIFY(doc.readString(u"Main", u"NormPos(1024x768)", QString()).startsWith(QStringLiteral("10,20,")));
    QVERIFY(doc.readString(u"Main", u"NormPos(1280x1024)", QString()).startsWith(QStringLiteral("30,40,")));
    QVERIFY(doc.readString(u"Main", u"NormPos", QString()).startsWith(QStringLiteral("30,40,")));
}

void TestFormStorage::showCmdRead_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("mainWindow");
    QTest::addColumn<QByteArray>("atShow");      // state right after the showing
    QTest::addColumn<QByteArray>("afterEvents"); // state once the event loop has run
    QTest::newRow("1 normal") << QByteArray("1") << true << QByteArray("normal") << QByteArray("normal");
    QTest::newRow("5 normal") << QByteArray("5") << false << QByteArray("normal") << QByteArray("normal");
    QTest::newRow("9 normal") << QByteArray("9") << false << QByteArray("normal") << QByteArray("normal");
    // ShowCmd 2 and 6 minimise; a main window is shown normal first and minimised only once events
    // have run, while another window is minimised as it shows.
    QTest::newRow("2 main window minimises after showing")
        << QByteArray("2") << true << QByteArray("normal") << QByteArray("minimised");
    QTest::newRow("6 main window minimises after showing")
        << QByteArray("6") << true << QByteArray("normal") << QByteArray("minimised");
    QTest::newRow("2 other window minimised at once")
        << QByteArray("2") << false << QByteArray("minimised") << QByteArray("minimised");
    QTest::newRow("7 other window minimised at once")
        << QByteArray("7") << false << QByteArray("minimised") << QByteArray("minimised");
    // Only 3 maximises; 1, 5 and 9 give normal, and 0, 4, 8, a word and a number too large for int
    // leave the state as it was.
    QTest::newRow("3 maximised") << QByteArray("3") << true << QByteArray("maximised") << QByteArray("maximised");
    QTest::newRow("0 unchanged") << QByteArray("0") << true << QByteArray("normal") << QByteArray("normal");
    QTest::newRow("4 unchanged") << QByteArray("4") << false << QByteArray("normal") << QByteArray("normal");
    QTest::newRow("8 unchanged") << QByteArray("8") << false << QByteArray("normal") << QByteArray("normal");
    QTest::newRow("unreadable") << QByteArray("max") << true << QByteArray("normal") << QByteArray("normal");
    QTest::newRow("huge") << QByteArray("99999999999") << true << QByteArray("normal") << QByteArray("normal");
}

void TestFormStorage::showCmdRead()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, mainWindow);
    QFETCH(QByteArray, atShow);
    QFETCH(QByteArray, afterEvents);
    auto state = [](const QWidget &w) {
        return w.isMinimized() ? QByteArray("minimised") : w.isMaximized() ? QByteArray("maximised")
                                                                            : QByteArray("normal");
    };
    writeAll(m_ini, "[Main]\nShowCmd=" + value + "\n");
    StoredWindow w(QStringLiteral("Main"), FormStorage::fpState, mainWindow);
    // The fixed size set in StoredWindow would stop maximising, so the maximum size is lifted
    // here.
    w.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w.store.setIniFileName(m_ini);
    w.show();
    QCOMPARE(state(w), atShow);
    QVERIFY(w.isVisible());
    // This lets the queued minimise of a main window take effect before the second check.
    QCoreApplication::processEvents();
    QCOMPARE(state(w), afterEvents);
}

void TestFormStorage::showCmdWritten()
{
    StoredWindow w(QStringLiteral("Main"), FormStorage::fpState, true);
    w.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w.store.setIniFileName(m_ini);
    w.show();
    w.move(50, 60);
    // The frame rectangle in the normal state is kept to compare with NormPos after minimising.
    const QRect normal = w.frameGeometry();
    auto saved = [this](const QString &key) {
        return ini::IniDocument::fromBytes(readAll(m_ini)).readString(u"Main", key, QString());
    };
    // Each showing restores the state, so the states are set on the shown window.
    w.setWindowState(Qt::WindowMinimized);
    // save is called directly on the shown window, so the state written is the one just set:
    // minimised gives 2, maximised 3 and normal 1.
    w.store.save();
    QCOMPARE(saved(QStringLiteral("ShowCmd")), QStringLiteral("2"));
    // The normal rectangle is kept while minimised.
    QCOMPARE(saved(QStringLiteral("NormPos")), QStringLiteral("%1,%2,%3,%4")
                                                   .arg(normal.left())
                                                   .arg(normal.top())
                                                   .arg(normal.left() + normal.width())
                                                   .arg(normal.top() + normal.height()));
    w.setWindowState(Qt::WindowMaximized);
    w.store.save();
    QCOMPARE(saved(QStringLiteral("ShowCmd")), QStringLiteral("3"));
    w.setWindowState(Qt::WindowNoState);
    w.store.save();
    QCOMPARE(saved(QStringLiteral("ShowCmd")), QStringLiteral("1"));
}

// Coordinates of kStays mean "where the window stands without placement data".
constexpr int kStays = -100000;

void TestFormStorage::positionRead_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    // The sized key wins when it names the current screen size; a sized key that is missing or
    // empty falls back to the bare one.
    QTest::newRow("key for this screen size")
        << QByteArray("NormPos(1024x768)=10,20,910,820\nNormPos=30,40,50,60\nPixelsPerInch=96") << 10 << 20;
    QTest::newRow("bare key when the sized one is missing")
        << QByteArray("NormPos(800x600)=1,2,3,4\nNormPos=30,40,50,60\nPixelsPerInch=96") << 30 << 40;
    QTest::newRow("bare key when the sized one is empty")
        << QByteArray("NormPos(1024x768)=\nNormPos=30,40,50,60") << 30 << 40;
    QTest::newRow("missing PixelsPerInch counts as equal") << QByteArray("NormPos=30,40,50,60") << 30 << 40;
    // A PixelsPerInch other than the current 96 makes the store skip the position entirely; a
    // missing one does not.
    QTest::newRow("other PixelsPerInch leaves the window")
        << QByteArray("NormPos=30,40,50,60\nPixelsPerInch=120") << kStays << kStays;
    // Inside the quotes, commas and blanks in any number separate the words, and only the first
    // two words, left and top, are used.
    QTest::newRow("blanks as separators") << QByteArray("NormPos=\"30 ,, 40  50 60\"") << 30 << 40;
    QTest::newRow("unreadable word keeps that coordinate") << QByteArray("NormPos=x,40,50,60") << kStays << 40;
    QTest::newRow("one word only") << QByteArray("NormPos=30") << 30 << kStays;
    // The right and bottom words would make a 1 by 1 window, yet the size stays as it was.
    QTest::newRow("size is never taken") << QByteArray("NormPos=30,40,31,41") << 30 << 40;
    QTest::newRow("MinMaxPos alone is data, position unchanged")
        << QByteArray("MinMaxPos=-1,-1,-1,-1") << kStays << kStays;
    QTest::newRow("no placement data") << QByteArray("PixelsPerInch=96") << kStays << kStays;
    // A rectangle on no screen is left alone, as are the extreme int values in the next two rows;
    // one only partly off the screen, as at -100,-50, is placed as read.
    QTest::newRow("wholly off the screens") << QByteArray("NormPos=5000,5000,5300,5200") << kStays << kStays;
    QTest::newRow("largest integers") << QByteArray("NormPos=2147483647,2147483647,0,0") << kStays << kStays;
    QTest::newRow("smallest integers") << QByteArray("NormPos=-2147483648,-2147483648,0,0") << kStays << kStays;
    QTest::newRow("partly off the screen") << QByteArray("NormPos=-100,-50,200,150") << -100 << -50;
}

void TestFormStorage::positionRead()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, x);
    QFETCH(int, y);
    // stays comes from showing a window with no settings file at 200,150; the platform may place
    // it elsewhere, so this measured point stands for kStays.
    QPoint stays;
    {
        StoredWindow plain(QStringLiteral("Help"), FormStorage::fpState | FormStorage::fpPosition, false);
        plain.store.setIniFileName(m_dir->filePath(QStringLiteral("none.ini")));
        plain.move(200, 150);
        plain.show();
        stays = plain.frameGeometry().topLeft();
        plain.store.setIniFileName(QString()); // saves nowhere
    }
    writeAll(m_ini, "[Help]\n" + lines + "\n");
    StoredWindow w(QStringLiteral("Help"), FormStorage::fpState | FormStorage::fpPosition, false);
    w.store.setIniFileName(m_ini);
    w.move(200, 150);
    // The size is taken before show to check that reading a position never resizes the window.
    const QSize size = w.size();
    w.show();
    QCOMPARE(w.frameGeometry().topLeft(), QPoint(x == kStays ? stays.x() : x, y == kStays ? stays.y() : y));
    QCOMPARE(w.size(), size);
}

void TestFormStorage::positionNotReadWithoutOption()
{
    writeAll(m_ini, "[Main]\nNormPos=30,40,50,60\n");
    StoredWindow w(QStringLiteral("Main"), FormStorage::fpState, true);
    w.store.setIniFileName(m_ini);
    w.move(200, 150);
    w.show();
    // Without fpPosition the NormPos key is ignored and the window keeps the place it was moved
    // to.
    QCOMPARE(w.frameGeometry().topLeft(), QPoint(200, 150));
}

// Without replacements the figures come from the screens.
void TestFormStorage::realScreenFigures()
{
    // No replacement functions are set, so the screen size and dots per inch come from the real
    // screens.
    QWidget w;
    FormStorage store(&w, QStringLiteral("Main"), FormStorage::fpState, true);
    store.setIniFileName(m_ini);
    store.restore();
    store.save();
    const QScreen *primary = QGuiApplication::primaryScreen();
    QVERIFY(primary != nullptr);
    const QByteArray suffix =
        "(" + QByteArray::number(primary->size().width()) + "x" + QByteArray::number(primary->size().height()) + ")";
    const QByteArray text = readAll(m_ini);
    QVERIFY2(text.contains("\nNormPos" + suffix + "="), text.constData());
    // PixelsPerInch is the logical DPI of the window's screen, rounded to an integer.
    QVERIFY2(text.contains("\nPixelsPerInch=" + QByteArray::number(qRound(w.screen()->logicalDotsPerInch())) + "\n"),
             text.constData());
}

void TestFormStorage::defaultFileName()
{
    QWidget w;
    FormStorage store(&w, QStringLiteral("Main"), FormStorage::fpState, true);
    // With no name set, the expected default is the test program's name followed by .INI.
    QCOMPARE(store.IniFileName(), QStringLiteral("tst_formstorage.INI"));
    store.setIniFileName(m_ini);
    QCOMPARE(store.IniFileName(), m_ini);
}

// Files made of pieces of real lines and random bytes: a restore and a save
// must go through without a crash, and the save must leave a file whose keys
// read back.
void TestFormStorage::garbageNeverCrashes()
{
    // The pieces cover section brackets, every line ending, quotes, the known keys, numbers just
    // outside the int range, bytes that are not valid UTF-8, a NUL and a long run of letters.
    const QList<QByteArray> pieces = {
        "[Main]", "[Help]", "[", "]", "=", "\r\n", "\n", "\r", "\"", "'", "FormVersion=", "ShowCmd=",
        "PixelsPerInch=", "NormPos=", "NormPos(1024x768)=", "MinMaxPos=", "rgCap_ItemIndex=", "sbD_Down=",
        "True", "-", "$", "0x", "2147483648", "-2147483649", "99", ",", " ", "\t", "\xFF\xFE", "\xD0",
        QByteArray(1, '\0'), QByteArray(3000, 'a'),
    };
    // A fixed seed makes every run produce the same 50 files, so a failing round can be repeated.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 50; ++round) {
        QByteArray bytes;
        const int count = static_cast<int>(random.bounded(40));
        for (int i = 0; i < count; ++i) {
            // About one step in four appends a single random byte, and the rest append a whole
            // piece from the list.
            if (random.bounded(4) == 0)
                bytes.append(static_cast<char>(random.bounded(256)));
            else
                bytes.append(pieces.at(static_cast<int>(random.bounded(static_cast<int>(pieces.size())))));
        }
        writeAll(m_ini, bytes);
        StoredWindow w(QStringLiteral("Main"), FormStorage::fpState | FormStorage::fpPosition, false);
        w.addProps();
        w.store.setIniFileName(m_ini);
        w.show();
        // Whatever the file holds, the setter's clamp keeps the index within -1 to 7.
        QVERIFY(w.index >= -1 && w.index <= 7);
        QVERIFY(w.close());
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join(u'\n')));
        const ini::IniDocument doc = ini::IniDocument::fromBytes(readAll(m_ini));
        // The saved file must parse back, with the index key equal to the value in memory and
        // Visible 0 from the close.
        QCOMPARE(doc.readString(u"Main", u"rgCap_ItemIndex", QString()), QString::number(w.index));
        QCOMPARE(doc.readString(u"Main", u"Visible", QString()), QStringLiteral("0"));
    }
}

// QTEST_MAIN creates a QApplication, which these tests need because they create and show widgets.
QTEST_MAIN(TestFormStorage)
#include "tst_formstorage.moc"
