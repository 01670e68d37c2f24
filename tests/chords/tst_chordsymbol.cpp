// Chord symbols as sheets write them, mapped to the types of the bundled chord
// library by their tones.

#include "chordproexport.h"
#include "chordsymbol.h"
#include "guitar.h"
#include "namelist.h"

#include <QFile>
#include <QtTest>

namespace {

QStringList bundledShortNames()
{
    QFile f(QStringLiteral(VIRSALON_DATA_DIR "/cnamshrt.crd"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseNameList(f.readAll());
}

} // namespace

class TestChordSymbol : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mapsToTheLibrary_data();
    void mapsToTheLibrary();
    void namesNoChord_data();
    void namesNoChord();
    void smallLibraryTakesNearestSimpler_data();
    void smallLibraryTakesNearestSimpler();
    void exportedNamesReadBack_data();
    void exportedNamesReadBack();

private:
    QStringList m_names;
};

void TestChordSymbol::initTestCase()
{
    m_names = bundledShortNames();
    QVERIFY2(m_names.size() >= 40, "the bundled name list was not found");
}

void TestChordSymbol::mapsToTheLibrary_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("note");  // the program's letter and accidental sign, as in a .ply line
    QTest::addColumn<QString>("type");  // short name of the library type
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("bassDropped");

