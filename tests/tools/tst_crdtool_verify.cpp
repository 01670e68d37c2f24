// The checks crdtool makes before it writes a chord library: each fixture in
// fixtures/faults holds one small chord with one fault, and the check must name
// exactly that fault on the right line.

#include "chordsource.h"
#include "roots.h"
#include "verify.h"

#include <QFile>
#include <QTest>

namespace {

// Reads one file from the faults fixture directory and parses it. A missing file stops the whole
// run through qFatal instead of failing one row.
ChordLibrary readFixture(const QString &name)
{
    QFile file(QStringLiteral(VIRSALON_FIXTURES_DIR "/faults/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return parseChordSource(file.readAll());
}

// Sorts the rule names and joins them with spaces, so the order in which faults come back does not
// matter. No faults gives an empty string, which the data rows write as "".
QString ruleList(const std::vector<Fault> &faults)
{
    QStringList names;
    for (const Fault &f : faults)
        names.append(QLatin1StringView(ruleName(f.rule)));
    names.sort();
    return names.join(QLatin1Char(' '));
}

// Builds a present variant from frets as seen on the board, string 6 first and -1 for muted. Index
// 5 - i puts string 6 at index 5 and string 1 at index 0, and each fret is stored as an offset
// from the base. For base 3 and {-1, 3, 5, 5, 5, 3}, string 1 stores 0 and string 6 stores Muted.
// The green string is always 1.
ChordVariant shape(int base, const std::array<int, 6> &fromLowString)
{
    ChordVariant v;
    v.present = 1;
    v.baseFret = static_cast<std::uint8_t>(base);
    v.greenString = 1;
    for (int i = 0; i < 6; ++i) {
        const int fret = fromLowString[static_cast<std::size_t>(i)];
        v.stringFret[static_cast<std::size_t>(5 - i)] =
            fret < 0 ? ChordVariant::Muted : static_cast<std::uint8_t>(fret - base);
    }
    return v;
}

} // namespace

class TestCrdToolVerify : public QObject {
    Q_OBJECT

private slots:
    void faultFixtures_data();
    void faultFixtures();
    void unknownTypesAllowedOnRequest();
    void everyFaultIsReported();
    void transposition_data();
    void transposition();
    void fingers_data();
    void fingers();
};

void TestCrdToolVerify::faultFixtures_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<int>("line");

    // Every sounding string sounds a tone of the chord; the marks do too.
    QTest::newRow("a string sounds a tone outside the chord") << "wrong-note-on-a-string.txt" << "wrong-note" << 3;
    QTest::newRow("green mark on the third") << "green-on-the-third.txt" << "green-not-root" << 3;
    QTest::newRow("green mark above a lower root") << "green-above-a-lower-root.txt" << "green-not-lowest-root" << 3;
    QTest::newRow("green mark on a muted string") << "green-on-a-muted-string.txt" << "green-string" << 3;
    QTest::newRow("green string 7") << "green-string-out-of-range.txt" << "green-string" << 3;
    // One fault here breaks two rules, and both names are listed in sorted order.
    QTest::newRow("red string on a tone outside the chord")
        << "red-on-a-foreign-tone.txt" << "red-not-chord-tone ring-not-chord-tone" << 3;
    QTest::newRow("red string muted without a ring") << "red-on-a-silent-string.txt" << "red-silent" << 3;
    QTest::newRow("red mark over the green one") << "red-over-green.txt" << "red-is-green" << 3;
    QTest::newRow("ring on a tone outside the chord") << "ring-on-a-foreign-tone.txt" << "ring-not-chord-tone" << 3;
    QTest::newRow("ring over the string's own fret") << "ring-over-a-fretted-note.txt" << "ring-hides-mark" << 3;
    QTest::newRow("ring over a cross once moved to the nut") << "ring-over-a-cross.txt" << "ring-hides-mark" << 3;

    // The tones that define the type are present; the fifth may be left out
    // where guitarists leave it out.
    QTest::newRow("seventh chord without its third") << "third-missing.txt" << "missing-tone" << 3;
    QTest::newRow("seventh chord without its seventh") << "seventh-missing.txt" << "missing-tone" << 3;
    QTest::newRow("7b5 without its flat fifth") << "altered-fifth-missing.txt" << "missing-tone" << 3;
    QTest::newRow("triad without its fifth") << "triad-without-fifth.txt" << "missing-tone" << 3;
    // An empty rule list means no fault. The line loop then runs zero times, so the 0 is never
    // compared.
    QTest::newRow("seventh chord without its fifth is fine") << "seventh-chord-without-fifth.txt" << "" << 0;

    // The hand: at most 4 frets, 5 for a marked stretch, at most four fingers.
    QTest::newRow("five frets unmarked") << "five-frets-unmarked.txt" << "span-too-wide" << 3;
    QTest::newRow("five frets marked as a stretch is fine") << "five-frets-marked-as-stretch.txt" << "" << 0;
    QTest::newRow("six frets even as a stretch") << "six-frets-marked-as-stretch.txt" << "span-too-wide" << 3;
    QTest::newRow("stretch mark on three frets") << "needless-stretch.txt" << "needless-stretch" << 3;
    QTest::newRow("open C7 needs five fingers once moved") << "five-fingers.txt" << "too-many-fingers" << 3;
    QTest::newRow("shape above its base fret") << "shape-above-its-base.txt" << "shape-above-base" << 3;

    // The board: every mark stays within columns 0..16 for every root.
    QTest::newRow("off the board for H double sharp")
        << "off-the-board-after-transposition.txt" << "off-board" << 3;

    // The slots.
    QTest::newRow("same shape in two slots") << "same-shape-twice.txt" << "duplicate-shape" << 5;
    QTest::newRow("chord without variants") << "no-variants.txt" << "no-variants" << 1;
    QTest::newRow("variant after an empty slot") << "variant-after-an-empty-slot.txt" << "slot-after-gap" << 4;
    QTest::newRow("empty slot sorted in front") << "empty-slot-sorted-first.txt" << "empty-slot-sorts-first" << 4;
    QTest::newRow("unknown chord type") << "unknown-chord-type.txt" << "unknown-chord-type" << 1;
    QTest::newRow("string value that draws nothing") << "fret-value-drawing-nothing.txt" << "no-fret" << 3;
}

void TestCrdToolVerify::faultFixtures()
{
    QFETCH(QString, fixture);
    QFETCH(QString, rules);
    QFETCH(int, line);

    // Each fixture holds one fault, so every fault reported must carry that one line, even when it
    // breaks two rules.
    const ChordLibrary library = readFixture(fixture);
    const std::vector<Fault> faults = verifyLibrary(library);
    QCOMPARE(ruleList(faults), rules);
    for (const Fault &f : faults)
        QCOMPARE(f.line, line);
}

void TestCrdToolVerify::unknownTypesAllowedOnRequest()
{
    const ChordLibrary library = readFixture(QStringLiteral("unknown-chord-type.txt"));
    // With unknown types allowed, this fixture raises no fault at all.
    QCOMPARE(ruleList(verifyLibrary(library, VerifyOptions{true})), QString());

    // Without a known type the notes are not checked, the rest still is.
    ChordLibrary wrong = library;
    // Only the green mark changes, so green-string is the one rule that can fire while the notes
    // go unchecked.
    wrong.chords[0].variants[0].greenString = 6; // muted
    QCOMPARE(ruleList(verifyLibrary(wrong, VerifyOptions{true})), QStringLiteral("green-string"));
}

void TestCrdToolVerify::everyFaultIsReported()
{
    // Two chords, each with one fault: both are listed, with their chord and slot.
    const QByteArray text = "chord maj\nlong A\n1 0 x 3 2 0 2 0 g5\n"
                            "chord m\nlong B\n1 3 x 3 5 5 4 3 g5\n2 3 x 3 5 5 4 3 g5 r4\n";
    // The faults of both chords come back in one list, chord by chord, with chord and slot counted
    // from 1.
    const std::vector<Fault> faults = verifyLibrary(parseChordSource(text));
    QCOMPARE(faults.size(), std::size_t(2));
    // In maj, x 3 2 0 2 0 puts string 2 at fret 2, a tone outside C major.
    QCOMPARE(faults[0].rule, Rule::WrongNote);
    QCOMPARE(faults[0].chord, 1);
    QCOMPARE(faults[0].slot, 1);
    // Slot 2 of m repeats the frets of slot 1 and only adds r4, so a red mark alone does not make
    // a different shape.
    QCOMPARE(faults[1].rule, Rule::DuplicateShape);
    QCOMPARE(faults[1].chord, 2);
    QCOMPARE(faults[1].slot, 2);
    QCOMPARE(faults[1].line, 7);
}

void TestCrdToolVerify::transposition_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("accidental");
    QTest::addColumn<int>("base");

