// The chord library the program ships: data/chords.txt and the three files the
// build makes from it.

#include "chordlibrary.h"
#include "chordsource.h"
#include "chordnamer.h"
#include "chordtypes.h"
#include "voicinggenerator.h"
#include "roots.h"
#include "verify.h"
#include "variantset.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <set>

namespace {

// A missing file stops the whole test run through qFatal, not just one test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

const QString kSource = QStringLiteral(VIRSALON_SOURCE_DIR "/data/chords.txt");

// Note names spelled by hand for the tests, flats where the chord spells them.
const char *const kNotes[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

// Turns a spelled note into a pitch class from 0 to 11, with C as 0; the sharps D#, F# and G# give
// the same numbers as Eb, Gb and Ab, and any other name stops the run.
int noteNumber(const QString &name)
{
    for (int i = 0; i < 12; ++i) {
        if (name == QLatin1StringView(kNotes[i]))
            return i;
    }
    // the enharmonic spellings a chord may need
    if (name == QLatin1String("D#"))
        return 3;
    if (name == QLatin1String("F#"))
        return 6;
    if (name == QLatin1String("G#"))
        return 8;
    qFatal("unknown note %s", qPrintable(name));
}

} // namespace

class TestCrdToolData : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void passesEveryCheck();
    void chordTypes_data();
    void chordTypes();
    void formulasSpelledByHand_data();
    void formulasSpelledByHand();
    void voicingsSpelledByHand_data();
    void voicingsSpelledByHand();
    void everyRootSoundsTheSameChord();
    void slotsWalkUpTheNeck();
    void steppingReachesEveryVariant();
    void sourceIsInCanonicalForm();
    void builtFilesMatchTheSource();

private:
    ChordLibrary m_library;
    const ChordEntry *chord(const QString &symbol) const;
};

// Parses the shipped source once for all tests, then counts as voicings the variants whose present
// field is nonzero and logs the totals.
void TestCrdToolData::initTestCase()
{
    m_library = parseChordSource(readAll(kSource));
    int voicings = 0;
    for (const ChordEntry &c : m_library.chords) {
        for (const ChordVariant &v : c.variants)
            voicings += v.present != 0 ? 1 : 0;
    }
    qInfo("%d chord types, %d voicings", int(m_library.chords.size()), voicings);
}

// Linear search by short name; returns the first match, or nullptr when no chord has that symbol.
const ChordEntry *TestCrdToolData::chord(const QString &symbol) const
{
    for (const ChordEntry &c : m_library.chords) {
        if (c.shortName == symbol)
            return &c;
    }
    return nullptr;
}

// Prints each fault with its source line before the count comparison, so a failure shows every
// fault, not just the number.
void TestCrdToolData::passesEveryCheck()
{
    const std::vector<Fault> faults = verifyLibrary(m_library);
    for (const Fault &f : faults)
        qWarning("line %d: %s", f.line, qPrintable(describe(f, m_library)));
    QCOMPARE(faults.size(), std::size_t(0));
}

void TestCrdToolData::chordTypes_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("symbol");

    // Every type whose tones the program knows, in the order of its table:
    // the library's chord k is the table's type k, so the numbers that
    // sequence files use (01 maj .. 42 13sus4, then 43 7#11 ..) stay put.
    int k = 0;
    // k counts from 1, so row names read like "01 maj" and the number is the chord's 1-based place
    // in the library.
    for (const ChordType &type : ::chordTypes()) {
        ++k;
        const QString symbol = QString::fromLatin1(type.symbol.data(), qsizetype(type.symbol.size()));
        QTest::addRow("%02d %s", k, qPrintable(symbol)) << k << symbol;
    }
}

