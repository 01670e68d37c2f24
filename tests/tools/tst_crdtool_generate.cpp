// crdtool generate: the library raised by the voicing generator. Written
// voicings that are right stay in their slots, wrong ones go and are
// reported, every type ends with six to eight voicings that pass every check,
// and the same text always gives the same result.

#include "chordlibrary.h"
#include "chordsource.h"
#include "crdtool.h"
#include "generate.h"
#include "verify.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Chord 1 has a right voicing, chord 2 a right one and a wrong one (a D in
// a C major chord), chord 3 (a type the program added later) none.
const QByteArray kSource = QByteArrayLiteral("chord 7\n"
                                             "long Доминантсептаккорд\n"
                                             "1   1    x  3  2  3  1  x   g5\n"
                                             "\n"
                                             "chord maj\n"
                                             "long Мажорное трезвучие\n"
                                             "1   0    x  3  2  0  1  0   g5\n"
                                             "2   3    x  3  5  7  5  3   g5\n"
                                             "\n"
                                             "chord m(b6)\n"
                                             "long Минорный с малой секстой\n");

QString writeSource(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("chords.txt"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

int present(const ChordEntry &c)
{
    int n = 0;
    for (const ChordVariant &v : c.variants)
        n += v.present != 0 ? 1 : 0;
    return n;
}

} // namespace

class TestCrdToolGenerate : public QObject {
    Q_OBJECT

private slots:
    void raisesEveryType();
    void sameTextSameResult();
    void onlyTheTypesNamed();
    void wrongCommandLines_data();
    void wrongCommandLines();
};

void TestCrdToolGenerate::raisesEveryType()
{
    QTemporaryDir dir;
    QByteArray out;
    QString errors;
    QCOMPARE(runCrdTool({QStringLiteral("generate"), writeSource(dir, kSource)}, out, errors), 0);
    // The wrong voicing is named with its chord, slot and rule.
    QVERIFY2(errors.contains(QStringLiteral("dropped chord 2 \"maj\", slot 2")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("[wrong-note]")), qPrintable(errors));
    QCOMPARE(errors.count(QStringLiteral("dropped")), 1);

    const ChordLibrary raised = parseChordSource(out);
    QCOMPARE(raised.chords.size(), std::size_t(3));
    QCOMPARE(verifyLibrary(raised).size(), std::size_t(0));
    for (const ChordEntry &c : raised.chords)
        QVERIFY2(present(c) >= 6 && present(c) <= 8, qPrintable(c.shortName));
    // The right voicings keep their slots: the program finds them where
    // sequence files name them.
    const ChordLibrary written = parseChordSource(kSource);
    QCOMPARE(raised.chords[0].variants[0], written.chords[0].variants[0]);
    QCOMPARE(raised.chords[1].variants[0], written.chords[1].variants[0]);
    QVERIFY(raised.chords[1].variants[1] != written.chords[1].variants[1]);
    QCOMPARE(raised.chords[2].longName, QStringLiteral("Минорный с малой секстой"));
}

void TestCrdToolGenerate::sameTextSameResult()
{
    QTemporaryDir dir;
    const QString source = writeSource(dir, kSource);
    QByteArray first;
    QByteArray second;
    QString errors;
    QCOMPARE(runCrdTool({QStringLiteral("generate"), source}, first, errors), 0);
    QCOMPARE(runCrdTool({QStringLiteral("generate"), source}, second, errors), 0);
    QCOMPARE(first, second);
    // Raised once more, a full library stays as it is.
    const QString again = writeSource(dir, first);
    const QString outFile = dir.filePath(QStringLiteral("again.txt"));
    QByteArray none;
    errors.clear();
    QCOMPARE(runCrdTool({QStringLiteral("generate"), again, QStringLiteral("-o"), outFile}, none, errors), 0);
    QVERIFY(none.isEmpty());
    QFile f(outFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), first);
    QVERIFY2(errors.contains(QStringLiteral(": 0 voicings added")), qPrintable(errors));
}

void TestCrdToolGenerate::onlyTheTypesNamed()
{
    ChordLibrary library = parseChordSource(kSource);
    GenerateOptions options;
    options.only = QStringList{QStringLiteral("7")};
    const GenerateReport report = raiseLibrary(library, options);
    QVERIFY(report.dropped.isEmpty()); // maj is not looked at
    QVERIFY(present(library.chords[0]) >= 6);
    QCOMPARE(present(library.chords[1]), 2);
    QCOMPARE(present(library.chords[2]), 0);
    QCOMPARE(report.added, present(library.chords[0]) - 1);
}

void TestCrdToolGenerate::wrongCommandLines_data()
{
    QTest::addColumn<QStringList>("args");

    QTest::newRow("no source") << QStringList{QStringLiteral("generate")};
    QTest::newRow("two sources") << QStringList{QStringLiteral("generate"), QStringLiteral("a.txt"),
                                                QStringLiteral("b.txt")};
    QTest::newRow("--only without types")
        << QStringList{QStringLiteral("generate"), QStringLiteral("a.txt"), QStringLiteral("--only")};
    QTest::newRow("an option of check") << QStringList{QStringLiteral("generate"), QStringLiteral("a.txt"),
                                                       QStringLiteral("--allow-unknown-types")};
}

void TestCrdToolGenerate::wrongCommandLines()
{
    QFETCH(QStringList, args);
    QByteArray out;
    QString errors;
    QCOMPARE(runCrdTool(args, out, errors), 2);
    QVERIFY(errors.contains(QStringLiteral("crdtool generate <source.txt>")));
    QVERIFY(out.isEmpty());
}

QTEST_GUILESS_MAIN(TestCrdToolGenerate)
#include "tst_crdtool_generate.moc"
