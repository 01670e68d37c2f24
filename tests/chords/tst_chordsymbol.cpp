// Chord symbols as sheets write them, mapped to the types of the bundled chord
// library by their tones.

#include "chordproexport.h"
#include "chordsymbol.h"
#include "chordtypes.h"
#include "guitar.h"
#include "namelist.h"

#include <QFile>
#include <QtTest>

namespace {

// Tones as plain degrees within the octave (chordtypes.h), from the root up;
// optional ones in parentheses: "1 3 (5) b7 2".
QString tonesText(const ChordShape &shape)
{
    // Walks the twelve semitones above the root in rising order, so degrees are listed from low to
    // high. A tone set in both masks is written as required, because that test comes first; for C2
    // the bits at 0, 2, 4 and the optional 7 give "1 2 3 (5)".
    QStringList out;
    for (int k = 0; k < 12; ++k) {
        const std::string_view d = plainDegree(k);
        // The string_view need not end in a zero byte, so the QString is built from its pointer
        // and its size.
        const QString name = QString::fromLatin1(d.data(), static_cast<qsizetype>(d.size()));
        if (shape.required() & toneBit(k))
            out.append(name);
        else if (shape.optional() & toneBit(k))
            out.append(QLatin1Char('(') + name + QLatin1Char(')'));
    }
    return out.join(QLatin1Char(' '));
}

// Returns an empty list when the bundled file cannot be opened, and initTestCase then fails on its
// size check.
QStringList bundledShortNames()
{
    // The data directory comes from a build-time macro and is joined to the file name by
    // string-literal concatenation.
    QFile f(QStringLiteral(VIRSALON_DATA_DIR "/cnamshrt.crd"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseNameList(f.readAll());
}

} // namespace

// Slots are declared here and defined below. Each _data function fills the rows that its test of
// the same name runs once per row.
class TestChordSymbol : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mapsToTheLibrary_data();
    void mapsToTheLibrary();
    void readsTheTones_data();
    void readsTheTones();
    void namesNoChord_data();
    void namesNoChord();
    void namingOfB_data();
    void namingOfB();
    void cyrillicLookalikes_data();
    void cyrillicLookalikes();
    void smallLibraryTakesNearestSimpler_data();
    void smallLibraryTakesNearestSimpler();
    void exportedNamesReadBack_data();
    void exportedNamesReadBack();
    void readsMoreSpellings_data();
    void readsMoreSpellings();
    void refusesJunk_data();
    void refusesJunk();
    void fallbackKeepsTheChordOpen_data();
    void fallbackKeepsTheChordOpen();
    void tonesNamedTwiceAreNoExactMatch_data();
    void tonesNamedTwiceAreNoExactMatch();

private:
    // The bundled short names in file order. The type number that the mapper reports is a name's
    // position plus one.
    QStringList m_names;
};

void TestChordSymbol::initTestCase()
{
    m_names = bundledShortNames();
    // Requiring at least 40 names makes a missing or truncated file stop the run here, instead of
    // failing every mapping row one by one.
    QVERIFY2(m_names.size() >= 40, "the bundled name list was not found");
}

// note holds the letter and sign the program writes: P for no sign, # and b for one sharp or flat,
// + and - for two, as the rows for C, F#, Eb, C## and Dbb show. The program's letters are German,
// so an English B becomes H and Bb becomes B.
void TestChordSymbol::mapsToTheLibrary_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("note");  // the program's letter and accidental sign, as in a .ply line
    QTest::addColumn<QString>("type");  // short name of the library type
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("bassDropped");