    const auto row = [](const char *name, const char *symbol, const char *note, const char *type, bool exact = true,
                        bool bass = false) {
        QTest::newRow(name) << QString::fromUtf8(symbol) << QString::fromLatin1(note) << QString::fromLatin1(type)
                            << exact << bass;
    };
    // Roots and the two B's.
    row("plain C", "C", "CP", "maj");
    row("English B is the program's H", "B", "HP", "maj");
    row("German H", "H", "HP", "maj");
    row("German H minor", "Hm", "HP", "m");
    row("English Bb is the program's B", "Bb", "BP", "maj");
    row("German Hb is B flat too", "Hb", "BP", "maj");
    row("Bbm7", "Bbm7", "BP", "m7");
    row("B double flat", "Bbb", "Bb", "maj");
    row("B sharp", "B#", "H#", "maj");
    row("F sharp minor", "F#m", "F#", "m");
    row("E flat minor", "Ebm", "Eb", "m");
    row("C double sharp", "C##", "C+", "maj");
    row("D double flat", "Dbb", "D-", "maj");
    row("Unicode sharp", "C♯m", "C#", "m");
    row("Unicode flat", "E♭7", "Eb", "7");
    // Qualities.
    row("maj alone is the triad", "Cmaj", "CP", "maj");
    row("M alone is the triad", "CM", "CP", "maj");
    row("m", "Am", "AP", "m");
    row("min", "Amin", "AP", "m");
    row("mi", "Ami", "AP", "m");
    row("dash minor", "A-", "AP", "m");
    row("dim", "Edim", "EP", "dim");
    row("o", "Eo", "EP", "dim");
    row("degree sign", "E°", "EP", "dim");
    row("aug", "Caug", "CP", "aug");
    row("plus", "C+", "CP", "aug");
    row("sus2", "Dsus2", "DP", "sus2");
    row("sus4", "Dsus4", "DP", "sus4");
    row("sus alone is sus4", "Dsus", "DP", "sus4");
    row("power chord", "E5", "EP", "5");
    // Sevenths and sixths.
    row("7", "G7", "GP", "7");
    row("maj7", "Cmaj7", "CP", "maj7");
    row("M7", "CM7", "CP", "maj7");
    row("ma7", "Cma7", "CP", "maj7");
    row("triangle alone", "CΔ", "CP", "maj7");
    row("triangle 7", "CΔ7", "CP", "maj7");
    row("m7", "Em7", "EP", "m7");
    row("dash 7", "E-7", "EP", "m7");
    row("6", "D6", "DP", "6");
    row("m6", "Dm6", "DP", "m6");
    row("dim7", "G#dim7", "G#", "dim7");
    row("degree 7", "G°7", "GP", "dim7");
    row("m7b5", "Bm7b5", "HP", "m7b5");
    row("m7-5", "Bm7-5", "HP", "m7b5");
    row("half-diminished", "Bø", "HP", "m7b5");
    row("half-diminished 7", "Bø7", "HP", "m7b5");
    row("m(maj7)", "Cm(maj7)", "CP", "m(maj7)");
    row("mMaj7", "CmMaj7", "CP", "m(maj7)");
    // Extensions and additions.
    row("9", "E9", "EP", "9");
    row("m9", "Em9", "EP", "m9");
    row("maj9", "Fmaj9", "FP", "maj9");
    row("11", "G11", "GP", "11");
    row("m11", "Gm11", "GP", "m11");
    row("13", "G13", "GP", "13");
    row("m13", "Gm13", "GP", "m13");
    row("maj13", "Gmaj13", "GP", "maj13");
    row("add9", "Cadd9", "CP", "add9");
    row("add2", "Cadd2", "CP", "add9");
    row("bare 9 in parentheses", "C(9)", "CP", "add9");
    row("(add9)", "C(add9)", "CP", "add9");
    row("m(add9)", "Cm(add9)", "CP", "m(add9)");
    row("madd9", "Cmadd9", "CP", "m(add9)");
    row("add11", "Cadd11", "CP", "add11");
    row("6/9", "C6/9", "CP", "6/9");
    row("69", "C69", "CP", "6/9");
    row("m6/9", "Cm6/9", "CP", "m6/9");
    row("7sus4", "A7sus4", "AP", "7sus4");
    row("9sus4", "E9sus4", "EP", "9sus4");
    row("7sus2", "A7sus2", "AP", "7sus2");
    row("13sus4", "A13sus4", "AP", "13sus4");
    row("m(maj9)", "Cm(maj9)", "CP", "m(maj9)");
    row("m9(maj7) is m(maj9)", "Cm9(maj7)", "CP", "m(maj9)");
    // Alterations.
    row("7b5", "C7b5", "CP", "7b5");
    row("7#5", "C7#5", "CP", "7#5");
    row("7+5", "C7+5", "CP", "7#5");
    row("+7", "C+7", "CP", "7#5");
    row("aug7", "Caug7", "CP", "7#5");
    row("7b9", "C7b9", "CP", "7b9");
    row("7(b9)", "C7(b9)", "CP", "7b9");
    row("7#9", "C7#9", "CP", "7#9");
    row("7(#9)", "C7(#9)", "CP", "7#9");
    row("maj7#11", "Cmaj7#11", "CP", "maj7#11");
    row("maj9#11 has the tones of maj7#11", "Cmaj9#11", "CP", "maj7#11");
    row("maj7#5", "Cmaj7#5", "CP", "maj7#5");
    row("13b9", "C13b9", "CP", "13b9");
    row("9#11", "C9#11", "CP", "9#11");
    row("9#5", "C9#5", "CP", "9#5");
    row("7#11 sounds as 7b5", "C7#11", "CP", "7b5");
    // Slash basses: the chord is kept, the bass reported.
    row("Am/G", "Am/G", "AP", "m", true, true);
    row("C/E", "C/E", "CP", "maj", true, true);
    row("D/F#", "D/F#", "DP", "maj", true, true);
    row("G7/B", "G7/B", "GP", "7", true, true);
    row("Bb/D", "Bb/D", "BP", "maj", true, true);
    row("C6/9/E", "C6/9/E", "CP", "6/9", true, true);
    row("bass on the root is no loss", "C/C", "CP", "maj", true, false);
    // The nearest simpler type.
    row("C7b9#11 to C7", "C7b9#11", "CP", "7", false);
    row("C7#9b13 to C7", "C7#9b13", "CP", "7", false);
    row("C7(b9,#11) to C7", "C7(b9,#11)", "CP", "7", false);
    row("Cm7b9 to Cm7", "Cm7b9", "CP", "m7", false);
    row("C13#11 to C13", "C13#11", "CP", "13", false);
    row("Cmaj11 to Cmaj9", "Cmaj11", "CP", "maj9", false);
    row("Cdim(maj7) to Cdim", "Cdim(maj7)", "CP", "dim", false);
    row("Am7b9/G: simpler and bass", "Am7b9/G", "AP", "m7", false, true);
}

void TestChordSymbol::mapsToTheLibrary()
{
    QFETCH(QString, symbol);
    QFETCH(QString, note);
    QFETCH(QString, type);
    QFETCH(bool, exact);
    QFETCH(bool, bassDropped);

    const ChordSymbolResult parsed = parseChordSymbol(symbol);
    QVERIFY2(parsed.symbol, qPrintable(parsed.error));
    const ChordSymbol &s = *parsed.symbol;
    const QString gotNote = QString(QLatin1Char(s.letter)) + QLatin1Char(guitar::signOf(s.accidental));
    QCOMPARE(gotNote, note);

    const ChordMapper mapper(m_names);
    const auto m = mapper.map(s);
    QVERIFY(m);
    QCOMPARE(m->typeName, type);
    QCOMPARE(m->type, m_names.indexOf(type) + 1);
    QCOMPARE(m->exact, exact);
    QCOMPARE(m->bassDropped, bassDropped);
}

