// The capo suggestion on the bundled chord library: hand-made songs whose
// easiest capo a guitarist knows, and the figure of single fingerings.

#include "capo.h"
#include "chordpipeline.h"
#include "chordsymbol.h"
#include "chordtext.h"
#include "guitar.h"
#include "namelist.h"
#include "shapefile.h"
#include "songchords.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace practice;

using Frets = std::array<int, 6>; // string 6 → 1, −1 muted

namespace {

QString dataFile(const char *name)
{
    return QStringLiteral(VIRSALON_DATA_DIR "/") + QLatin1String(name);
}

// A variant from frets string 6 → 1 (−1 muted), base fret 0.
ChordVariant fingering(Frets fretsLowToHigh)
{
    ChordVariant v;
    v.present = 1;
    for (int s = 1; s <= 6; ++s) {
        const int f = fretsLowToHigh[static_cast<size_t>(6 - s)];
        v.stringFret[static_cast<size_t>(s - 1)] = f < 0 ? ChordVariant::Muted : static_cast<std::uint8_t>(f);
    }
    return v;
}

} // namespace

class TestCapo : public QObject {
    Q_OBJECT

private slots:
    void fingeringFigures_data()
    {
        QTest::addColumn<Frets>("frets");
        QTest::addColumn<int>("capo");
        QTest::addColumn<double>("figure");
        QTest::newRow("open E minor: two fingers") << Frets{0, 2, 2, 0, 0, 0} << 0 << 1.0;
        QTest::newRow("open C: three fingers") << Frets{-1, 3, 2, 0, 1, 0} << 0 << 1.5;
        QTest::newRow("F barre: barre and 3 fingers above")
            << Frets{1, 3, 3, 2, 1, 1} << 0 << BarreCost + 4 * FingerCost;
        QTest::newRow("B minor barre at 2")
            << Frets{-1, 2, 4, 4, 3, 2} << 0 << BarreCost + 4 * FingerCost;
        QTest::newRow("A barre at the fifth fret: two frets up the neck")
            << Frets{5, 7, 7, 6, 5, 5} << 0 << BarreCost + 4 * FingerCost + 2 * HeightCost;
        QTest::newRow("C shape behind capo 3: open C, a fret higher on the neck")
            << Frets{-1, 6, 5, 3, 4, 3} << 3 << 1.5 + HeightCost;
        QTest::newRow("open strings behind capo 5") << Frets{5, 5, 5, 5, 5, 5} << 5 << 2 * HeightCost;
        QTest::newRow("stretch of four frets") << Frets{-1, -1, 1, 5, 1, -1} << 0 << 1.5 + 2 * SpanCost;
        QTest::newRow("all open") << Frets{0, 0, 0, 0, 0, 0} << 0 << 0.0;
    }
    void fingeringFigures()
    {
        QFETCH(Frets, frets);
        QFETCH(int, capo);
        QFETCH(double, figure);
        QCOMPARE(variantDifficulty(fingering(frets), capo), figure);
    }

    void shapeNames()
    {
        const QStringList names{u"maj"_s, u"m"_s, u"7"_s};
        QCOMPARE(shapeName(0, 2, names, 3), u"Am-форма"_s); // C minor, capo 3
        QCOMPARE(shapeName(3, 1, names, 1), u"D-форма"_s);  // E flat, capo 1
        QCOMPARE(shapeName(1, 2, names, 2), u"Hm-форма"_s); // C sharp minor, capo 2: the program's H
        QCOMPARE(shapeName(8, 3, names, 0), u"G#7-форма"_s);
    }

