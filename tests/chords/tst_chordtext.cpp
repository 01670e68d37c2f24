// The shown chord in words: note names, chord symbols, the copied fingering in
// plain text and as a ChordPro definition, and what the board says to
// assistive technology.
#include "chordtext.h"
#include "marksgrid.h"
#include "variantmarks.h"

#include <QTest>

namespace {

// A record as the library's source writes it: the frets of strings 6..1 for
// the root C counted from the nut (−1 not played), turned into offsets from
// baseFret.
ChordVariant fromNut(int baseFret, std::array<int, 6> frets6to1, int green, int red = 0, int ring1String = 0,
                     int ring1Fret = 0, int ring2String = 0, int ring2Fret = 0)
{
    // Each string's fret is stored as an offset from baseFret, and the ring frets are shifted the
    // same way. The result is marked present.
    ChordVariant v;
    v.baseFret = static_cast<std::uint8_t>(baseFret);
    for (int s = 1; s <= 6; ++s) {
        // The array runs from string 6 to string 1, so string s reads element 6 - s. For example,
        // string 1 reads the last element.
        const int f = frets6to1[static_cast<std::size_t>(6 - s)];
        // A negative fret becomes Muted. Otherwise the offset is stored: kHighC's fret 10 over
        // baseFret 8 is kept as 2.
        v.stringFret[static_cast<std::size_t>(s - 1)] =
            f < 0 ? ChordVariant::Muted : static_cast<std::uint8_t>(f - baseFret);
    }
    v.greenString = static_cast<std::uint8_t>(green);
    v.redString = static_cast<std::uint8_t>(red);
    v.ring1String = static_cast<std::uint8_t>(ring1String);
    v.ring1Fret = static_cast<std::uint8_t>(ring1Fret - baseFret);
    v.ring2String = static_cast<std::uint8_t>(ring2String);
    v.ring2Fret = static_cast<std::uint8_t>(ring2Fret - baseFret);
    v.present = 1;
    return v;
}

// The shipped C major, open: x32010, bass on string 5, alternating bass on 6,
// optional tones at fret 3 of strings 6 and 1.
const ChordVariant kOpenC = fromNut(0, {-1, 3, 2, 0, 1, 0}, 5, 6, 6, 3, 1, 3);
// The A-shape of C at fret 3: x35553.
const ChordVariant kAShapeC = fromNut(3, {-1, 3, 5, 5, 5, 3}, 5, 4);
// x x 10 9 8 8.
const ChordVariant kHighC = fromNut(8, {-1, -1, 10, 9, 8, 8}, 4);
// The E-shape barre at 8: 8 10 10 9 8 8.
const ChordVariant kBarreC = fromNut(8, {8, 10, 10, 9, 8, 8}, 6, 5);

// Any result other than Drawn leaves the grid empty. So a variant that does not fit the capo
// reaches boardName and boardDescription with no marks, as the last boardSpeaks row expects.
MarksGrid marksOf(const ChordVariant &v, int cap)
{
    MarksGrid g;
    if (drawMarks(v, cap, g) != MarksResult::Drawn)
        g.clear();
    return g;
}

} // namespace

// This lets the test data columns and QFETCH carry ChordVariant values.
Q_DECLARE_METATYPE(ChordVariant)

class TestChordText : public QObject {
    Q_OBJECT
private slots:
    // shift1 picks the semitone above C and shift2 the accidentals; the rows show -1 as b and 2 as
    // ##. Symbols use English letters, so H becomes B, B becomes Bb and Bbb becomes Ab. A short
    // name beginning with C has that C replaced by the root. Semitone 3 has no note button, so
    // both the root and the symbol come out as "?".
    void rootAndSymbol_data()
    {
        QTest::addColumn<int>("shift1");
        QTest::addColumn<int>("shift2");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("C major: maj adds nothing") << 0 << 0 << "maj" << "C" << "C";
        QTest::newRow("C minor") << 0 << 0 << "m" << "C" << "Cm";
        QTest::newRow("C sharp maj7") << 0 << 1 << "maj7" << "C#" << "C#maj7";
        QTest::newRow("E flat minor") << 4 << -1 << "m" << "Eb" << "Ebm";
        QTest::newRow("F double sharp") << 5 << 2 << "7" << "F##" << "F##7";
        QTest::newRow("H is English B") << 11 << 0 << "7" << "H" << "B7";
        QTest::newRow("H flat is English B flat") << 11 << -1 << "maj" << "Hb" << "Bb";
        QTest::newRow("B is English B flat") << 10 << 0 << "m" << "B" << "Bbm";
        QTest::newRow("B sharp is English B") << 10 << 1 << "maj" << "B#" << "B";
        QTest::newRow("B double flat is A flat") << 10 << -2 << "maj" << "Bbb" << "Ab";
        QTest::newRow("a short name written for the root C") << 2 << 0 << "Cm" << "D" << "Dm";
        QTest::newRow("a semitone without a note button") << 3 << 0 << "maj" << "?" << "?";
    }
    void rootAndSymbol()
    {
        QFETCH(int, shift1);
        QFETCH(int, shift2);
        QFETCH(QString, shortName);
        QFETCH(QString, root);
        QFETCH(QString, symbol);
        // The root keeps the German letters while the symbol converts them, so both strings are
        // checked from the same shifts.
        QCOMPARE(chords::rootName(shift1, shift2), root);
        QCOMPARE(chords::chordSymbol(shift1, shift2, shortName), symbol);
    }