    // Each row holds the stored base fret, the root as a note number and an accidental, and the
    // base the root moves the shape to. The expected bases fit the stored fret plus the shift,
    // brought back once by 12: C flat from 0 gives -1 + 12 = 11, and H double sharp from 11 gives
    // 11 + 13 - 12 = 12.
    QTest::newRow("C natural keeps the stored fret") << 5 << 0 << 0 << 5;
    QTest::newRow("C flat from 0") << 0 << 0 << -1 << 11;
    QTest::newRow("C double flat from 0") << 0 << 0 << -2 << 10;
    QTest::newRow("H double sharp from 10") << 10 << 11 << 2 << 11;
    QTest::newRow("H double sharp from 11 takes 12 off once") << 11 << 11 << 2 << 12;
    QTest::newRow("D from the open shape") << 0 << 2 << 0 << 2;
    QTest::newRow("A from base 3 lands on the nut") << 3 << 9 << 0 << 0;
    // The parked base shifts like any other base. The two parked rows differ by 15, the gap
    // between a shift of 13 and a shift of -2.
    QTest::newRow("parked empty slot stays behind") << int(ParkedBase) << 11 << 2 << 101;
    QTest::newRow("parked empty slot, lowest") << int(ParkedBase) << 0 << -2 << 86;
}