    void songs_data()
    {
        QTest::addColumn<QByteArray>("sequence");
        QTest::addColumn<QList<int>>("best"); // the capo frets that may come first
        QTest::addColumn<int>("worstNotBefore"); // a capo that must not come first
        // E flat, A flat, B flat, C minor: all barre chords without a capo.
        QTest::newRow("E flat with barre chords favours capo 1 or 3")
            << QByteArray("500\r\n0\r\n0\r\nEb0114R\r\nAb0114R\r\nBP0114R\r\nCP0214R\r\nEb0114R\r\n")
            << QList<int>{1, 3} << 0;
        // G, C, D, E minor: open chords as they are.
        QTest::newRow("G with open chords favours no capo")
            << QByteArray("500\r\n0\r\n0\r\nGP0114R\r\nCP0114R\r\nDP0114R\r\nEP0214R\r\n") << QList<int>{0} << 1;
    }
    void songs()
    {
        QFETCH(QByteArray, sequence);
        QFETCH(QList<int>, best);
        QFETCH(int, worstNotBefore);
        const QStringList names = loadNameList(dataFile("cnamshrt.crd"));
        ShapeFile shapes(dataFile("01.crd"));
        const Song song = readSong(sequence);
        const std::vector<CapoChoice> choices = suggestCapo(song, names, shapes);
        QCOMPARE(choices.size(), size_t(8));
        QStringList table;
        for (const CapoChoice &c : choices)
            table << u"%1\t%2\t%3"_s.arg(c.capo).arg(c.figure).arg(c.shapes.join(u' '));
        const QString shown = table.join(u'\n');
        QVERIFY2(best.contains(choices.front().capo), qPrintable(shown));
        QVERIFY2(choices.front().capo != worstNotBefore, qPrintable(shown));
        for (size_t i = 1; i < choices.size(); ++i)
            QVERIFY(choices[i - 1].figure <= choices[i].figure);
        // Every capo once; the shapes in the order the chords first come.
        QSet<int> capos;
        for (const CapoChoice &c : choices) {
            capos.insert(c.capo);
            QCOMPARE(c.shapes.size(), qsizetype(4));
        }
        QCOMPARE(capos.size(), 8);
    }

    void eFlatShapes()
    {
        const QStringList names = loadNameList(dataFile("cnamshrt.crd"));
        ShapeFile shapes(dataFile("01.crd"));
        const Song song = readSong("500\r\n0\r\n0\r\nEb0114R\r\nAb0114R\r\nBP0114R\r\nCP0214R\r\nEb0114R\r\n");
        for (const CapoChoice &c : suggestCapo(song, names, shapes)) {
            if (c.capo == 3)
                QCOMPARE(c.shapes, (QStringList{u"C-форма"_s, u"F-форма"_s, u"G-форма"_s, u"Am-форма"_s}));
            if (c.capo == 1)
                QCOMPARE(c.shapes, (QStringList{u"D-форма"_s, u"G-форма"_s, u"A-форма"_s, u"Hm-форма"_s}));
        }
    }

    // The slot the board is sent to with a capo: its easiest variant, an open
    // shape from the capo where the library has one (frets counted from the capo).
    void easiestSlots_data()
    {
        QTest::addColumn<int>("root");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("capo");
        QTest::addColumn<QString>("frets"); // empty: no slot
        QTest::newRow("E flat, capo 3: the C shape") << 3 << 1 << 3 << u"x32010"_s;
        QTest::newRow("B flat, capo 3: the G shape") << 10 << 1 << 3 << u"320003"_s;
        QTest::newRow("C minor, capo 3: the A minor shape") << 0 << 2 << 3 << u"xxx210"_s;
        QTest::newRow("E minor, no capo: the open shape with fewest fingers") << 4 << 2 << 0 << u"xx2000"_s;
        QTest::newRow("a type the library lacks") << 0 << 999 << 3 << QString();
    }
    void easiestSlots()
    {
        QFETCH(int, root);
        QFETCH(int, type);
        QFETCH(int, capo);
        QFETCH(QString, frets);
        ShapeFile shapes(dataFile("01.crd"));
        const std::optional<int> slot = easiestSlot(shapes, root, type, capo);
        QCOMPARE(slot.has_value(), !frets.isEmpty());
        if (!slot)
            return;
        // The variant the board shows in that slot, after its load and order.
        chords::ChordState state = chordStateAt(root, type, capo);
        shapes.open();
        QVERIFY(chords::loadVariants(shapes, state));
        chords::orderVariants(state);
        state.locchordN = *slot;
        QVERIFY(chords::selectVariant(state));
        QCOMPARE(chords::fretsText(chords::fingering(state.curVariant, capo), capo), frets);
        // No slot is easier.
        for (int other = 1; other <= guitar::SlotCount; ++other) {
            chords::ChordState s = state;
            s.locchordN = other;
            MarksGrid grid;
            if (chords::selectVariant(s) && chords::drawVariant(s, grid) == MarksResult::Drawn)
                QVERIFY(variantDifficulty(state.curVariant, capo) <= variantDifficulty(s.curVariant, capo));
        }
    }
};

QTEST_GUILESS_MAIN(TestCapo)
#include "tst_capo.moc"