void TestCrdToolData::chordTypes()
{
    QFETCH(int, number);
    QFETCH(QString, symbol);
    // Checks the number is in range before it is used as the 0-based index number - 1.
    QVERIFY(std::size_t(number) <= m_library.chords.size());
    const ChordEntry &c = m_library.chords[std::size_t(number - 1)];
    QCOMPARE(c.shortName, symbol);
    QVERIFY(!c.longName.isEmpty());
    // At least six voicings, each sounding every tone the type requires and
    // playable by the hand's rules as a shape moved along the neck; and the
    // chord namer knows each by its type.
    const ChordType *type = findChordType(symbol);
    QVERIFY(type);
    QStringList shortNames;
    QStringList longNames;
    // The namer gets every library name in library order, so a type number it reports is a library
    // position.
    for (const ChordEntry &e : m_library.chords) {
        shortNames.append(e.shortName);
        longNames.append(e.longName);
    }
    const chords::ChordNamer namer(shortNames, longNames);
    int present = 0;
    for (std::size_t i = 0; i < c.variants.size(); ++i) {
        const ChordVariant &v = c.variants[i];
        if (v.present == 0)
            continue;
        ++present;
        // Frets below zero are strings that do not sound.
        const chords::ShapeFrets frets = chords::variantFrets(v);
        const QString where = QStringLiteral("slot %1: %2").arg(i + 1).arg(chords::shapeText(frets));
        // One bit per sounding pitch class; for example x 3 2 0 1 0 sounds C, E and G, giving bits
        // 0, 4 and 7.
        unsigned sounding = 0;
        for (int s = 1; s <= 6; ++s) {
            if (frets[std::size_t(s - 1)] >= 0)
                sounding |= 1u << guitar::pitchClass(s, frets[std::size_t(s - 1)]);
        }
        // Every bit from toneBits(true) must be sounding, and no bit outside toneBits() may sound.
        QVERIFY2((sounding & type->toneBits(true)) == type->toneBits(true), qPrintable(where));
        QVERIFY2((sounding & ~type->toneBits()) == 0, qPrintable(where));
        // The hand is judged with the slot's stored stretch flag, and its own stretch verdict must
        // agree with that flag.
        const chords::HandShape hand = chords::judgeHand(frets, true, c.stretch[i]);
        QVERIFY2(hand.playable(), qPrintable(where));
        QCOMPARE(hand.stretch(), c.stretch[i]);
        const std::vector<chords::ChordName> names = namer.name(frets);
        // Some name for the shape must give this chord's number with root 0, the C these shapes
        // are stored at.
        QVERIFY2(std::any_of(names.begin(), names.end(),
                             [&](const chords::ChordName &n) { return n.type == number && n.root == 0; }),
                 qPrintable(where));
    }
    QVERIFY2(present >= 6, qPrintable(QStringLiteral("%1 voicings").arg(present)));
}