    // Rows count as exact and keep no bass unless the last two arguments say otherwise.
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
    // Bbb is the letter B with two flats: the program's B, which is already English B flat, with
    // one flat sign left.
    row("B double flat", "Bbb", "Bb", "maj");
    row("B sharp", "B#", "H#", "maj");
    row("F sharp minor", "F#m", "F#", "m");
    row("E flat minor", "Ebm", "Eb", "m");
    // Two sharps give the + sign and two flats the - sign; the letter is never moved to the next
    // note.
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
    // o, the degree sign and dim all name the diminished triad, and after a 7 the same signs give
    // dim7, as in G°7.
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
    // m7b5, m7-5 and ø name one type; the HP note shows the English B read as the program's H.
    row("m7b5", "Bm7b5", "HP", "m7b5");
    row("m7-5", "Bm7-5", "HP", "m7b5");
    row("half-diminished", "Bø", "HP", "m7b5");
    row("half-diminished 7", "Bø7", "HP", "m7b5");
    // A minor triad with a major seventh has its own type, written m(maj7) or mMaj7.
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
    // add2 and add9 name the same pitch class, so both map to add9.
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
    // +7, aug7 and 7+5 all raise the fifth of a dominant seventh and map to the same type as 7#5.
    row("+7", "C+7", "CP", "7#5");
    row("aug7", "Caug7", "CP", "7#5");
    row("7b9", "C7b9", "CP", "7b9");
    row("7(b9)", "C7(b9)", "CP", "7b9");
    row("7#9", "C7#9", "CP", "7#9");
    row("7(#9)", "C7(#9)", "CP", "7#9");
    row("maj7#11", "Cmaj7#11", "CP", "maj7#11");
    row("maj9#11: maj7#11 may leave its ninth out, so not exact", "Cmaj9#11", "CP", "maj7#11", false);
    row("maj7#5", "Cmaj7#5", "CP", "maj7#5");
    row("13b9", "C13b9", "CP", "13b9");
    row("9#11", "C9#11", "CP", "9#11");
    row("9#5", "C9#5", "CP", "9#5");
    row("7#11 is its own type", "C7#11", "CP", "7#11");
    // Slash basses: the chord is kept, the bass reported.
    row("Am/G", "Am/G", "AP", "m", true, true);
    // bassDropped is set when a slash bass differs from the root, because the library types carry
    // no bass; C/C at the end of this group leaves it clear.
    row("C/E", "C/E", "CP", "maj", true, true);
    row("D/F#", "D/F#", "DP", "maj", true, true);
    row("G7/B", "G7/B", "GP", "7", true, true);
    row("Bb/D", "Bb/D", "BP", "maj", true, true);
    // In C6/9/E only the last slash starts the bass, and the first belongs to 6/9.
    row("C6/9/E", "C6/9/E", "CP", "6/9", true, true);
    row("bass on the root is no loss", "C/C", "CP", "maj", true, false);
    // The nearest simpler type.
    row("C7b9#11 sounds as 7b5b9", "C7b9#11", "CP", "7b5b9");
    // Where no type holds the written tones, one that sounds them is still exact: b13 shares a
    // pitch class with #5, just as #11 does with b5 in the row above.
    row("C7#9b13 sounds as 7#5#9", "C7#9b13", "CP", "7#5#9");
    row("C7(b9,#11) sounds as 7b5b9", "C7(b9,#11)", "CP", "7b5b9");
    row("Cm7b9 is its own type", "Cm7b9", "CP", "m7b9");
    row("C13#11 is its own type", "C13#11", "CP", "13#11");
    row("Cmaj11 to Cmaj9", "Cmaj11", "CP", "maj9", false);
    row("Cdim(maj7) is its own type", "Cdim(maj7)", "CP", "dim(maj7)");
    row("Am7b9/G: its type, the bass dropped", "Am7b9/G", "AP", "m7b9", true, true);
    // 6/9 with #11 has no type of its own, so 6/9 is kept and the match is not exact.
    row("C69(#11) keeps the 6/9", "C69(#11)", "CP", "6/9", false);
    row("C7(b5,b9) is 7b5b9", "C7(b5,b9)", "CP", "7b5b9");
    row("Cma9(#11) is no exact maj7#11", "Cma9(#11)", "CP", "maj7#11", false);
    row("Ema11(b9) to maj7: maj9 would add a natural 9", "Ema11(b9)", "EP", "maj7", false);
    // m9#5 has no type of its own; m7#5 drops the ninth but keeps the raised fifth, so it is taken
    // over a plain m7.
    row("Bm+9 (m9#5) to m7#5, the altered fifth kept", "Bm+9", "HP", "m7#5", false);
    // The nearest simpler type found for a seventh without its third is the power chord, so the
    // seventh is lost and the match is not exact.
    row("C7no3 to the power chord", "C7no3", "CP", "5", false);
    row("C13#11 keeps the thirteenth and the #11", "C13#11", "CP", "13#11");
    // Real Book capitals.
    row("CMA7", "CMA7", "CP", "maj7");
    // Real Book capitals read like their lower-case forms: MI and MIN as minor, MA and MAJ as
    // major.
    row("CMAJ7", "CMAJ7", "CP", "maj7");
    row("CMA9", "CMA9", "CP", "maj9");
    row("CMI7", "CMI7", "CP", "m7");
    row("CMI alone", "CMI", "CP", "m");
    row("CMIN7", "CMIN7", "CP", "m7");
    row("C7SUS is 7sus4", "C7SUS", "CP", "7sus4");
    row("ADIM", "ADIM", "AP", "dim");
    row("CAUG", "CAUG", "CP", "aug");
    row("CADD9", "CADD9", "CP", "add9");
    // "2" and "4" chords.
    row("C2 is Cadd9", "C2", "CP", "add9");
    // A bare 2 adds the ninth to the triad, a bare 4 replaces the third, and C(4) in parentheses
    // adds the eleventh instead.
    row("Bb2", "Bb2", "BP", "add9");
    row("C2/E", "C2/E", "CP", "add9", true, true);
    row("Em2 is Em(add9)", "Em2", "EP", "m(add9)");
    row("C4 is Csus4", "C4", "CP", "sus4");
    row("C(4) adds the eleventh", "C(4)", "CP", "add11");
    // omit and no.
    row("C(omit3) is a power chord", "C(omit3)", "CP", "5");
    // omit3 and no3 leave the root and the fifth, which is the power chord. omit5 on a seventh
    // keeps type 7, whose fifth is optional anyway, while the triad has no type without its fifth
    // and maps inexactly.
    row("Cno3", "Cno3", "CP", "5");
    row("C(no 3) with a blank", "C(no 3)", "CP", "5");
    row("C7(no5)", "C7(no5)", "CP", "7");
    row("C7omit5", "C7omit5", "CP", "7");
    row("C(no5): no type without the fifth, the triad", "C(no5)", "CP", "maj", false);
    // Other spellings.
    row("caret alone is maj7", "C^", "CP", "maj7");
    row("caret 7", "C^7", "CP", "maj7");
    row("caret 9", "C^9", "CP", "maj9");
    row("add with a blank", "C(add 9)", "CP", "add9");
    row("dim with a dot", "Cdim.", "CP", "dim");
    // A degree sign after the 7 still reads as the diminished seventh, and so does the masculine
    // ordinal that looks like it.
    row("7 then degree sign is dim7", "C7°", "CP", "dim7");
    row("masculine ordinal 7", "Cº7", "CP", "dim7");
    // A plus before the 9 raises the fifth and gives 9#5; after a 7 the plus raises the ninth and
    // gives 7#9.
    row("F#+9 is the augmented ninth", "F#+9", "F#", "9#5");
    row("C+9 is the augmented ninth", "C+9", "CP", "9#5");
    row("C7+9 is still the sharp ninth", "C7+9", "CP", "7#9");
    // Abb97 reads as A flat, then b9, then 7. In Bbb and Ebbm no number follows the second b, so
    // it stays a flat on the root.
    row("Abb97 is A flat 7 flat 9", "Abb97", "Ab", "7b9");
    row("Bbb is still B double flat", "Bbb", "Bb", "maj");
    row("Ebbm is E double flat minor", "Ebbm", "E-", "m");
    // C74 reads the 4 after the seventh as the suspension.
    row("C74 is C7sus4", "C74", "CP", "7sus4");
}

