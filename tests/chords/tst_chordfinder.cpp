// Finding a chord by its symbol, on the bundled library: library chords as the
// buttons would choose them, slash chords and missing types built by the
// generator, chords no hand holds, and junk.

#include "chordfinder.h"
#include "chordtypes.h"
#include "namelist.h"

#include <QTest>

#include <bit>

using namespace chords;

namespace {

// The finder reports a library chord's type as a 1-based position in this list, so the tests index
// it with type - 1.
QStringList bundledShortNames()
{
    return loadNameList(QStringLiteral(VIRSALON_DATA_DIR "/cnamshrt.crd"));
}

// The tones above the root that a shape sounds.
unsigned soundingTones(const ShapeFrets &frets, int root)
{
    // Bit n is set when some string sounds the tone n semitones above root; the +12 keeps the left
    // side of % from going negative for a pitch below root. A string two semitones above the root
    // sets bit 2 (value 4), one at the root sets bit 0.
    unsigned tones = 0;
    for (int s = 1; s <= 6; ++s) {
        // Index 0 holds string 1; a negative fret marks a muted string and adds no tone.
        const int f = frets[std::size_t(s - 1)];
        if (f >= 0)
            tones |= 1u << ((stringPitch(s, f) - root + 12) % 12);
    }
    return tones;
}

// Scans from string 6 towards string 1, so the first sounding string found is the lowest one and
// gives the bass.
int bassPitch(const ShapeFrets &frets)
{
    for (int s = 6; s >= 1; --s) {
        if (frets[std::size_t(s - 1)] >= 0)
            return stringPitch(s, frets[std::size_t(s - 1)]);
    }
    // Every string muted: -1, which equals no root or bass in the tables.
    return -1;
}

} // namespace

// Each test builds its own ChordFinder over m_names, which initTestCase reads once for the whole
// run.
class TestChordFinder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void libraryChords_data();
    void libraryChords();
    void builtChords_data();
    void builtChords();
    void noPlayableShape();
    void junkGetsTheReadersMessage_data();
    void junkGetsTheReadersMessage();

private:
    // The bundled short chord names, read in initTestCase and shared by every test.
    QStringList m_names;
};

void TestChordFinder::initTestCase()
{
    m_names = bundledShortNames();
    // A list that could not be read comes back short or empty and stops the run here, before any
    // row blames the finder.
    QVERIFY(m_names.size() > 42);
}

void TestChordFinder::libraryChords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button"); // the note button and the accidental's sign
    QTest::addColumn<QString>("type");

    // The button text is the letter, then "#" for accidental 1 or the accidental's number
    // otherwise: Ebmaj7 gives "E-1".
    QTest::newRow("Am7") << "Am7"
                         << "A"
                         << "m7";
    QTest::newRow("F#m7b5") << "F#m7b5"
                            << "F#"
                            << "m7b5";
    QTest::newRow("H7, German root") << "H7"
                                     << "H"
                                     << "7";
    // The program's B is the English B flat and its H the English B, so Bb takes the B button with
    // no accidental and H7 the H button.
    QTest::newRow("Bb13#11, a new type") << "Bb13#11"
                                         << "B"
                                         << "13#11";
    QTest::newRow("Ebmaj7") << "Ebmaj7"
                            << "E-1"
                            << "maj7";
    QTest::newRow("C7#11") << "C7#11"
                           << "C"
                           << "7#11";
    QTest::newRow("Dm(add11)") << "Dm(add11)"
                               << "D"
                               << "m(add11)";
    // Cyrillic letters that look like Latin ones are read as those letters.
    QTest::newRow("Cyrillic С") << QStringLiteral("Сm") << "C"
                                << "m";
    QTest::newRow("Cyrillic А and м") << QStringLiteral("Ам7") << "A"
                                      << "m7";
    // A bass equal to the root is read as no slash at all, giving the plain major type from the
    // library.
    QTest::newRow("slash over the root is no slash") << "G/G"
                                                     << "G"
                                                     << "maj";
}

void TestChordFinder::libraryChords()
{
    QFETCH(QString, text);
    QFETCH(QString, button);
    QFETCH(QString, type);
    const ChordFinder finder(m_names);
    const FoundChord found = finder.find(text);
    // Kinds are compared as ints so that a failure prints their numbers.
    QCOMPARE(int(found.kind), int(FoundChord::Kind::Library));
    QString got(QLatin1Char(found.letter));
    // Rebuilds the button text the way the rows write it, from letter and accidental.
    if (found.accidental == 1)
        got += QLatin1Char('#');
    else if (found.accidental != 0)
        got += QString::number(found.accidental);
    QCOMPARE(got, button);
    QVERIFY(found.type >= 1 && found.type <= m_names.size());
    QCOMPARE(m_names[found.type - 1].trimmed(), type);
    // A library chord comes with no voicings of its own and no message.
    QVERIFY(found.voicings.empty());
    QVERIFY(found.message.isEmpty());
}

void TestChordFinder::builtChords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("root");
    QTest::addColumn<int>("bass"); // −1: the root
    QTest::addColumn<QString>("first");

    // first: a shape that must be among the voicings; an empty one skips that check. root and bass
    // are pitch classes, C = 0.
    QTest::newRow("D/F#") << "D/F#" << 2 << 6 << "200232";
    QTest::newRow("Cadd9/G") << "Cadd9/G" << 0 << 7 << "";
    QTest::newRow("Am/G") << "Am/G" << 9 << 7 << "302210";
    QTest::newRow("H/D#: the German H, bass the third") << "H/D#" << 11 << 3 << "";
    QTest::newRow("a type the library lacks: maj9#11") << "Cmaj9#11" << 0 << -1 << "";
    QTest::newRow("a type the library lacks: 7b5#9") << "A7b5#9" << 9 << -1 << "";
    // Thirteenth with flat ninth and sharp eleventh: six tones, one per string, in the single
    // shape named.
    QTest::newRow("all six tones of 13b9#11") << "C13b9#11" << 0 << -1 << "877676";
}