// Each row spells a type built on C; the notes are turned into pitch classes through noteNumber.
void TestCrdToolData::formulasSpelledByHand_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("notes"); // of C, every tone the type allows

    QTest::newRow("C") << "maj" << "C E G";
    QTest::newRow("Cm") << "m" << "C Eb G";
    QTest::newRow("C7") << "7" << "C E G Bb";
    QTest::newRow("Cmaj7") << "maj7" << "C E G B";
    QTest::newRow("C6") << "6" << "C E G A";
    QTest::newRow("Cm6") << "m6" << "C Eb G A";
    QTest::newRow("C9") << "9" << "C E G Bb D";
    QTest::newRow("Csus2") << "sus2" << "C D G";
    QTest::newRow("C7sus4") << "7sus4" << "C F G Bb";
    QTest::newRow("Cdim") << "dim" << "C Eb Gb";
    QTest::newRow("Cdim7") << "dim7" << "C Eb Gb A";
    QTest::newRow("Cm7b5") << "m7b5" << "C Eb Gb Bb";
    QTest::newRow("Caug") << "aug" << "C E G#";
    QTest::newRow("C7#5") << "7#5" << "C E G# Bb";
    QTest::newRow("C7b9") << "7b9" << "C E G Bb Db";
    QTest::newRow("C7#9") << "7#9" << "C E G Bb D#";
    QTest::newRow("C11") << "11" << "C E G Bb D F";
    QTest::newRow("C13") << "13" << "C E G Bb D A";
    QTest::newRow("Cm13") << "m13" << "C Eb G Bb D F A";
    QTest::newRow("C6/9") << "6/9" << "C E G A D";
    QTest::newRow("Cm(maj7)") << "m(maj7)" << "C Eb G B";
    QTest::newRow("C5") << "5" << "C G";
    QTest::newRow("Cmaj7#11") << "maj7#11" << "C E G B D F#";
    QTest::newRow("C13b9") << "13b9" << "C E G Bb Db A";
    QTest::newRow("C7#11") << "7#11" << "C E G Bb F#";
    QTest::newRow("C7b13") << "7b13" << "C E G Bb Ab";
    QTest::newRow("C7#5#9") << "7#5#9" << "C E G# Bb D#";
    QTest::newRow("C7b5b9") << "7b5b9" << "C E Gb Bb Db";
    QTest::newRow("C13#11") << "13#11" << "C E G Bb D F# A";
    QTest::newRow("Cm7#5") << "m7#5" << "C Eb G# Bb";
    QTest::newRow("Cm(add11)") << "m(add11)" << "C Eb G F";
    QTest::newRow("Cm(b6)") << "m(b6)" << "C Eb G Ab";
    QTest::newRow("Cmaj7sus2") << "maj7sus2" << "C D G B";
    QTest::newRow("C7sus4(b9)") << "7sus4(b9)" << "C F G Bb Db";
    QTest::newRow("Cm9b5") << "m9b5" << "C Eb Gb Bb D";
    QTest::newRow("Cdim(maj7)") << "dim(maj7)" << "C Eb Gb B";
    QTest::newRow("C11b9") << "11b9" << "C E G Bb Db F";
    QTest::newRow("Csus2sus4") << "sus2sus4" << "C D F G";
    QTest::newRow("C6sus4") << "6sus4" << "C F G A";
    QTest::newRow("Cm7b9") << "m7b9" << "C Eb G Bb Db";
}

void TestCrdToolData::formulasSpelledByHand()
{
    QFETCH(QString, symbol);
    QFETCH(QString, notes);
    const ChordType *type = findChordType(symbol);
    QVERIFY(type);
    // Sets ignore order and duplicates; since the notes become pitch classes, each table tone's
    // semitones must equal its class above C, for example 2 for the D of C9.
    std::set<int> expected;
    for (const QString &n : notes.split(QLatin1Char(' ')))
        expected.insert(noteNumber(n));
    std::set<int> table;
    for (const ChordTone &t : type->tones)
        table.insert(t.semitones);
    QCOMPARE(table, expected);
}

// slot is 1-based, and frets are absolute fret numbers.
void TestCrdToolData::voicingsSpelledByHand_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("frets");  // strings 6..1
    QTest::addColumn<QString>("notes");  // strings 6..1

    QTest::newRow("C open") << "maj" << 1 << "x 3 2 0 1 0" << "x C E G C E";
    QTest::newRow("C, E shape at 8") << "maj" << 4 << "8 10 10 9 8 8" << "C G C E G C";
    QTest::newRow("C, D shape at 10") << "maj" << 6 << "x x 10 12 13 12" << "x x C G C E";
    QTest::newRow("Cm, A shape at 3") << "m" << 2 << "x 3 5 5 4 3" << "x C G C Eb G";
    QTest::newRow("C7, C shape") << "7" << 1 << "x 3 2 3 1 x" << "x C E Bb C x";
    QTest::newRow("Cmaj7 open") << "maj7" << 1 << "x 3 2 0 0 0" << "x C E G B E";
    QTest::newRow("Cm7, E shape at 8") << "m7" << 5 << "8 10 8 8 8 8" << "C G Bb Eb G C";
    QTest::newRow("C9") << "9" << 4 << "x 3 2 3 3 3" << "x C E Bb D G";
    QTest::newRow("C7#9 Hendrix shape") << "7#9" << 2 << "x 3 2 3 4 x" << "x C E Bb D# x";
    QTest::newRow("Cdim7") << "dim7" << 2 << "x 3 4 2 4 2" << "x C Gb A Eb Gb";
    QTest::newRow("Cm7b5") << "m7b5" << 4 << "x 3 4 3 4 x" << "x C Gb Bb Eb x";
    QTest::newRow("C13 jazz shape") << "13" << 4 << "8 x 8 9 10 x" << "C x Bb E A x";
    QTest::newRow("Cm11 full barre") << "m11" << 7 << "8 8 8 8 8 8" << "C F Bb Eb G C";
}

