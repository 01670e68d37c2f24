// Transposition, ordering, stepping and the random pick of the variant slots.
#include "variantset.h"

#include <QTest>

namespace {

// Builds a slot array with one present record per listed base fret, in list order. reserved[0]
// keeps each record's index so the tests can see where order() moved it, and slots past the list
// stay zero.
VariantSlots withBases(std::initializer_list<int> bases)
{
    VariantSlots s{};
    std::size_t i = 0;
    for (int b : bases) {
        s[i].baseFret = static_cast<std::uint8_t>(b);
        s[i].present = 1;
        s[i].reserved = {static_cast<std::uint8_t>(i), 0}; // marks where a record came from
        ++i;
    }
    return s;
}

// Renders every slot as baseFret/origin-index, separated by spaces, so one string compares the
// whole array, e.g. "0/5 3/4 ...".
QString bases(const VariantSlots &s)
{
    QStringList out;
    for (const auto &v : s)
        out << QString::number(v.baseFret) + QLatin1Char('/') + QString::number(v.reserved[0]);
    return out.join(QLatin1Char(' '));
}

} // namespace

Q_DECLARE_METATYPE(VariantSlots)

class TestVariantSet : public QObject {
    Q_OBJECT
private slots:
    // The expected base fret is stored + shift1 + shift2 after a single correction. A negative sum
    // gains 12, and a sum of 12 or more loses 12 once, so 11 + 11 + 2 = 24 ends at 12, not 0.
    // emptySlot applies the same rule to fret 0.
    void transposeMovesOnlyTheBaseFret_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shift1");
        QTest::addColumn<int>("shift2");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("emptySlot"); // an empty slot stored at fret 0
        QTest::newRow("C natural keeps the stored fret") << 5 << 0 << 0 << 5 << 0;
        QTest::newRow("C flat wraps 0 to 11") << 0 << 0 << -1 << 11 << 11;
        QTest::newRow("C double flat wraps 0 to 10") << 0 << 0 << -2 << 10 << 10;
        QTest::newRow("H double sharp: 10 gives 23, less 12") << 10 << 11 << 2 << 11 << 1;
        QTest::newRow("H double sharp: 11 gives 24, less 12 once only") << 11 << 11 << 2 << 12 << 1;
        QTest::newRow("D from 3 is 5") << 3 << 2 << 0 << 5 << 2;
        QTest::newRow("exactly 12 wraps to 0") << 5 << 7 << 0 << 0 << 7;
        // The sum is taken in 64 bits before one 12 is subtracted, and only the low byte is kept
        // to match the 8-bit baseFret, so an INT_MAX shift must not overflow.
        QTest::newRow("absurd shift from a settings file does not overflow")
            << 3 << std::numeric_limits<int>::max() << 2 << static_cast<int>((3LL + INT_MAX + 2 - 12) & 0xFF)
            << static_cast<int>((0LL + INT_MAX + 2 - 12) & 0xFF);
    }
    // Only slot 3 carries string frets and a ring. Those must come through unchanged, while slot
    // 0, stored at fret 0, must get the shifted value.
    void transposeMovesOnlyTheBaseFret()
    {
        QFETCH(int, stored);
        QFETCH(int, shift1);
        QFETCH(int, shift2);
        QFETCH(int, expected);
        QFETCH(int, emptySlot);
        VariantSlots s{};
        s[3].baseFret = static_cast<std::uint8_t>(stored);
        s[3].stringFret = {1, 2, 3, 4, 5, 255};
        s[3].ring1Fret = 2;
        VariantSlots before = s;
        variants::transpose(s, shift1, shift2);
        QCOMPARE(int(s[3].baseFret), expected);
        QCOMPARE(s[3].stringFret, before[3].stringFret);
        QCOMPARE(int(s[3].ring1Fret), 2);
        // Empty slots are moved as well.
        QCOMPARE(int(s[0].baseFret), emptySlot);
    }

    // Only the first six slots are sorted by base fret, and stably. Slots 7 and 8 keep their
    // place, as the "1/6 2/7" tail of the first row shows.
    void orderSortsSlotsOneToSixStably_data()
    {
        QTest::addColumn<VariantSlots>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("already ordered")
            << withBases({0, 3, 5, 7, 8, 10, 1, 2}) << QStringLiteral("0/0 3/1 5/2 7/3 8/4 10/5 1/6 2/7");
        QTest::newRow("reversed")
            << withBases({10, 8, 7, 5, 3, 0, 0, 0}) << QStringLiteral("0/5 3/4 5/3 7/2 8/1 10/0 0/6 0/7");
        QTest::newRow("equal base frets keep file order")
            << withBases({5, 3, 5, 3, 9, 1, 0, 0}) << QStringLiteral("1/5 3/1 3/3 5/0 5/2 9/4 0/6 0/7");
        QTest::newRow("slot 7 with base 0 stays behind")
            << withBases({4, 5, 6, 7, 8, 9, 0, 0}) << QStringLiteral("4/0 5/1 6/2 7/3 8/4 9/5 0/6 0/7");
    }
    void orderSortsSlotsOneToSixStably()
    {
        QFETCH(VariantSlots, input);
        QFETCH(QString, expected);
        variants::order(input);
        QCOMPARE(bases(input), expected);
    }

    // Presence plays no part in the ordering: empty slot 4 with base 1 sorts ahead of the present
    // slots with bases 5, 7 and 9.
    void emptySlotIsOrderedByItsBaseFretToo()
    {
        VariantSlots s = withBases({5, 7, 9});
        s[3].baseFret = 1; // empty slot 4 with a low base fret
        s[4].baseFret = 11;
        s[5].baseFret = 11;
        variants::order(s);
        QCOMPARE(int(s[0].present), 0);
        QCOMPARE(int(s[0].baseFret), 1);
        QCOMPARE(int(s[1].baseFret), 5);
    }

    // Slot numbers are 1-based, and the first presentCount slots are marked present. nextSlot
    // wraps to 1 when the following slot is empty or past 8. prevSlot wraps only 1 to 8 and
    // otherwise subtracts one, even outside 1..8 (12 gives 11, -3 gives -4).
    void stepping_data()
    {
        QTest::addColumn<int>("presentCount");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("prev");
        QTest::newRow("middle") << 5 << 3 << 4 << 2;
        QTest::newRow("next at an empty slot wraps to 1") << 3 << 3 << 1 << 2;
        QTest::newRow("next from 8 gives 1") << 8 << 8 << 1 << 7;
        QTest::newRow("prev from 1 gives 8") << 3 << 1 << 2 << 8;
        QTest::newRow("from a slot number outside 1..8") << 8 << 12 << 1 << 11;
        QTest::newRow("from a negative slot number") << 8 << -3 << 1 << -4;
    }
    void stepping()
    {
        QFETCH(int, presentCount);
        QFETCH(int, from);
        QFETCH(int, next);
        QFETCH(int, prev);
        VariantSlots s{};
        for (int i = 0; i < presentCount; ++i)
            s[static_cast<std::size_t>(i)].present = 1;
        QCOMPARE(variants::nextSlot(from, s), next);
        QCOMPARE(variants::prevSlot(from), prev);
    }

    // Two generators given one seed must give the same 2000 draws, each in 0..4, and all five
    // values must turn up.
    void randomIsRepeatableForOneSeedAndStaysInRange()
    {
        variants::Random a;
        variants::Random b;
        a.seed(45'678'901);
        b.seed(45'678'901);
        QSet<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const int x = a.next(5);
            QCOMPARE(b.next(5), x);
            QVERIFY(x >= 0 && x < 5);
            seen.insert(x);
        }
        QCOMPARE(seen.size(), 5); // every slot 1..5 can come up
    }
};

QTEST_GUILESS_MAIN(TestVariantSet)
#include "tst_variantset.moc"