void TestChordFinder::builtChords()
{
    QFETCH(QString, text);
    QFETCH(int, root);
    QFETCH(int, bass);
    QFETCH(QString, first);
    const ChordFinder finder(m_names);
    const FoundChord found = finder.find(text);
    QCOMPARE(int(found.kind), int(FoundChord::Kind::Generated));
    QCOMPARE(found.caption, QStringLiteral("построено программой"));
    QVERIFY2(found.message.isEmpty(), qPrintable(found.message));
    QCOMPARE(found.root, root);
    QVERIFY(!found.voicings.empty());
    // At most eight voicings, and one variant record per voicing.
    QVERIFY(found.voicings.size() <= 8);
    QCOMPARE(found.variants.size(), found.voicings.size());
    if (!first.isEmpty())
        QVERIFY(std::any_of(found.voicings.begin(), found.voicings.end(),
                            [&](const Voicing &v) { return shapeText(v.frets) == first; }));

    // The symbol is parsed again here to learn which tones every voicing must sound.
    const ChordSymbolResult parsed = parseChordSymbol(text);
    QVERIFY(parsed.symbol);
    const unsigned required = parsed.symbol->shape.required();
    int previousPosition = -1;
    for (std::size_t i = 0; i < found.voicings.size(); ++i) {
        const Voicing &v = found.voicings[i];
        const QString where = shapeText(v.frets);
        QVERIFY2(judgeHand(v.frets, false, true).playable(), qPrintable(where));
        QVERIFY2((soundingTones(v.frets, root) & required) == required, qPrintable(where));
        // The lowest sounding string must give the slash bass, or the root when the row gives -1.
        QCOMPARE(bassPitch(v.frets), bass < 0 ? root : bass);
        // Voicings come ordered by hand position, never moving back towards the nut.
        QVERIFY(v.hand.position >= previousPosition); // along the neck
        previousPosition = v.hand.position;
        // The record shows the same frets with the bass to play marked green:
        // the root, or the bass a slash chord asks for.
        const ChordVariant &cv = found.variants[i];
        // The record holds the same frets; the green string's fret, taken from baseFret, sounds
        // the bass.
        QCOMPARE(variantFrets(cv), v.frets);
        QVERIFY(cv.greenString >= 1 && cv.greenString <= 6);
        QCOMPARE(stringPitch(cv.greenString, cv.baseFret + cv.fret(cv.greenString)), bass < 0 ? root : bass);
    }
}

void TestChordFinder::noPlayableShape()
{
    // Root, third, seventh and four altered tensions: seven tones, six
    // strings. The nearest chord with a tension fewer is shown, with the word.
    const QString text = QStringLiteral("C7(b9,#9,#11,b13)");
    const ChordFinder finder(m_names);
    const FoundChord found = finder.find(text);
    QCOMPARE(int(found.kind), int(FoundChord::Kind::Generated));
    QCOMPARE(found.message, QStringLiteral("Нет удобной аппликатуры"));
    QCOMPARE(found.caption, QStringLiteral("построено программой"));
    QVERIFY(!found.voicings.empty());
    const ChordShape shape = parseChordSymbol(text).symbol->shape;
    const unsigned all = shape.required() | shape.optional();
    // Bits 0, 4 and 10 (1 + 16 + 1024): the tones the comment names, each a count of semitones
    // above C.
    const unsigned core = 0x411u; // root, third, minor seventh
    QVERIFY((shape.required() & core) == core);
    for (const Voicing &v : found.voicings) {
        const QString where = shapeText(v.frets);
        QVERIFY2(judgeHand(v.frets, false, true).playable(), qPrintable(where));
        // Root 0 because the symbol is on C.
        const unsigned sounding = soundingTones(v.frets, 0);
        QVERIFY2((sounding & core) == core, qPrintable(where));
        // No tone outside the symbol's required and optional ones may sound.
        QVERIFY2((sounding & ~all) == 0, qPrintable(where));
        // one tension left out, not more
        QCOMPARE(std::popcount(shape.required() & ~sounding), 1);
    }
    QCOMPARE(found.variants.size(), found.voicings.size());
}

void TestChordFinder::junkGetsTheReadersMessage_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("a word") << "Hello";
    QTest::newRow("empty") << "";
    QTest::newRow("doubled seventh") << "A77";
    QTest::newRow("two qualities") << "C7M7";
    QTest::newRow("no root") << "m7";
}

void TestChordFinder::junkGetsTheReadersMessage()
{
    QFETCH(QString, text);
    const ChordFinder finder(m_names);
    const FoundChord found = finder.find(text);
    // Text the parser refuses is refused by the finder too, with the parser's own error as its
    // message.
    QCOMPARE(int(found.kind), int(FoundChord::Kind::Refused));
    const ChordSymbolResult parsed = parseChordSymbol(text);
    QVERIFY(!parsed.symbol);
    QVERIFY(!found.message.isEmpty());
    QCOMPARE(found.message, parsed.error);
    QVERIFY(found.voicings.empty());
}

QTEST_GUILESS_MAIN(TestChordFinder)
#include "tst_chordfinder.moc"