// Parses with the default naming and compares the note, then maps against the bundled names. The
// reported number must be the name's position plus one.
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
    // The note is rebuilt from the parsed letter and the sign that signOf gives for the
    // accidental, as a .ply line writes it.
    const QString gotNote = QString(QLatin1Char(s.letter)) + QLatin1Char(guitar::signOf(s.accidental));
    QCOMPARE(gotNote, note);

    // A new mapper is built for each row from the same names; its result tests false when nothing
    // can be chosen.
    const ChordMapper mapper(m_names);
    const auto m = mapper.map(s);
    QVERIFY(m);
    QCOMPARE(m->typeName, type);
    QCOMPARE(m->type, m_names.indexOf(type) + 1);
    QCOMPARE(m->exact, exact);
    QCOMPARE(m->bassDropped, bassDropped);
}

// What a symbol is read as, before any library: the root and the tones.
void TestChordSymbol::readsTheTones_data()
{
    // root is a pitch class with C as 0. tones uses the text from tonesText, with optional tones
    // in parentheses.
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("root");
    QTest::addColumn<QString>("tones");

    const auto row = [](const char *name, const char *symbol, int root, const char *tones) {
        QTest::newRow(name) << QString::fromUtf8(symbol) << root << QString::fromLatin1(tones);
    };
    row("plain triad, the fifth may go", "C", 0, "1 3 (5)");
    row("C2 adds the ninth", "C2", 0, "1 2 3 (5)");
    row("C4 suspends the fourth", "C4", 0, "1 4 (5)");
    // For F#+9 the root is 6, the plus raises the fifth to #5, and the 9 brings the minor seventh
    // along with the ninth, written as 2.
    row("F#+9: augmented fifth, minor seventh, ninth", "F#+9", 6, "1 2 3 #5 b7");
    row("Bm+9: the same over a minor third", "Bm+9", 11, "1 2 b3 #5 b7");
    row("C7+9 keeps the fifth and sharpens the ninth", "C7+9", 0, "1 b3 3 (5) b7");
    row("C7° is the diminished seventh", "C7°", 0, "1 b3 b5 6");
    // The b9 of Abb97 appears as b2, one semitone above root 8, and the 7 adds b7.
    row("Abb97: A flat, seventh, flat ninth", "Abb97", 8, "1 b2 3 (5) b7");
    row("Gbb69sus: G flat 6/9 sus", "Gbb69sus", 6, "1 2 4 (5) 6");
    row("C(omit3) keeps the fifth", "C(omit3)", 0, "1 5");
    row("C7(no5)", "C7(no5)", 0, "1 3 b7");
    row("b5 leaves no plain fifth", "C7b5", 0, "1 3 b5 b7");
    // #11 lies six semitones up, written b5 within the octave, and here the plain fifth stays
    // optional beside it.
    row("#11 leaves the plain fifth", "C7#11", 0, "1 3 b5 (5) b7");
    // An eleventh over a major chord requires the fourth and b7 and makes the third optional,
    // along with the ninth and the fifth.
    row("eleventh over major: third and ninth may go", "C11", 0, "1 (2) (3) 4 (5) b7");
    row("a flat ninth takes the ninth's place", "Ema11(b9)", 4, "1 b2 (3) 4 (5) 7");
    // German -is and -es endings sharpen and flatten the note: Fis is 6, Es 3, As 8 and Hes 10. In
    // Esus4 the s starts sus, so the root stays E.
    row("Fis is F sharp", "Fis", 6, "1 3 (5)");
    row("Es7 is E flat 7", "Es7", 3, "1 3 (5) b7");
    row("Esus4 is E sus4, not Es", "Esus4", 4, "1 4 (5)");
    row("Assus4 is A flat sus4", "Assus4", 8, "1 4 (5)");
    row("Cism", "Cism", 1, "1 b3 (5)");
    row("Hes is B flat", "Hes", 10, "1 3 (5)");
    // The flat sixth lies on #5, eight semitones up. Over a plain triad it makes the fifth
    // required, so the chord is not read as augmented; over a seventh the fifth stays optional.
    row("a flat sixth over a triad needs the fifth", "Cm(b6)", 0, "1 b3 5 #5");
    row("a flat thirteenth over a seventh does not", "C7b13", 0, "1 3 (5) #5 b7");
    row("sus2sus4: the second added to a sus4", "Csus2sus4", 0, "1 2 4 (5)");
    row("add3 puts the third into a sus4", "Csus4(add3)", 0, "1 3 4 (5)");
    row("sus7 is a seventh over a sus4", "Csus7", 0, "1 4 (5) b7");
    row("(omit3,5) leaves the root", "C(omit3,5)", 0, "1");
    row("(+4) suspends the fourth", "C(+4)", 0, "1 4 (5)");
}

// Only the parser is checked here, for the root pitch class and the tone masks; no mapping takes
// place.
void TestChordSymbol::readsTheTones()
{
    QFETCH(QString, symbol);
    QFETCH(int, root);
    QFETCH(QString, tones);
    const ChordSymbolResult parsed = parseChordSymbol(symbol);
    QVERIFY2(parsed.symbol, qPrintable(parsed.error));
    QCOMPARE(parsed.symbol->root, root);
    QCOMPARE(tonesText(parsed.symbol->shape), tones);
}