void TestCrdToolVerify::transposition()
{
    QFETCH(int, stored);
    QFETCH(int, note);
    QFETCH(int, accidental);
    QFETCH(int, base);
    // Shift turns the note and accidental into semitones before transposedBase applies them to the
    // stored fret.
    QCOMPARE(guitar::transposedBase(stored, guitar::Shift{note, accidental}.semitones()), base);
}

void TestCrdToolVerify::fingers_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<QList<int>>("frets"); // strings 6..1, -1 muted
    QTest::addColumn<int>("fingers");

    QTest::newRow("open C: barre for the open strings and three") << 0 << QList<int>{-1, 3, 2, 0, 1, 0} << 4;
    QTest::newRow("A shape: one finger for three strings at one fret") << 3 << QList<int>{-1, 3, 5, 5, 5, 3} << 2;
    // Compared with open C, the 3 on string 4 adds a finger. The next row, at base 1 with string 1
    // muted, needs four.
    QTest::newRow("open C7: five") << 0 << QList<int>{-1, 3, 2, 3, 1, 0} << 5;
    QTest::newRow("C7 without the open string: four") << 1 << QList<int>{-1, 3, 2, 3, 1, -1} << 4;
    // At base 7, fret 8 sits on strings 6, 4 and 2 with other strings between them, and fret 7 is
    // on string 3, which gives four fingers.
    QTest::newRow("strings apart at one fret need a finger each") << 7 << QList<int>{8, -1, 8, 7, 8, -1} << 4;
    // At base 8, fret 8 is on strings 6, 2 and 1, fret 10 on strings 5 and 4, and fret 9 on string
    // 3, and the expected count is three.
    QTest::newRow("neighbouring strings at one fret share a finger") << 8 << QList<int>{8, 10, 10, 9, 8, 8} << 3;
    QTest::newRow("full barre") << 8 << QList<int>{8, 8, 8, 8, 8, 8} << 1;
}

void TestCrdToolVerify::fingers()
{
    QFETCH(int, base);
    QFETCH(QList<int>, frets);
    QFETCH(int, fingers);
    // Each row carries six values that fill the array from string 6 to string 1, the order shape
    // expects. A shorter list would leave zeros, which shape reads as fret 0.
    std::array<int, 6> f{};
    std::copy(frets.begin(), frets.end(), f.begin());
    QCOMPARE(fingersNeeded(shape(base, f)), fingers);
}

QTEST_GUILESS_MAIN(TestCrdToolVerify)
#include "tst_crdtool_verify.moc"
