// The voicing generator: the shapes guitarists know come first, the hand's
// rules refuse what no hand plays, slash chords keep their bass, and the same
// request always gives the same list.

#include "chordtypes.h"
#include "voicinggenerator.h"

#include <QTest>

using namespace chords;

namespace {

// The tones of a library type, for a root.
VoicingRequest request(const char *symbol, int root)
{
    // An unknown symbol stops the run with qFatal rather than yielding an empty request. required
    // holds toneBits(true), and optional holds the type's other tones, so the two sets never
    // overlap.
    const ChordType *type = findChordType(QString::fromLatin1(symbol));
    if (!type)
        qFatal("no chord type %s", symbol);
    VoicingRequest r;
    r.root = root;
    r.required = type->toneBits(true);
    r.optional = type->toneBits() & ~r.required;
    return r;
}

// "x32010" from string 6 to 1, as chord charts write a shape.
ShapeFrets shape(const QString &text)
{
    // A shape that fails to parse aborts the run. In the returned frets, string s sits at index s
    // - 1, and a negative value marks a muted string, as the tests below read them.
    const ShapeParseResult parsed = parseShape(text.toLatin1());
    if (!parsed.frets)
        qFatal("bad shape %s", qPrintable(text));
    return *parsed.frets;
}

// Joins the shape text of at most count voicings. It serves as the failure message, so a wrong
// first voicing shows the list that actually came out.
QString listed(const std::vector<Voicing> &voicings, std::size_t count)
{
    QStringList out;
    for (std::size_t i = 0; i < voicings.size() && i < count; ++i)
        out.append(shapeText(voicings[i].frets));
    return out.join(QLatin1Char(' '));
}

// Pitch classes with C at 0, B at 11 and Bb at 10. Rows pass them as int, and bare numbers such as
// 6 for F sharp are used where no name exists.
enum Pc { C = 0, D = 2, E = 4, F = 5, G = 7, A = 9, Bb = 10, B = 11 };

} // namespace

class TestVoicingGenerator : public QObject {
    Q_OBJECT

private slots:
    void knownShapesComeFirst_data();
    void knownShapesComeFirst();
    void barresInTheirPlace_data();
    void barresInTheirPlace();
    void handRules_data();
    void handRules();
    void everyVoicingKeepsTheRules_data();
    void everyVoicingKeepsTheRules();
    void slashChordsKeepTheirBass_data();
    void slashChordsKeepTheirBass();
    void movableShapesCountTheOpenStrings();
    void sameRequestSameList();
    void spreadTakesEachPositionOnce();
    void markedForTheBoard_data();
    void markedForTheBoard();
};

// Each row asks for a library chord type on a root, with no other limits, and expects the named
// open or barre shape at the head of the ranked list.
void TestVoicingGenerator::knownShapesComeFirst_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("root");
    QTest::addColumn<QString>("first");

    QTest::newRow("C open") << "maj" << int(C) << "x32010";
    QTest::newRow("A open") << "maj" << int(A) << "x02220";
    QTest::newRow("G open") << "maj" << int(G) << "320003";
    QTest::newRow("E open") << "maj" << int(E) << "022100";
    QTest::newRow("D open") << "maj" << int(D) << "xx0232";
    QTest::newRow("Am open") << "m" << int(A) << "x02210";
    QTest::newRow("Em open") << "m" << int(E) << "022000";
    QTest::newRow("Dm open") << "m" << int(D) << "xx0231";
    QTest::newRow("F, E-form barre") << "maj" << int(F) << "133211";
    QTest::newRow("C7 open") << "7" << int(C) << "x32310";
    QTest::newRow("Am7 open") << "m7" << int(A) << "x02010";
}

void TestVoicingGenerator::knownShapesComeFirst()
{
    QFETCH(QString, symbol);
    QFETCH(int, root);
    QFETCH(QString, first);
    const std::vector<Voicing> found = generateVoicings(request(symbol.toLatin1().constData(), root));
    QVERIFY(!found.empty());
    QVERIFY2(shapeText(found.front().frets) == first, qPrintable(listed(found, 6)));
}