void TestChordSymbol::namesNoChord_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("a word") << QStringLiteral("Hello");
    QTest::newRow("lower-case root") << QStringLiteral("am");
    QTest::newRow("no root") << QStringLiteral("m7");
    QTest::newRow("unknown suffix") << QStringLiteral("Cfoo");
    QTest::newRow("parenthesis left open") << QStringLiteral("C7(b9");
    QTest::newRow("closing parenthesis alone") << QStringLiteral("C7)");
    QTest::newRow("bass no note") << QStringLiteral("C/Q");
    QTest::newRow("bass with a suffix") << QStringLiteral("C/Em");
    QTest::newRow("sharp thirteen") << QStringLiteral("C7#13");
    QTest::newRow("two qualities") << QStringLiteral("Cmdim");
    QTest::newRow("power chord with a seventh") << QStringLiteral("C57");
    QTest::newRow("sus3") << QStringLiteral("Csus3");
    QTest::newRow("three sharps") << QStringLiteral("C###");
    QTest::newRow("cyrillic") << QStringLiteral("Ля");
}

void TestChordSymbol::namesNoChord()
{
    QFETCH(QString, text);
    const ChordSymbolResult parsed = parseChordSymbol(text);
    QVERIFY2(!parsed.symbol, qPrintable(QStringLiteral("read as a chord: ") + text));
    QVERIFY(!parsed.error.isEmpty());
    QVERIFY(!isNoChord(text));
}

void TestChordSymbol::smallLibraryTakesNearestSimpler_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("exact");

    QTest::newRow("exact") << "Am" << "m" << true;
    QTest::newRow("m7 keeps minor") << "Am7" << "m" << false;
    QTest::newRow("9 keeps the seventh") << "C9" << "7" << false;
    QTest::newRow("13 down to 7") << "C13" << "7" << false;
    QTest::newRow("maj7 to the triad") << "Cmaj7" << "maj" << false;
    QTest::newRow("half-diminished to minor") << "Bø" << "m" << false;
    QTest::newRow("sus4 to major") << "Dsus4" << "maj" << false;
    QTest::newRow("power chord to major") << "E5" << "maj" << false;
    QTest::newRow("augmented to major") << "C+" << "maj" << false;
    QTest::newRow("dim7 to minor") << "Cdim7" << "m" << false;
}

void TestChordSymbol::smallLibraryTakesNearestSimpler()
{
    QFETCH(QString, symbol);
    QFETCH(QString, type);
    QFETCH(bool, exact);
    // Three types, a name the program knows no formula for, and an empty line.
    const ChordMapper mapper({QStringLiteral("maj"), QStringLiteral("Такой нет"), QString(), QStringLiteral("m"),
                              QStringLiteral("7")});
    const auto parsed = parseChordSymbol(symbol);
    QVERIFY(parsed.symbol);
    const auto m = mapper.map(*parsed.symbol);
    QVERIFY(m);
    QCOMPARE(m->typeName, type);
    QCOMPARE(m->exact, exact);
}

void TestChordSymbol::exportedNamesReadBack_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("root"); // letter and sign of a .ply line

    for (int t = 1; t <= 42; ++t) {
        for (const char *root : {"CP", "H#", "B-", "Eb", "F+"}) {
            QTest::addRow("type %d at %s", t, root) << t << QString::fromLatin1(root);
        }
    }
}

// The names the export writes map back to the same type and root.
void TestChordSymbol::exportedNamesReadBack()
{
    QFETCH(int, type);
    QFETCH(QString, root);
    QVERIFY(type <= m_names.size());
    PlyChord c;
    c.letter = root[0].toLatin1();
    c.accidental = *guitar::stepOf(root[1].toLatin1());
    c.type = type;
    const QString name = chordSheetName(c, m_names);
    const auto parsed = parseChordSymbol(name);
    QVERIFY2(parsed.symbol, qPrintable(name + QStringLiteral(": ") + parsed.error));
    const int pitch = (*guitar::semitonesOf(c.letter) + c.accidental + 12) % 12;
    QCOMPARE(parsed.symbol->root, pitch);
    const auto m = ChordMapper(m_names).map(*parsed.symbol);
    QVERIFY(m);
    QVERIFY2(m->exact, qPrintable(name));
    QCOMPARE(m->typeName, m_names[type - 1]);
}

QTEST_GUILESS_MAIN(TestChordSymbol)
#include "tst_chordsymbol.moc"