// Compares pitch classes, not spellings, so writing G# or Ab in a row gives the same result.
void TestCrdToolData::voicingsSpelledByHand()
{
    QFETCH(QString, symbol);
    QFETCH(int, slot);
    QFETCH(QString, frets);
    QFETCH(QString, notes);
    const ChordEntry *c = chord(symbol);
    QVERIFY(c);
    const ChordVariant &v = c->variants[static_cast<std::size_t>(slot - 1)];
    QStringList gotFrets;
    QStringList gotNotes;
    // Goes from string 6 down to 1, to match how the rows are written.
    for (int s = 6; s >= 1; --s) {
        if (v.fret(s) == ChordVariant::Muted) {
            gotFrets.append(QStringLiteral("x"));
            gotNotes.append(QStringLiteral("x"));
        } else {
            // fret(s) is relative to baseFret; for example "C, E shape at 8" puts string 6 at fret
            // 8, which sounds C.
            gotFrets.append(QString::number(v.baseFret + v.fret(s)));
            gotNotes.append(QString::number(guitar::pitchClass(s, v.baseFret + v.fret(s))));
        }
    }
    QCOMPARE(gotFrets.join(QLatin1Char(' ')), frets);
    QStringList expected;
    for (const QString &n : notes.split(QLatin1Char(' ')))
        expected.append(n == QLatin1String("x") ? n : QString::number(noteNumber(n)));
    QCOMPARE(gotNotes.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
}

void TestCrdToolData::everyRootSoundsTheSameChord()
{
    // Moved to any root the program offers, each played string sounds the
    // same degree above that root as it does above C, and every mark stays on
    // the board.
    for (const ChordEntry &c : m_library.chords) {
        for (const ChordVariant &v : c.variants) {
            if (v.present == 0)
                continue;
            // Checks every transposition the program offers.
            for (const guitar::Shift &shift : guitar::allShifts()) {
                const int root = guitar::pitchClassOf(shift.semitones());
                // Transposing moves only the base fret, so each string keeps its offset from it.
                const int base = guitar::transposedBase(v.baseFret, shift.semitones());
                for (int s = 1; s <= 6; ++s) {
                    if (!isPlayed(v.fret(s)))
                        continue;
                    const int column = base + v.fret(s);
                    // Each played string must land on a column from 0 to 16.
                    QVERIFY(column >= 0 && column <= 16);
                    // The degree is the string's open pitch plus the column, minus the new root,
                    // reduced to a pitch class; it must equal the class the same string sounds in
                    // the C shape.
                    const int degreeThere = guitar::pitchClassOf(guitar::OpenPitch[std::size_t(s)] + column - root);
                    const int degreeAtC = guitar::pitchClass(s, v.baseFret + v.fret(s));
                    QCOMPARE(degreeThere, degreeAtC);
                }
                for (const RingMark &ring : ringMarks(v))
                    QVERIFY(base + ring.offset <= 16);
                QVERIFY(isStringNumber(v.greenString));
            }
        }
    }
}

void TestCrdToolData::slotsWalkUpTheNeck()
{
    // Present slots come first, empty ones after them are parked behind every
    // variant, and the source lists slots 1..6 in the order of their base
    // frets, as the program sorts them; slots 7 and 8, which it never sorts,
    // hold extra shapes and come last.
    for (const ChordEntry &c : m_library.chords) {
        // Starts at -1 so the first present slot always passes the order check.
        int lastBase = -1;
        bool seenEmpty = false;
        for (std::size_t i = 0; i < 8; ++i) {
            const ChordVariant &v = c.variants[i];
            if (v.present == 0) {
                seenEmpty = true;
                // Each empty slot must hold the ParkedBase value.
                QCOMPARE(v.baseFret, ParkedBase);
                continue;
            }
            QVERIFY2(!seenEmpty, qPrintable(c.shortName));
            // Only slots 1 to 6 must not go down, but lastBase is still updated at slots 7 and 8.
            if (i < 6)
                QVERIFY2(v.baseFret >= lastBase, qPrintable(c.shortName));
            lastBase = v.baseFret;
        }
    }
}

void TestCrdToolData::steppingReachesEveryVariant()
{
    // The program's own moving, ordering and stepping: for every root, slot 1
    // holds the variant of slots 1..6 nearest the nut, and stepping forward
    // from it visits every variant once, up the neck through slots 1..6 and
    // then to the extra shapes of slots 7 and 8, before it comes back to 1.
    for (const ChordEntry &c : m_library.chords) {
        int present = 0;
        for (const ChordVariant &v : c.variants)
            present += v.present != 0 ? 1 : 0;
        for (const guitar::Shift &shift : guitar::allShifts()) {
            // Works on a copy, so the library keeps its shapes at C for the next shift.
            VariantSlots moved = c.variants;
            variants::transpose(moved, shift.note, shift.accidental);
            variants::order(moved);
            const QString where = QStringLiteral("%1, shift %2").arg(c.shortName).arg(shift.semitones());
            QVERIFY2(moved[0].present != 0, qPrintable(where));
            // Starts at 255, so the first present base in slots 1 to 6 replaces it.
            int lowest = 255;
            for (std::size_t i = 0; i < 6; ++i) {
                if (moved[i].present != 0)
                    lowest = std::min(lowest, int(moved[i].baseFret));
            }
            QVERIFY2(moved[0].baseFret == lowest, qPrintable(where));
            int visited = 1;
            int previousBase = moved[0].baseFret;
            // nextSlot is followed from slot 1 until it returns to 1.
            for (int loc = variants::nextSlot(1, moved); loc != 1; loc = variants::nextSlot(loc, moved)) {
                const ChordVariant &v = moved[std::size_t(loc - 1)];
                // The visited < 8 check fails the test once more slots are visited than the eight
                // that exist, so a cycle that never returns to 1 is caught.
                QVERIFY2(v.present != 0 && visited < 8, qPrintable(where));
                if (loc <= 6)
                    QVERIFY2(v.baseFret >= previousBase, qPrintable(where));
                previousBase = v.baseFret;
                ++visited;
            }
            // Every present variant must be reached, with none skipped.
            QVERIFY2(visited == present, qPrintable(where));
        }
    }
}

void TestCrdToolData::sourceIsInCanonicalForm()
{
    // The text the tool writes back from the files is the source itself, so
    // a user who turns the shipped files back into text gets this file.
    const QByteArray source = readAll(kSource);
    // Full round trip: parse, compile to files, read them back, then format as text; the result
    // must match the source byte for byte.
    const QByteArray again = formatChordSource(readLibrary(compileLibrary(parseChordSource(source))));
    QCOMPARE(QString::fromUtf8(again), QString::fromUtf8(source));
}

void TestCrdToolData::builtFilesMatchTheSource()
{
    // Compiles the parsed library and compares the result with the files in the data folder, so
    // stale built files fail here.
    const ChordFiles expected = compileLibrary(m_library);
    QCOMPARE(readAll(QStringLiteral(VIRSALON_DATA_DIR "/01.crd")), expected.shapes);
    QCOMPARE(readAll(QStringLiteral(VIRSALON_DATA_DIR "/cnamlong.crd")), expected.longNames);
    QCOMPARE(readAll(QStringLiteral(VIRSALON_DATA_DIR "/cnamshrt.crd")), expected.shortNames);
    // 01.crd is a 16-byte header plus 128 bytes per chord; two chords, for example, give 272
    // bytes.
    QCOMPARE(expected.shapes.size(), 16 + 128 * qsizetype(m_library.chords.size()));
}

QTEST_GUILESS_MAIN(TestCrdToolData)
#include "tst_crdtool_data.moc"