// Each row names the lowest fret of a movable window and the barre that must lead the list inside
// it.
void TestVoicingGenerator::barresInTheirPlace_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("root");
    QTest::addColumn<int>("lowestFret");
    QTest::addColumn<QString>("first");

    // Kept to four frets off the open strings, the best shape is the barre.
    QTest::newRow("B flat, A-form at 1") << "maj" << int(Bb) << 1 << "x13331";
    QTest::newRow("C, A-form at 3") << "maj" << int(C) << 3 << "x35553";
    QTest::newRow("G, E-form at 3") << "maj" << int(G) << 3 << "355433";
    QTest::newRow("Cm, A-form at 3") << "m" << int(C) << 3 << "x35543";
    QTest::newRow("Bm, A-form at 2") << "m" << int(B) << 2 << "x24432";
    QTest::newRow("Gm, E-form at 3") << "m" << int(G) << 3 << "355333";
}

void TestVoicingGenerator::barresInTheirPlace()
{
    QFETCH(QString, symbol);
    QFETCH(int, root);
    QFETCH(int, lowestFret);
    QFETCH(QString, first);
    VoicingRequest r = request(symbol.toLatin1().constData(), root);
    r.lowestFret = lowestFret;
    // The window holds HandSpan frets counting both ends, e.g. from 3 to 3 + HandSpan - 1.
    r.highestFret = lowestFret + HandSpan - 1;
    r.movable = true; // no open string
    const std::vector<Voicing> found = generateVoicings(r);
    QVERIFY(!found.empty());
    QVERIFY2(shapeText(found.front().frets) == first, qPrintable(listed(found, 6)));
    // The leading shape must also be judged a barre by the hand model, not merely match the text.
    QVERIFY(found.front().hand.barre);
}

// Each row feeds a written shape straight to judgeHand and checks the fault, finger count, barre
// flag and span it reports. Span counts fretted frets from lowest to highest inclusive: x3x556
// spans 3..6, giving 4.
void TestVoicingGenerator::handRules_data()
{
    QTest::addColumn<QString>("frets");
    QTest::addColumn<bool>("movable");
    QTest::addColumn<bool>("stretch");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("fingers");
    QTest::addColumn<bool>("barre");
    QTest::addColumn<int>("span");

    const int ok = int(HandFault::None);
    // fingers
    QTest::newRow("open C: three fingers") << "x32010" << false << false << ok << 3 << false << 3;
    QTest::newRow("four fretted strings: a finger each") << "x32013" << false << false << ok << 4 << false << 3;
    QTest::newRow("E-form barre: barre and three") << "133211" << false << false << ok << 4 << true << 3;
    QTest::newRow("A-form barre: barre and three") << "x35553" << false << false << ok << 4 << true << 3;
    // 8x8898 gives one barre at 8 across the muted string plus one finger at 9, so 2 fingers and
    // span 8..9 = 2.
    QTest::newRow("barre over a muted string") << "8x8898" << false << false << ok << 2 << true << 2;
    QTest::newRow("barre with a run above it") << "355333" << false << false << ok << 3 << true << 3;
    QTest::newRow("runs above a barre: one finger each") << "x35555" << false << false << ok << 2 << true << 3;
    // Even with the TooManyFingers fault, the finger count of 5, the barre and span 1..4 are still
    // reported.
    QTest::newRow("five fingers, no run to share")
        << "13423x" << false << false << int(HandFault::TooManyFingers) << 5 << true << 4;
    QTest::newRow("one barre") << "111211" << false << false << ok << 2 << true << 2;
    QTest::newRow("an open string splits the barre in two") << "101211" << false << false << ok << 3 << true << 2;
    // span
    QTest::newRow("four frets") << "x3x556" << false << false << ok << 4 << false << 4;
    QTest::newRow("five frets refused") << "x3x557" << false << false << int(HandFault::SpanTooWide) << 4 << false << 5;
    // The stretch flag lets five frets pass, but six in the next row still fail.
    QTest::newRow("five frets as a stretch") << "x3x557" << false << true << ok << 4 << false << 5;
    QTest::newRow("six frets even as a stretch")
        << "x3x558" << false << true << int(HandFault::SpanTooWide) << 4 << false << 6;
    // 0x2109 spans its fretted strings, 1..9 = 9, far past the limit even though the open strings
    // add no fret.
    QTest::newRow("open strings outside the span")
        << "0x2109" << false << false << int(HandFault::SpanTooWide) << 3 << false << 9;
    // Once the shape is movable, its open strings count as fretted at the shape's lowest fret.
    // x32010 thus goes from span 3 (1..3) to 4 (0..3), with a barre and four fingers.
    QTest::newRow("open C moved along the neck") << "x32010" << true << false << ok << 4 << true << 4;
    QTest::newRow("open E moved: barre and three") << "022100" << true << false << ok << 4 << true << 3;
    QTest::newRow("open G moved: barre and three") << "320003" << true << false << ok << 4 << true << 4;
    QTest::newRow("C with the high G, at its root") << "x32013" << false << false << ok << 4 << false << 3;
    QTest::newRow("C with the high G moved: five fingers")
        << "x32013" << true << false << int(HandFault::TooManyFingers) << 5 << true << 4;
    // muting
    QTest::newRow("one muted string inside") << "x3x010" << false << false << ok << 2 << false << 3;
    // In 3xx003, strings 5 and 4 are muted between sounding strings 6 and 3, giving MutedInside. A
    // single inner mute, as in x3x010, is accepted.
    QTest::newRow("two muted strings inside")
        << "3xx003" << false << false << int(HandFault::MutedInside) << 2 << false << 1;
    // Only strings 2 and 1 sound, and two strings are rejected as too few.
    QTest::newRow("two strings are too few")
        << "xxxx13" << false << false << int(HandFault::TooFewStrings) << 2 << false << 3;
}