// Each text must fail to parse and come with an error message.
void TestChordSymbol::namesNoChord_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("a word") << QStringLiteral("Hello");
    // Roots are read in upper case only, so am fails.
    QTest::newRow("lower-case root") << QStringLiteral("am");
    QTest::newRow("no root") << QStringLiteral("m7");
    QTest::newRow("unknown suffix") << QStringLiteral("Cfoo");
    QTest::newRow("parenthesis left open") << QStringLiteral("C7(b9");
    QTest::newRow("closing parenthesis alone") << QStringLiteral("C7)");
    QTest::newRow("bass no note") << QStringLiteral("C/Q");
    // The part after a slash must be a bare note, so a suffix there fails.
    QTest::newRow("bass with a suffix") << QStringLiteral("C/Em");
    // A sharp thirteenth is refused, while the flat thirteenth of C7b13 is read.
    QTest::newRow("sharp thirteen") << QStringLiteral("C7#13");
    QTest::newRow("two qualities") << QStringLiteral("Cmdim");
    QTest::newRow("power chord with a seventh") << QStringLiteral("C57");
    QTest::newRow("sus3") << QStringLiteral("Csus3");
    QTest::newRow("three sharps") << QStringLiteral("C###");
    QTest::newRow("cyrillic") << QStringLiteral("Ля");
    // Junk that chord sheets have and that names no chord.
    QTest::newRow("empty parts in parentheses") << QStringLiteral("A(,,)");
    QTest::newRow("empty parentheses") << QStringLiteral("C()");
    QTest::newRow("comma before the closing parenthesis") << QStringLiteral("C7(b9,)");
    QTest::newRow("comma after the opening parenthesis") << QStringLiteral("C7(,b9)");
    // A quality or number named twice fails; refusesJunk holds more cases like these.
    QTest::newRow("minor twice") << QStringLiteral("Amm");
    QTest::newRow("seventh twice") << QStringLiteral("A77");
    QTest::newRow("minor and major seventh") << QStringLiteral("C7M7");
    QTest::newRow("maj7 twice") << QStringLiteral("Cmaj7maj7");
    QTest::newRow("sixth twice") << QStringLiteral("C66");
    QTest::newRow("ninth twice") << QStringLiteral("C99");
    QTest::newRow("flat nine twice") << QStringLiteral("C7b9b9");
    QTest::newRow("minor four") << QStringLiteral("Cm4");
    // Omitting a tone the chord lacks fails, and C5 already has no third.
    QTest::newRow("omit what is not there") << QStringLiteral("C5(no3)");
    QTest::newRow("omit a seventh") << QStringLiteral("C7(omit7)");
    QTest::newRow("plus nine on an augmented chord") << QStringLiteral("Caug+9");
    // In the default naming a B takes no -is ending, while Fis and Cis do.
    QTest::newRow("German B takes no is") << QStringLiteral("Bis");
}

// isNoChord is checked too, so none of these texts passes as a no-chord mark either.
void TestChordSymbol::namesNoChord()
{
    QFETCH(QString, text);
    const ChordSymbolResult parsed = parseChordSymbol(text);
    QVERIFY2(!parsed.symbol, qPrintable(QStringLiteral("read as a chord: ") + text));
    QVERIFY(!parsed.error.isEmpty());
    QVERIFY(!isNoChord(text));
}

// The two namings differ in the plain B alone; "H" and German names say a
// sheet is German.
void TestChordSymbol::namingOfB_data()
{
    // English B is the program's H and German B is its B, and each sign moves the note from there,
    // so German B# is a plain H. The bass is a pitch class, so G/B gives 11 in English and 10 in
    // German.
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("german");
    QTest::addColumn<QString>("note"); // the program's letter and sign
    QTest::addColumn<int>("bass");     // pitch class, −1 for none
    QTest::addColumn<bool>("germanSpelling");

    const auto row = [](const char *symbol, bool german, const char *note, int bass, bool spelling) {
        // The row name is built from the symbol and the naming, which keeps the paired rows of one
        // symbol apart.
        QTest::addRow("%s %s", symbol, german ? "German" : "English")
            << QString::fromUtf8(symbol) << german << QString::fromLatin1(note) << bass << spelling;
    };
    row("B", false, "HP", -1, false);
    row("B", true, "BP", -1, false);
    row("Bb", false, "BP", -1, false);
    row("Bb", true, "BP", -1, false);
    row("Bbb", true, "Bb", -1, false);
    row("B#", false, "H#", -1, false);
    row("B#", true, "HP", -1, false);
    row("B##", true, "H#", -1, false);
    row("Bm7", true, "BP", -1, false);
    // germanSpelling is set where the text itself uses H or an -is or -es ending, in either
    // naming. A B with or without flats sets it in neither naming.
    row("H7", false, "HP", -1, true);
    row("H7", true, "HP", -1, true);
    row("Hb", true, "BP", -1, true);
    row("G/B", false, "GP", 11, false);
    row("G/B", true, "GP", 10, false);
    row("G/H", false, "GP", 11, true);
    row("E/Gis", false, "EP", 8, true);
    row("Fis", false, "F#", -1, true);
    // Fisis and Ases carry two endings, which give the double-sharp and double-flat signs.
    row("Fisis", false, "F+", -1, true);
    row("Des", false, "Db", -1, true);
    row("As", false, "Ab", -1, true);
    row("Ases", false, "A-", -1, true);
    row("Eses7", false, "E-", -1, true);
}