    // With a capo, frets are counted from it: the A-shape at 3 under capo 3 gives 3-3=0 and 5-3=2,
    // so x02220. If any fret has two digits, every fret is joined with dashes. ChordPro frets
    // count from base-fret, so 5 over base 3 becomes 3. An open chord is written as base-fret 1.
    void copiedForms_data()
    {
        QTest::addColumn<ChordVariant>("variant");
        QTest::addColumn<int>("cap");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("chordPro");
        QTest::newRow("open C, no capo") << kOpenC << 0 << "C x32010" << "{define: C base-fret 1 frets x 3 2 0 1 0}";
        QTest::newRow("C as the A-shape at 3 with the capo on 3: frets from the capo")
            << kAShapeC << 3 << "C x02220 (капо 3)" << "{capo: 3}\n{define: C base-fret 1 frets x 0 2 2 2 0}";
        QTest::newRow("the A-shape at 3 without capo") << kAShapeC << 0 << "C x35553"
                                                       << "{define: C base-fret 3 frets x 1 3 3 3 1}";
        QTest::newRow("two-digit frets are separated") << kHighC << 0 << "C x-x-10-9-8-8"
                                                       << "{define: C base-fret 8 frets x x 3 2 1 1}";
        QTest::newRow("barre at 8") << kBarreC << 0 << "C 8-10-10-9-8-8" << "{define: C base-fret 8 frets 1 3 3 2 1 1}";
        // The barre frets 8 10 10 9 8 8 less the capo 7 become 133211. A plain text line gets the
        // capo appended, while ChordPro gets a separate {capo: 7} line before the definition.
        QTest::newRow("barre at 8 with the capo on 7") << kBarreC << 7 << "C 133211 (капо 7)"
                                                       << "{capo: 7}\n{define: C base-fret 1 frets 1 3 3 2 1 1}";
        // A cap of -1, with nothing chosen in the selector, gives the same output as no capo.
        QTest::newRow("capo selector without selection counts from the nut")
            << kOpenC << -1 << "C x32010" << "{define: C base-fret 1 frets x 3 2 0 1 0}";
    }
    void copiedForms()
    {
        QFETCH(ChordVariant, variant);
        QFETCH(int, cap);
        QFETCH(QString, plain);
        QFETCH(QString, chordPro);
        // The fingering is computed once and shared by both formatters. The formatters still take
        // cap so they can add the capo note.
        const auto f = chords::fingering(variant, cap);
        QCOMPARE(chords::plainChordText(QStringLiteral("C"), f, cap), plain);
        QCOMPARE(chords::chordProText(QStringLiteral("C"), f, cap), chordPro);
    }

    // The name adds the variant count and, when a capo is set, the capo fret. Strings are
    // described from 6 to 1 unless topDown, and only the first entry says "струна". A muted string
    // still reports its alternating bass and its optional fret.
    void boardSpeaks_data()
    {
        QTest::addColumn<ChordVariant>("variant");
        QTest::addColumn<int>("cap");
        QTest::addColumn<bool>("topDown");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("open C, string 6 at the top")
            << kOpenC << 0 << false << "C, Мажорное трезвучие, вариант 1 из 7"
            << "6-я струна не звучит — переменный бас, 3-й лад по желанию; 5-я — 3-й лад, бас; 4-я — 2-й лад; "
               "3-я — открытая; 2-я — 1-й лад; 1-я — открытая, 3-й лад по желанию";
        QTest::newRow("mirrored top to bottom: string 1 first")
            << kOpenC << 0 << true << "C, Мажорное трезвучие, вариант 1 из 7"
            << "1-я струна — открытая, 3-й лад по желанию; 2-я — 1-й лад; 3-я — открытая; 4-я — 2-й лад; "
               "5-я — 3-й лад, бас; 6-я не звучит — переменный бас, 3-й лад по желанию";
        // Under capo 3, the strings at the capo are described as open from the capo. The
        // alternating bass moves to string 4, which is kAShapeC's red string.
        QTest::newRow("A-shape under the capo on 3")
            << kAShapeC << 3 << false << "C, Мажорное трезвучие, вариант 1 из 7, каподастр на 3-м ладу"
            << "6-я струна не звучит; 5-я — открытая, от каподастра, бас; 4-я — 5-й лад, переменный бас; "
               "3-я — 5-й лад; 2-я — 5-й лад; 1-я — открытая, от каподастра";
        // An empty marks grid gives the fixed "not shown" name and an empty description.
        QTest::newRow("a variant that does not fit the capo: nothing shown")
            << kOpenC << 3 << false << "Гриф: аккорд не показан" << "";
    }
    void boardSpeaks()
    {
        QFETCH(ChordVariant, variant);
        QFETCH(int, cap);
        QFETCH(bool, topDown);
        QFETCH(QString, name);
        QFETCH(QString, description);
        const MarksGrid marks = marksOf(variant, cap);
        const QString n = chords::boardName(QStringLiteral("C"), QStringLiteral("Мажорное трезвучие"), 1, 7, cap, marks);
        const QString d = chords::boardDescription(variant, cap, marks, topDown);
        // The two texts are printed before the comparisons, so the actual wording can be read in
        // the log when a row fails.
        qInfo("%s | %s", qPrintable(n), qPrintable(d));
        QCOMPARE(n, name);
        QCOMPARE(d, description);
    }
};

// This builds a main on QCoreApplication. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestChordText)
#include "tst_chordtext.moc"