void TestVoicingGenerator::handRules()
{
    QFETCH(QString, frets);
    QFETCH(bool, movable);
    QFETCH(bool, stretch);
    QFETCH(int, fault);
    QFETCH(int, fingers);
    QFETCH(bool, barre);
    QFETCH(int, span);
    const HandShape h = judgeHand(shape(frets), movable, stretch);
    QCOMPARE(int(h.fault), fault);
    QCOMPARE(h.fingers, fingers);
    QCOMPARE(h.barre, barre);
    QCOMPARE(h.span, span);
}

// Seven chord types on three roots, each both fixed and movable, give 42 rows.
void TestVoicingGenerator::everyVoicingKeepsTheRules_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("root");
    QTest::addColumn<bool>("movable");

    for (const char *s : {"maj", "m7", "7#9", "13", "dim7", "m7b5", "9#11"}) {
        for (int root : {int(C), int(E), int(A)}) {
            QTest::addRow("%s on %d", s, root) << QString::fromLatin1(s) << root << false;
            QTest::addRow("%s on %d, movable", s, root) << QString::fromLatin1(s) << root << true;
        }
    }
}

// For each voicing returned, the test checks that it is playable, that each sounding tone belongs
// to the chord, that every higher string sounds above the bass, that the bass is the root, that
// all required tones appear, and that cost never falls along the list.
void TestVoicingGenerator::everyVoicingKeepsTheRules()
{
    QFETCH(QString, symbol);
    QFETCH(int, root);
    QFETCH(bool, movable);
    VoicingRequest r = request(symbol.toLatin1().constData(), root);
    r.movable = movable;
    const std::vector<Voicing> found = generateVoicings(r);
    QVERIFY(!found.empty());
    int previousCost = -1;
    for (const Voicing &v : found) {
        const QString where = shapeText(v.frets);
        QVERIFY2(judgeHand(v.frets, movable).playable(), qPrintable(where));
        unsigned tones = 0;
        int lowestKey = -1;
        int bassPitch = -1;
        // Walks from string 6 to string 1, low to high, so the first sounding string is the bass.
        // rel is the pitch class relative to the root, and the +12 keeps it non-negative before %
        // 12.
        for (int s = 6; s >= 1; --s) {
            const int f = v.frets[std::size_t(s - 1)];
            if (f < 0)
                continue;
            const int rel = (stringPitch(s, f) - root + 12) % 12;
            QVERIFY2((r.required | r.optional) & (1u << rel), qPrintable(where));
            tones |= 1u << rel;
            // OpenStringKeys plus the fret gives an absolute key, so octaves count. Each later
            // string is compared only with the bass key, not with the other upper strings.
            const int key = OpenStringKeys[std::size_t(s - 1)] + f;
            if (lowestKey < 0) {
                lowestKey = key;
                bassPitch = rel;
            } else {
                QVERIFY2(key > lowestKey, qPrintable(where));
            }
        }
        QCOMPARE(bassPitch, 0);
        QVERIFY2((tones & r.required) == r.required, qPrintable(where));
        // previousCost starts at -1, so any non-negative first cost passes and every later cost
        // must be at least the one before.
        QVERIFY(v.cost >= previousCost);
        previousCost = v.cost;
    }
}