// Reads the symbol in the given naming and checks the letter and sign, a root equal to what
// pitchClassOf gives for the letter plus the accidental, the bass and the spelling. It then
// requires an English reading, moved by inNaming, to agree on root, letter and bass.
void TestChordSymbol::namingOfB()
{
    QFETCH(QString, symbol);
    QFETCH(bool, german);
    QFETCH(QString, note);
    QFETCH(int, bass);
    QFETCH(bool, germanSpelling);
    const ChordSymbolResult parsed = parseChordSymbol(symbol, german ? NoteNaming::German : NoteNaming::English);
    QVERIFY2(parsed.symbol, qPrintable(parsed.error));
    const ChordSymbol &s = *parsed.symbol;
    QCOMPARE(QString(QLatin1Char(s.letter)) + QLatin1Char(guitar::signOf(s.accidental)), note);
    QCOMPARE(s.root, guitar::pitchClassOf(*guitar::semitonesOf(s.letter) + s.accidental));
    QCOMPARE(s.bass.value_or(-1), bass);
    QCOMPARE(s.germanSpelling, germanSpelling);
    // Read in English and moved to the naming, the same.
    const ChordSymbol moved = inNaming(*parseChordSymbol(symbol).symbol, german ? NoteNaming::German : NoteNaming::English);
    QCOMPARE(moved.root, s.root);
    QCOMPARE(moved.letter, s.letter);
    QCOMPARE(moved.bass, s.bass);
}

// Letters typed on a Russian keyboard that look like chord letters.
void TestChordSymbol::cyrillicLookalikes_data()
{
    // latin is the text with each Cyrillic lookalike swapped for its Latin letter, and lookalikes
    // says whether any swap took place.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("latin");
    QTest::addColumn<bool>("lookalikes");
    // Only letters that have a Latin twin are swapped; a Latin letter already in the text, such as
    // the m of Нm7, stays as it is.
    QTest::newRow("С is C") << QStringLiteral("С") << QStringLiteral("C") << true;
    QTest::newRow("Ам with a Cyrillic м") << QStringLiteral("Ам") << QStringLiteral("Am") << true;
    QTest::newRow("Е7") << QStringLiteral("Е7") << QStringLiteral("E7") << true;
    QTest::newRow("Нm7 with a Latin m") << QStringLiteral("Нm7") << QStringLiteral("Hm7") << true;
    QTest::newRow("В/Е") << QStringLiteral("В/Е") << QStringLiteral("B/E") << true;
    QTest::newRow("Latin text stays") << QStringLiteral("Am7") << QStringLiteral("Am7") << false;
    // л and я have no Latin twin, so the text comes back unchanged and the flag stays false.
    QTest::newRow("Ля has no twin for л or я") << QStringLiteral("Ля") << QStringLiteral("Ля") << false;
}

void TestChordSymbol::cyrillicLookalikes()
{
    QFETCH(QString, typed);
    QFETCH(QString, latin);
    QFETCH(bool, lookalikes);
    QCOMPARE(latinLookalikes(typed), latin);
    QCOMPARE(hasCyrillicLookalikes(typed), lookalikes);
    // The strict reader takes none of them.
    QCOMPARE(parseChordSymbol(typed).symbol.has_value(), !lookalikes && parseChordSymbol(latin).symbol.has_value());
}

// The mapper gets five lines, of which only maj, m and 7 name types. triad marks the fallback to a
// plain triad.
void TestChordSymbol::smallLibraryTakesNearestSimpler_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("triad"); // nothing nearer without a tone added

    QTest::newRow("exact") << "Am" << "m" << true << false;
    // Am7 has no type in this library, so the mapper drops the seventh and takes m. That counts as
    // inexact, but not as the triad fallback.
    QTest::newRow("m7 keeps minor") << "Am7" << "m" << false << false;
    QTest::newRow("9 keeps the seventh") << "C9" << "7" << false << false;
    QTest::newRow("13 down to 7") << "C13" << "7" << false << false;
    QTest::newRow("maj7 to the triad") << "Cmaj7" << "maj" << false << false;
    QTest::newRow("half-diminished to minor") << "Bø" << "m" << false << true;
    QTest::newRow("sus4 to major") << "Dsus4" << "maj" << false << true;
    QTest::newRow("power chord to major") << "E5" << "maj" << false << true;
    QTest::newRow("augmented to major") << "C+" << "maj" << false << true;
    QTest::newRow("dim7 to minor") << "Cdim7" << "m" << false << true;
    // 7 would add the third that C7sus4 lacks, so it is not taken; this library has no type
    // without a third, so the maj triad fallback remains.
    QTest::newRow("7sus4 not to 7, which adds the third") << "C7sus4" << "maj" << false << true;
}

void TestChordSymbol::smallLibraryTakesNearestSimpler()
{
    QFETCH(QString, symbol);
    QFETCH(QString, type);
    QFETCH(bool, exact);
    QFETCH(bool, triad);
    // Three types, a name the program knows no formula for, and an empty line.
    const ChordMapper mapper({QStringLiteral("maj"), QStringLiteral("Такой нет"), QString(), QStringLiteral("m"),
                              QStringLiteral("7")});
    const auto parsed = parseChordSymbol(symbol);
    QVERIFY(parsed.symbol);
    const auto m = mapper.map(*parsed.symbol);
    QVERIFY(m);
    QCOMPARE(m->typeName, type);
    QCOMPARE(m->exact, exact);
    QCOMPARE(m->triad, triad);
}

// Data functions run after initTestCase, so m_names is already filled when these rows are made:
// nine roots for every type.
void TestChordSymbol::exportedNamesReadBack_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("root"); // letter and sign of a .ply line

    // Every type of the list, the new ones after the 42 included.
    for (int t = 1; t <= m_names.size(); ++t) {
        // The roots cover every sign the program writes (P, #, b, + and -) on several letters, H
        // and B among them.
        for (const char *root : {"CP", "H#", "B-", "Bb", "Eb", "F+", "A-", "D-", "H-"}) {
            QTest::addRow("type %d at %s", t, root) << t << QString::fromLatin1(root);
        }
    }
}

