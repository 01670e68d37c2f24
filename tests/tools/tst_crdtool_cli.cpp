// crdtool's command line: what it writes, what it refuses, and the exit codes
// the build relies on to stop at a faulty voicing.

#include "crdtool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fixture folder path ending in a slash, so a fixture name is appended directly to it.
const QString kFaults = QStringLiteral(VIRSALON_FIXTURES_DIR "/faults/");

// Result of one in-process call: the exit code, the bytes written as standard output, and the
// error text.
struct Run {
    int code;
    QByteArray output;
    QString errors;
};

// Calls runCrdTool in this process, with no child process; the tool fills the output and errors
// fields through its reference arguments and returns the code.
Run run(const QStringList &args)
{
    Run r{};
    r.code = runCrdTool(args, r.output, r.errors);
    return r;
}

// A failed open is recorded as a test failure by QVERIFY, which returns from this helper only, not
// from the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a missing output compares as size 0 or
// as an empty string.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The three files compile writes into its target folder.
const QStringList kDataFiles = {QStringLiteral("01.crd"), QStringLiteral("cnamlong.crd"),
                                QStringLiteral("cnamshrt.crd")};

} // namespace

class TestCrdToolCli : public QObject {
    Q_OBJECT

private slots:
    void compileThenDecompile();
    void faultyVoicingWritesNothing();
    void checkFolderWithShortNameList();
    void wrongCommandLines_data();
    void wrongCommandLines();
    void missingSourceFile();
    void exitCodesOfTheProgram_data();
    void exitCodesOfTheProgram();
};

// With one chord in the source, 01.crd holds 16 + 128 bytes, and cnamshrt.crd holds that chord's
// short name as one CRLF-ended line.
void TestCrdToolCli::compileThenDecompile()
{
    QTemporaryDir dir;
    const QString source = kFaults + QStringLiteral("five-frets-marked-as-stretch.txt");
    const Run compiled = run({QStringLiteral("compile"), source, dir.path()});
    QCOMPARE(compiled.code, 0);
    QCOMPARE(compiled.errors, QString());
    QCOMPARE(readFile(dir.filePath(QStringLiteral("01.crd"))).size(), 16 + 128);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("cnamshrt.crd"))), QByteArray("add9\r\n"));

    const Run toStdout = run({QStringLiteral("decompile"), dir.path()});
    QCOMPARE(toStdout.code, 0);
    QVERIFY(toStdout.output.contains("\n1   3    x  3  5  7  5  3   g5 stretch"));

    const QString text = dir.filePath(QStringLiteral("back.txt"));
    // Naming the three files one by one with -o must give exactly the text that the folder form
    // printed.
    const Run toFile = run({QStringLiteral("decompile"), dir.filePath(QStringLiteral("01.crd")),
                            dir.filePath(QStringLiteral("cnamlong.crd")), dir.filePath(QStringLiteral("cnamshrt.crd")),
                            QStringLiteral("-o"), text});
    QCOMPARE(toFile.code, 0);
    QCOMPARE(readFile(text), toStdout.output);
    QCOMPARE(run({QStringLiteral("check"), text}).code, 0);
    QCOMPARE(run({QStringLiteral("check"), dir.path()}).code, 0);
}

// A fault in the source makes compile fail with code 1 and write none of the three files.
void TestCrdToolCli::faultyVoicingWritesNothing()
{
    QTemporaryDir dir;
    const QString source = kFaults + QStringLiteral("wrong-note-on-a-string.txt");
    const Run r = run({QStringLiteral("compile"), source, dir.path()});
    QCOMPARE(r.code, 1);
    // Errors begin with "path:line:", then the chord number and name, the slot, and the fault,
    // with a bracketed tag after it.
    QVERIFY2(r.errors.startsWith(source + QStringLiteral(":3: chord 1 \"maj\", slot 1: string 2 sounds b2")),
             qPrintable(r.errors));
    QVERIFY(r.errors.contains(QStringLiteral("[wrong-note]")));
    for (const QString &name : kDataFiles)
        QVERIFY2(!QFile::exists(dir.filePath(name)), qPrintable(name));
}

void TestCrdToolCli::checkFolderWithShortNameList()
{
    QTemporaryDir dir;
    // A zeroed 01.crd of 16 + 2 * 128 bytes counts as two chords; cnamlong.crd has two lines but
    // cnamshrt.crd has only one.
    writeFile(dir.filePath(QStringLiteral("01.crd")), QByteArray(16 + 2 * 128, '\0'));
    writeFile(dir.filePath(QStringLiteral("cnamlong.crd")), "a\r\nb\r\n");
    writeFile(dir.filePath(QStringLiteral("cnamshrt.crd")), "a\r\n");
    // Both commands must find the mismatch and end with code 1.
    for (const char *command : {"check", "decompile"}) {
        const Run r = run({QLatin1String(command), dir.path()});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.errors.contains(QStringLiteral("cnamshrt.crd has 1 lines, but 01.crd holds 2 chords")),
                 qPrintable(r.errors));
    }
}

// Each row is a malformed command line, which must end with code 2 and print the usage text.
void TestCrdToolCli::wrongCommandLines_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{QStringLiteral("build")};
    QTest::newRow("compile without a folder") << QStringList{QStringLiteral("compile"), QStringLiteral("a.txt")};
    QTest::newRow("decompile with two files") << QStringList{QStringLiteral("decompile"), QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("-o without a name") << QStringList{QStringLiteral("decompile"), QStringLiteral("a"), QStringLiteral("-o")};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("check"), QStringLiteral("--fast"), QStringLiteral("a")};
}

void TestCrdToolCli::wrongCommandLines()
{
    QFETCH(QStringList, args);
    const Run r = run(args);
    QCOMPARE(r.code, 2);
    QVERIFY(r.errors.contains(QStringLiteral("usage:")));
}

void TestCrdToolCli::missingSourceFile()
{
    QTemporaryDir dir;
    // A source file that does not exist gives code 1, the same as a faulty voicing, not the usage
    // code 2.
    const Run r = run({QStringLiteral("check"), dir.filePath(QStringLiteral("none.txt"))});
    QCOMPARE(r.code, 1);
    QVERIFY(r.errors.contains(QStringLiteral("Cannot open file")));
}

// Fixtures that compile cleanly expect code 0, and a faulty one expects 1.
void TestCrdToolCli::exitCodesOfTheProgram_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("code");
    QTest::newRow("good voicing") << "five-frets-marked-as-stretch.txt" << 0;
    QTest::newRow("bad voicing") << "six-frets-marked-as-stretch.txt" << 1;
}

void TestCrdToolCli::exitCodesOfTheProgram()
{
    // The build runs the program itself; a fault must end it with a failure.
    QFETCH(QString, fixture);
    QFETCH(int, code);
    QTemporaryDir dir;
    QProcess p;
    // Runs the built executable at CRDTOOL_PATH as a separate process, unlike run().
    p.start(QStringLiteral(CRDTOOL_PATH), {QStringLiteral("compile"), kFaults + fixture, dir.path()});
    // Waits up to 60000 ms; a timeout fails the test.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), code);
    // 01.crd must exist exactly when the run succeeded.
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("01.crd"))), code == 0);
}

QTEST_GUILESS_MAIN(TestCrdToolCli)
#include "tst_crdtool_cli.moc"