// bass is a pitch class on the same 0..11 scale. For Am/G, G is not a tone of the minor chord on
// A.
void TestVoicingGenerator::slashChordsKeepTheirBass_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("root");
    QTest::addColumn<int>("bass");
    QTest::addColumn<QString>("first");

    QTest::newRow("D/F#") << "maj" << int(D) << 6 << "200232";
    QTest::newRow("C/G") << "maj" << int(C) << int(G) << "332010";
    QTest::newRow("G/B") << "maj" << int(G) << int(B) << "x20003";
    QTest::newRow("Am/G, bass outside the chord") << "m" << int(A) << int(G) << "302210";
    QTest::newRow("C/E") << "maj" << int(C) << int(E) << "032010";
}

// Sets r.bass and expects the given shape at the head. Then, for every voicing, the lowest
// sounding string must give exactly the bass pitch class.
void TestVoicingGenerator::slashChordsKeepTheirBass()
{
    QFETCH(QString, symbol);
    QFETCH(int, root);
    QFETCH(int, bass);
    QFETCH(QString, first);
    VoicingRequest r = request(symbol.toLatin1().constData(), root);
    r.bass = bass;
    const std::vector<Voicing> found = generateVoicings(r);
    QVERIFY(!found.empty());
    QVERIFY2(shapeText(found.front().frets) == first, qPrintable(listed(found, 6)));
    for (const Voicing &v : found) {
        // Finds the lowest sounding string by stepping down from string 6 past strings with
        // negative frets.
        int lowest = 6;
        while (v.frets[std::size_t(lowest - 1)] < 0)
            --lowest;
        QCOMPARE(stringPitch(lowest, v.frets[std::size_t(lowest - 1)]), bass);
        // A bass outside the chord sounds on the lowest string only.
        if (!((r.required | r.optional) & (1u << ((bass - root + 12) % 12)))) {
            for (int s = lowest - 1; s >= 1; --s) {
                const int f = v.frets[std::size_t(s - 1)];
                QVERIFY(f < 0 || stringPitch(s, f) != bass);
            }
        }
    }
}

void TestVoicingGenerator::movableShapesCountTheOpenStrings()
{
    // At its own root C may add the high G to the open shape; stored for C and
    // moved up, the open strings become a barre and that shape would need
    // five fingers, while the open C shape itself takes a barre and three.
    auto shapes = [](bool movable) {
        VoicingRequest r = request("maj", C);
        r.movable = movable;
        QStringList out;
        for (const Voicing &v : generateVoicings(r))
            out.append(shapeText(v.frets));
        return out;
    };
    QVERIFY(shapes(false).contains(QStringLiteral("x32013")));
    QVERIFY(!shapes(true).contains(QStringLiteral("x32013")));
    QVERIFY(shapes(true).contains(QStringLiteral("x32010")));
}

// F13 with stretch allowed must give more than eight voicings and the same list on a second call.
// With maxCount 5 it must give exactly the first five of that list, and asking listed for 100
// shows nothing extra comes back.
void TestVoicingGenerator::sameRequestSameList()
{
    VoicingRequest r = request("13", F);
    r.allowStretch = true;
    const std::vector<Voicing> a = generateVoicings(r);
    const std::vector<Voicing> b = generateVoicings(r);
    QVERIFY(a.size() > 8);
    QCOMPARE(listed(a, a.size()), listed(b, b.size()));
    r.maxCount = 5;
    QCOMPARE(listed(generateVoicings(r), 100), listed(a, 5));
}