// The names the export writes map back to the same type and root.
void TestChordSymbol::exportedNamesReadBack()
{
    // Builds a .ply chord from a letter, an accidental and a type number, and lets the export name
    // it. The name must parse back to the same pitch class and map exactly to the type name at
    // position type − 1.
    QFETCH(int, type);
    QFETCH(QString, root);
    QVERIFY(type <= m_names.size());
    PlyChord c;
    c.letter = root[0].toLatin1();
    // stepOf turns the sign character into the accidental, the reverse of signOf.
    c.accidental = *guitar::stepOf(root[1].toLatin1());
    c.type = type;
    const QString name = chordSheetName(c, m_names);
    const auto parsed = parseChordSymbol(name);
    QVERIFY2(parsed.symbol, qPrintable(name + QStringLiteral(": ") + parsed.error));
    const int pitch = guitar::pitchClassOf(*guitar::semitonesOf(c.letter) + c.accidental);
    QCOMPARE(parsed.symbol->root, pitch);
    const auto m = ChordMapper(m_names).map(*parsed.symbol);
    QVERIFY(m);
    QVERIFY2(m->exact, qPrintable(name));
    QCOMPARE(m->typeName, m_names[type - 1]);
}

// Spellings of chords that sheets and other chord programs use: the root, the
// library type and the bass they read as.
void TestChordSymbol::readsMoreSpellings_data()
{
    // bass is a pitch class, or −1 for none. Rows count as exact unless the last argument says
    // otherwise.
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("note"); // the program's letter and sign
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("bass");     // pitch class, −1 for none
    QTest::addColumn<bool>("exact");

    const auto row = [](const char *name, const char *symbol, const char *note, const char *type, int bass = -1,
                        bool exact = true) {
        QTest::newRow(name) << QString::fromUtf8(symbol) << QString::fromLatin1(note) << QString::fromLatin1(type)
                            << bass << exact;
    };
    // "sus" before the number: the seventh, ninth or thirteenth over a sus4.
    row("sus7", "Csus7", "CP", "7sus4");
    row("sus9", "Gsus9", "GP", "9sus4");
    row("sus13", "Asus13", "AP", "13sus4");
    row("sus7 over a bass", "Dsus7/F#", "DP", "7sus4", 6);
    // The third added to a sus4.
    row("sus4 add3", "Csus4(add3)", "CP", "add11");
    // A sus4 with the third added back holds 1 3 4 (5), the tones of add11.
    row("sus add3", "Csusadd3", "CP", "add11");
    row("sus add3 in parentheses", "Dsus(add3)", "DP", "add11");
    // Qualities as whole words, in any case.
    row("major", "Cmajor", "CP", "maj");
    row("Major7", "FMajor7", "FP", "maj7");
    row("minor", "Aminor", "AP", "m");
    row("minor7", "Aminor7", "AP", "m7");
    row("MINOR", "GMINOR", "GP", "m");
    row("DIMINISHED", "BDIMINISHED", "HP", "dim");
    row("Diminished", "EDiminished", "EP", "dim");
    row("AUGMENTED", "CAUGMENTED", "CP", "aug");
    row("augmented", "Caugmented", "CP", "aug");
    // "ma" alone is the major triad.
    row("bare ma", "Cma", "CP", "maj");
    row("bare MA", "CMA", "CP", "maj");
    row("bare Ma over a bass", "CMa/E", "CP", "maj", 4);
    // Words of two letters and more in any case mix; M and m stay apart.
    row("Ma9", "CMa9", "CP", "maj9");
    // Mixed case is read in words of two letters or more, but a lone M stays major and a lone m
    // stays minor.
    row("mAj7", "CmAj7", "CP", "maj7");
    row("Mi7", "CMi7", "CP", "m7");
    row("mI", "CmI", "CP", "m");
    row("MiN7", "CMiN7", "CP", "m7");
    row("SuS4", "CSuS4", "CP", "sus4");
    row("sUs2", "CsUs2", "CP", "sus2");
    row("DiM7", "CDiM7", "CP", "dim7");
    row("dIm", "CdIm", "CP", "dim");
    row("AuG", "CAuG", "CP", "aug");
    row("m then Add9 is no ma", "CmAdd9", "CP", "m(add9)");
    row("M7 is the major seventh", "CM7", "CP", "maj7");
    row("m7 is the minor seventh", "Cm7", "CP", "m7");
    // 9/6 for 6/9.
    row("9/6", "C9/6", "CP", "6/9");
    row("m9/6", "Cm9/6", "CP", "m6/9");
    row("9/6 over a bass", "C9/6/E", "CP", "6/9", 4);
    // h: half-diminished.
    row("h", "Ch", "CP", "m7b5");
    // h reads as half-diminished, with or without the 7.
    row("h7", "Ch7", "CP", "m7b5");
    row("h7 on F#", "F#h7", "F#", "m7b5");
    // omit and no in parentheses, with commas.
    row("(no3)", "C(no3)", "CP", "5");
    // Dropping both the third and the fifth leaves the root alone. No type holds that, so the
    // power chord is taken as the nearest and the match is not exact.
    row("(omit3,5) to the power chord", "C(omit3,5)", "CP", "5", -1, false);
    row("(omit 3, 5) with blanks", "C(omit 3, 5)", "CP", "5", -1, false);
    row("(no5,3)", "C(no5,3)", "CP", "5", -1, false);
    row("7(omit3,5) to the power chord", "C7(omit3,5)", "CP", "5", -1, false);
    // b6: the added flat sixth.
    row("m(b6)", "Cm(b6)", "CP", "m(b6)");
    row("mb6", "Cmb6", "CP", "m(b6)");
    row("m(♭6)", "Am(♭6)", "AP", "m(b6)");
    row("m(b13) sounds the same", "Cm(b13)", "CP", "m(b6)");
    // Over a major triad the flat sixth would sound as an augmented fifth. With the fifth then
    // required, no type fits, and the chord maps inexactly to maj.
    row("(b6) over major is no augmented triad", "C(b6)", "CP", "maj", -1, false);
    row("7b13 keeps its fifth optional", "C7b13", "CP", "7b13");
    // Alterations in parentheses after another alteration.
    row("7(b9#11)", "C7(b9#11)", "CP", "7b5b9");
    row("7b9(#11)", "C7b9(#11)", "CP", "7b5b9");
    row("7#9(b13)", "C7#9(b13)", "CP", "7#5#9");
    row("7b5(b9)", "C7b5(b9)", "CP", "7b5b9");
    // b5 and #11 are one pitch class, so the second names a tone that is already there, and the
    // match cannot be exact.
    row("7(b5#11): one tone named twice", "C7(b5#11)", "CP", "7b5", -1, false);
    // Both suspensions.
    row("sus2sus4", "Csus2sus4", "CP", "sus2sus4");
    row("sus4sus2", "Csus4sus2", "CP", "sus2sus4");
    row("sus4(add2)", "Dsus4(add2)", "DP", "sus2sus4");
    row("sus2sus4 over a bass", "Csus2sus4/G", "CP", "sus2sus4", 7);
    // An M after the 7: the seventh is major.
    row("7M", "C7M", "CP", "maj7");
    // An M right after the 7 makes that seventh major, and in m7M it sits over a minor triad.
    row("m7M", "Am7M", "AP", "m(maj7)");
    row("7M9 stays a major ninth", "C7M9", "CP", "maj9");
    // +4: the fourth in place of the third.
    row("(+4)", "C(+4)", "CP", "sus4");
    row("7(+4)", "C7(+4)", "CP", "7sus4");
}

// Parses with the default naming, checks the note and the bass, then maps with the bundled names.
void TestChordSymbol::readsMoreSpellings()
{
    QFETCH(QString, symbol);
    QFETCH(QString, note);
    QFETCH(QString, type);
    QFETCH(int, bass);
    QFETCH(bool, exact);
    const ChordSymbolResult parsed = parseChordSymbol(symbol);
    QVERIFY2(parsed.symbol, qPrintable(parsed.error));
    const ChordSymbol &s = *parsed.symbol;
    QCOMPARE(QString(QLatin1Char(s.letter)) + QLatin1Char(guitar::signOf(s.accidental)), note);
    QCOMPARE(s.bass.value_or(-1), bass);
    const auto m = ChordMapper(m_names).map(s);
    QVERIFY(m);
    QCOMPARE(m->typeName, type);
    QCOMPARE(m->exact, exact);
}

// Symbols that say a thing twice, or put a number where a bass belongs.
void TestChordSymbol::refusesJunk_data()
{
    // Each text names a part twice or puts a number where a bass belongs, and must fail with an
    // error. Unlike in namesNoChord, isNoChord is not checked here.
    QTest::addColumn<QString>("text");
    const auto row = [](const char *name, const char *text) { QTest::newRow(name) << QString::fromUtf8(text); };
    row("minor twice before a seventh", "Cmm7");
    row("maj7 twice", "Cmaj7maj7");
    row("sus twice", "Csussus4");
    row("sus2 twice", "Csus2sus2");
    row("dim twice", "Cdimdim");
    row("aug twice", "Caugaug");
    row("maj then M", "CmajM7");
    row("maj twice", "Cmajmaj7");
    row("M twice", "CMM7");
    row("maj7 then M", "Cmaj7M");
    row("major then minor", "Cmajmin");
    row("M then dim", "CMdim");
    row("minor then a plain MA", "CminMA");
    row("a plain M after the ninth", "C9M");
    row("a plain ma after the sixth", "C6ma");
    row("ma6 after the 7 is no major seventh", "C7ma6");
    row("major seventh then half-diminished", "CΔh");
    row("half-diminished then a major seventh", "Cø^");
    row("7M then a minor", "C7Mm");
    row("major word then m", "Cmajorm7");
    row("add9 twice", "Cadd9add9");
    row("2 twice", "C22");
    row("2 then add9", "C2add9");
    row("(9) twice", "C(9)(9)");
    row("6/9 then add9", "C6/9(add9)");
    row("plus then #5", "C+#5");
    row("aug then (#5)", "Caug(#5)");
    row("h twice", "Chh");
    row("b6 twice", "Cm(b6,b6)");
    // add3 is refused where a third is already present; after a sus4 it is accepted, as
    // readsMoreSpellings shows.
    row("add3 to a chord with its third", "Cadd3");
    row("add3 to a minor chord", "Cmadd3");
    row("omit3 twice in one list", "C(omit3,3)");
    // Only 6/9 and 9/6 may put a number after a slash; a bass has to be a note.
    row("number after a slash", "C/9");
    row("seventh over a number", "C7/9");
    row("minor over a number", "Cm/7");
    row("eleven after a slash", "C/11");
    row("6 over a number", "C6/5");
    row("9/6 twice", "C9/6/9");
}

void TestChordSymbol::refusesJunk()
{
    QFETCH(QString, text);
    const ChordSymbolResult parsed = parseChordSymbol(text);
    QVERIFY2(!parsed.symbol, qPrintable(QStringLiteral("read as a chord: ") + text));
    QVERIFY(!parsed.error.isEmpty());
}