// From the full movable C list, spreadAlongNeck must pick 8 voicings ordered by hand position.
// They must include the top-ranked shape, with positions running at least 6 from the first to the
// last.
void TestVoicingGenerator::spreadTakesEachPositionOnce()
{
    VoicingRequest r = request("maj", C);
    r.movable = true;
    const std::vector<Voicing> ranked = generateVoicings(r);
    const std::vector<Voicing> spread = spreadAlongNeck(ranked, 8);
    QCOMPARE(spread.size(), std::size_t(8));
    for (std::size_t i = 1; i < spread.size(); ++i)
        QVERIFY(spread[i - 1].hand.position <= spread[i].hand.position);
    // the best shape is among them, and they reach from low to high on the neck
    QVERIFY(listed(spread, 8).contains(shapeText(ranked.front().frets)));
    QVERIFY(spread.back().hand.position - spread.front().hand.position >= 6);
}

// Each row turns a written shape into a stored variant with toVariant and checks the base fret,
// the green and red strings, the rings as "string:offset" and every string's stored fret.
void TestVoicingGenerator::markedForTheBoard_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("root");
    QTest::addColumn<bool>("movable");
    QTest::addColumn<QString>("frets");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("red");
    QTest::addColumn<QString>("rings"); // "string:offset" ...
    QTest::addColumn<int>("bass");      // of a slash chord; -1: none

    QTest::newRow("open C: the fifth on string 6 as a ring")
        << "maj" << int(C) << false << "x32010" << 0 << 5 << 6 << "6:3" << -1;
    // Frets of two digits are written with dashes between the strings, as in 8-10-10-9-8-8.
    QTest::newRow("E-form: red on string 5") << "maj" << int(C) << true << "8-10-10-9-8-8" << 8 << 6 << 5 << "" << -1;
    QTest::newRow("A-form: red on string 4") << "maj" << int(C) << true << "x35553" << 3 << 5 << 4 << "" << -1;
    QTest::newRow("D-form: red on string 3") << "maj" << int(C) << true << "x-x-10-12-13-12" << 10 << 4 << 3 << "" << -1;
    QTest::newRow("open Am: red on string 4") << "m" << int(A) << false << "x02210" << 0 << 5 << 4 << "" << -1;
    // At base 1 with both outer strings muted, the rings stand at offset 2 on strings 6 and 1,
    // that is fret 3 once the base is added.
    QTest::newRow("C7 at fret 1: rings on 6 and 1") << "7" << int(C) << false << "x3231x" << 1 << 5 << 6 << "6:2 1:2" << -1;
    // Asked for bass G, the green goes on string 6, which sounds the G, and red is 0, so no red
    // string is set.
    QTest::newRow("C/G: green on the bass asked for")
        << "maj" << int(C) << false << "332010" << 0 << 6 << 0 << "" << int(G);
}

void TestVoicingGenerator::markedForTheBoard()
{
    QFETCH(QString, symbol);
    QFETCH(int, root);
    QFETCH(bool, movable);
    QFETCH(QString, frets);
    QFETCH(int, base);
    QFETCH(int, green);
    QFETCH(int, red);
    QFETCH(QString, rings);
    QFETCH(int, bass);
    VoicingRequest r = request(symbol.toLatin1().constData(), root);
    r.movable = movable;
    if (bass >= 0)
        r.bass = bass;
    // Only the frets and the hand judgement are filled in, and toVariant reads them together with
    // the request.
    Voicing v;
    v.frets = shape(frets);
    v.hand = judgeHand(v.frets, movable);
    const ChordVariant cv = toVariant(v, r);
    QCOMPARE(int(cv.present), 1);
    QCOMPARE(int(cv.baseFret), base);
    QCOMPARE(int(cv.greenString), green);
    QCOMPARE(int(cv.redString), red);
    QStringList got;
    if (cv.ring1String)
        got.append(QStringLiteral("%1:%2").arg(cv.ring1String).arg(cv.ring1Fret));
    if (cv.ring2String)
        got.append(QStringLiteral("%1:%2").arg(cv.ring2String).arg(cv.ring2Fret));
    QCOMPARE(got.join(QLatin1Char(' ')), rings);
    for (int s = 1; s <= 6; ++s) {
        const int f = v.frets[std::size_t(s - 1)];
        // Each string is stored as its fret minus the base, or 255 when muted: x35553 at base 3
        // stores string 5 as 0 and string 4 as 2.
        QCOMPARE(int(cv.fret(s)), f < 0 ? 255 : f - base);
    }
}

QTEST_GUILESS_MAIN(TestVoicingGenerator)
#include "tst_voicinggenerator.moc"