// Where no type holds a chord's tones and nothing simpler of them is there,
// a chord without a third stays without one: a sus4, a sus2 or a power
// chord, never a triad with a third put in.
void TestChordSymbol::fallbackKeepsTheChordOpen_data()
{
    // An empty library column stands for the bundled list. triad is true only where the library
    // has no type without a third, or where the chord itself has a third.
    QTest::addColumn<QStringList>("library"); // empty: the bundled list
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("triad"); // the old fallback: a plain triad

    const QStringList bundled;
    // noPower has sus2 but no power chord, withPower has the power chord but no sus type, and
    // thirdsOnly has neither.
    const QStringList noPower{QStringLiteral("maj"), QStringLiteral("m"), QStringLiteral("7"), QStringLiteral("sus2")};
    const QStringList withPower{QStringLiteral("maj"), QStringLiteral("m"), QStringLiteral("7"), QStringLiteral("5")};
    const QStringList thirdsOnly{QStringLiteral("maj"), QStringLiteral("m"), QStringLiteral("7")};
    QTest::newRow("sus4 without its fifth stays sus4") << bundled << "Csus4(no5)" << "sus4" << false;
    QTest::newRow("sus2 without its fifth stays sus2") << bundled << "Csus2(no5)" << "sus2" << false;
    QTest::newRow("sus4 with a flat fifth stays sus4") << bundled << "Csus4(b5)" << "sus4" << false;
    QTest::newRow("(+4) without its fifth stays sus4") << bundled << "C(+4)(no5)" << "sus4" << false;
    QTest::newRow("omit3 and omit5 to the power chord") << bundled << "C(omit3,5)" << "5" << false;
    QTest::newRow("7 without third and fifth to the power chord") << bundled << "C7(no3,5)" << "5" << false;
    // Without a sus4 type, Dsus4 goes to the power chord rather than to maj, which would add a
    // third.
    QTest::newRow("sus4 to the power chord in a library without sus4") << withPower << "Dsus4" << "5" << false;
    QTest::newRow("7sus4 to the power chord, not to 7") << withPower << "C7sus4" << "5" << false;
    QTest::newRow("omit3 to the power chord in a small library") << withPower << "C7(omit3)" << "5" << false;
    // With no power chord, a sus4 or a chord without its third goes to sus2, the only type here
    // without a third.
    QTest::newRow("no power chord: sus4 to the nearest open type") << noPower << "Csus4" << "sus2" << false;
    QTest::newRow("no power chord: omit3 to the nearest open type") << noPower << "C(no3)" << "sus2" << false;
    QTest::newRow("no open type at all: the triad, as before") << thirdsOnly << "Csus4" << "maj" << true;
    // Cmajsus4 parses as a sus4 and takes the same open fallback.
    QTest::newRow("maj then sus4 reads as before, and stays open") << withPower << "Cmajsus4" << "5" << false;
    // Cdim7 requires a minor third, so the triad fallback still applies and m is taken.
    QTest::newRow("a chord with a third keeps the triad fallback") << withPower << "Cdim7" << "m" << true;
}

// Maps with the row's library, then checks the type, that the match is inexact and the triad flag.
// When the symbol requires no third and the triad fallback was not taken, the chosen type's tones
// must hold neither third.
void TestChordSymbol::fallbackKeepsTheChordOpen()
{
    QFETCH(QStringList, library);
    QFETCH(QString, symbol);
    QFETCH(QString, type);
    QFETCH(bool, triad);
    // An empty library column selects the bundled names loaded in initTestCase.
    const ChordMapper mapper(library.isEmpty() ? m_names : library);
    const auto parsed = parseChordSymbol(symbol);
    QVERIFY2(parsed.symbol, qPrintable(parsed.error));
    const auto m = mapper.map(*parsed.symbol);
    QVERIFY(m);
    QCOMPARE(m->typeName, type);
    QVERIFY(!m->exact);
    QCOMPARE(m->triad, triad);
    // Whatever was taken, no third came in that the symbol lacks.
    const ChordType *taken = findChordType(m->typeName);
    // The chosen name must be known to findChordType, so that its tones can be read.
    QVERIFY(taken);
    // Bits 3 and 4 are the minor and major third, three and four semitones above the root.
    const ToneMask thirds = static_cast<ToneMask>(toneBit(3) | toneBit(4));
    if (!triad && (parsed.symbol->shape.required() & thirds) == 0)
        QCOMPARE(static_cast<ToneMask>(taken->toneBits(true) & thirds), ToneMask{0});
}

// Two degrees of one symbol on one pitch class ("Bbm(+9)": the sharp ninth
// is the minor third): a type holds the sound, but not what was written, so
// the mapping is no exact one and the import reports it.
void TestChordSymbol::tonesNamedTwiceAreNoExactMatch_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("exact");
    // +9 lies three semitones above the root's octave, the same pitch class as the b3 of Bbm, so
    // the m type holds the sound but not both degrees.
    QTest::newRow("sharp ninth over a minor third") << "Bbm(+9)" << "m" << false;
    QTest::newRow("sharp ninth over a minor seventh chord") << "Cm7(#9)" << "m7" << false;
    // b5 and #11 both land six semitones up.
    QTest::newRow("flat five and sharp eleven") << "C7(b5#11)" << "7b5" << false;
    QTest::newRow("flat five over a diminished triad") << "Cdim(b5)" << "dim" << false;
    // #9 lies at 3 semitones and the major third at 4, so the degrees stay apart and the match
    // stays exact.
    QTest::newRow("sharp ninth over a major third stays exact") << "C7(#9)" << "7#9" << true;
    QTest::newRow("sharp eleven without a flat five stays exact") << "C7(#11)" << "7#11" << true;
}

// Maps against the bundled list, as mapsToTheLibrary does, and checks only the type name and the
// exact flag.
void TestChordSymbol::tonesNamedTwiceAreNoExactMatch()
{
    QFETCH(QString, symbol);
    QFETCH(QString, type);
    QFETCH(bool, exact);
    const auto parsed = parseChordSymbol(symbol);
    QVERIFY2(parsed.symbol, qPrintable(parsed.error));
    const auto m = ChordMapper(m_names).map(*parsed.symbol);
    QVERIFY(m);
    QCOMPARE(m->typeName, type);
    QCOMPARE(m->exact, exact);
}

// Runs the slots under a QCoreApplication in declaration order, with initTestCase first.
QTEST_GUILESS_MAIN(TestChordSymbol)
#include "tst_chordsymbol.moc"
