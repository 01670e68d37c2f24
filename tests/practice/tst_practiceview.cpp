// What the player panel shows of practice, as text, and the practice
// settings kept per sequence file.

#include "practiceview.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace practice;

// Each slot is one test case; each _data slot fills rows that QFETCH reads back in the slot of the
// same name without the suffix.
class TestPracticeView : public QObject {
    Q_OBJECT

private slots:
    void statusLines_data()
    {
        QTest::addColumn<int>("tempo");
        QTest::addColumn<int>("shift");
        QTest::addColumn<int>("first"); // 0: unset
        QTest::addColumn<int>("last");  // 0: unset
        QTest::addColumn<bool>("simplified");
        QTest::addColumn<bool>("showNext");
        QTest::addColumn<QString>("line");

        QTest::newRow("defaults: the tempo alone") << 100 << 0 << 0 << 0 << false << true << u"Темп 100 %"_s;
        QTest::newRow("the example") << 75 << 2 << 5 << 12 << false << true << u"Темп 75 % · +2 · повтор 5–12"_s;
        // The expected text uses the Unicode minus sign, so a key shift of -3 must not be
        // formatted with a plain hyphen.
        QTest::newRow("down: a minus sign, not a hyphen")
            << 100 << -3 << 0 << 0 << false << true << u"Темп 100 % · −3"_s;
        // Equal first and last chords give one number rather than a range such as 4–4.
        QTest::newRow("one chord looped") << 100 << 0 << 4 << 4 << false << true << u"Темп 100 % · повтор 4"_s;
        QTest::newRow("start unset: from 1") << 100 << 0 << 0 << 6 << false << true << u"Темп 100 % · повтор 1–6"_s;
        QTest::newRow("end unset: to the end")
            << 100 << 0 << 3 << 0 << false << true << u"Темп 100 % · повтор 3–конец"_s;
        // Here simplified is on and showNext is off, and each of them adds its own part to the
        // line; showNext set to true, as in every other row, adds nothing.
        QTest::newRow("both options") << 150 << 0 << 0 << 0 << true << false
                                      << u"Темп 150 % · упрощённо · без «Далее»"_s;
    }
    void statusLines()
    {
        QFETCH(int, tempo);
        QFETCH(int, shift);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(bool, simplified);
        QFETCH(bool, showNext);
        QFETCH(QString, line);
        StatusParts parts;
        parts.tempoPercent = tempo;
        parts.keyShift = shift;
        // Zero is only a marker in the table: the loop ends are left unassigned, so statusLine
        // sees them as unset, not as chord zero.
        if (first > 0)
            parts.loopFirst = first;
        if (last > 0)
            parts.loopLast = last;
        parts.simplified = simplified;
        parts.showNext = showNext;
        QCOMPARE(statusLine(parts), line);
    }

    void chordTexts()
    {
        QCOMPARE(nextChordText(u"G"_s, 3), u"Далее: G · 3"_s);
        // A shape that differs from the chord adds the shape and the capo; the same shape with
        // capo 0, or an empty shape with any capo, gives only the chord name.
        QCOMPARE(chordCaption(u"Cm"_s, u"Am"_s, 3), u"Cm (форма Am, каподастр 3)"_s);
        QCOMPARE(chordCaption(u"Cm"_s, u"Cm"_s, 0), u"Cm"_s);
        QCOMPARE(chordCaption(u"Cm"_s, QString(), 8), u"Cm"_s); // no capo selected
    }

    void chordNames_data()
    {
        QTest::addColumn<char>("letter");
        QTest::addColumn<int>("accidental");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("name");
        // shortName is the library's type name; maj adds no suffix, and a name beginning with C,
        // such as Cm, has that C replaced by the given letter, as the D row shows.
        QTest::newRow("major adds nothing") << 'C' << 0 << u"maj"_s << u"C"_s;
        QTest::newRow("minor") << 'A' << 0 << u"m"_s << u"Am"_s;
        QTest::newRow("a library writing its names on C") << 'D' << 0 << u"Cm"_s << u"Dm"_s;
        QTest::newRow("sharp seventh") << 'F' << 1 << u"7"_s << u"F#7"_s;
        QTest::newRow("the program's B is B flat") << 'B' << 0 << u"maj"_s << u"B"_s;
        QTest::newRow("E flat minor") << 'E' << -1 << u"m"_s << u"Ebm"_s;
        // The accidental is written as that many signs: 2 gives two sharps and -1 gives one b.
        QTest::newRow("double sharp") << 'F' << 2 << u"m"_s << u"F##m"_s;
    }
    void chordNames()
    {
        QFETCH(char, letter);
        QFETCH(int, accidental);
        QFETCH(QString, shortName);
        QFETCH(QString, name);
        QCOMPARE(chordName(letter, accidental, shortName), name);
    }

    void keptLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("kept");
        // Each line is tempo;shift;path, and toLines writes the same text back for entries that
        // read correctly.
        QTest::newRow("round trip") << QStringList{u"75;2;/a/song.ply"_s, u"100;-1;/b/x.ply"_s}
                                    << QStringList{u"75;2;/a/song.ply"_s, u"100;-1;/b/x.ply"_s};
        // Only the first two semicolons split fields; every later one belongs to the path.
        QTest::newRow("a path with semicolons")
            << QStringList{u"90;0;/a;b/c.ply"_s} << QStringList{u"90;0;/a;b/c.ply"_s};
        // Dropped in turn: a tempo that is not a number, a line with two fields, a shift that is
        // not a number, and an empty path.
        QTest::newRow("unreadable lines are left out")
            << QStringList{u"fast;0;/a.ply"_s, u"90;0"_s, u"90;x;/b.ply"_s, u"90;0;"_s, u"80;1;/c.ply"_s}
            << QStringList{u"80;1;/c.ply"_s};
        // Tempo is clamped to 50–150 and shift to -6–6, so 300 becomes 150, 10 becomes 50, and 9
        // and -9 become 6 and -6.
        QTest::newRow("out of range is brought in")
            << QStringList{u"300;9;/a.ply"_s, u"10;-9;/b.ply"_s} << QStringList{u"150;6;/a.ply"_s, u"50;-6;/b.ply"_s};
        QTest::newRow("a path twice: the first counts")
            << QStringList{u"75;1;/a.ply"_s, u"100;0;/a.ply"_s} << QStringList{u"75;1;/a.ply"_s};
    }
    void keptLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, kept);
        QCOMPARE(KeptPractice::fromLines(lines).toLines(), kept);
    }

    void rememberPutsTheFileFirstAndKeepsFifty()
    {
        KeptPractice kept;
        // Sixty files are remembered in order, so file 60 stands first and the ten oldest, 1 to
        // 10, fall off past MaxKeptFiles, leaving 11 last.
        for (int k = 1; k <= 60; ++k)
            kept.remember({u"/s/%1.ply"_s.arg(k), 100, 0});
        QCOMPARE(kept.entries().size(), size_t(KeptPractice::MaxKeptFiles));
        QCOMPARE(kept.entries().front().path, u"/s/60.ply"_s);
        QCOMPARE(kept.entries().back().path, u"/s/11.ply"_s);
        QVERIFY(!kept.find(u"/s/10.ply"_s));
        // A file used again moves to the front with its new settings, once.
        kept.remember({u"/s/30.ply"_s, 80, -2});
        // The size is unchanged because the existing entry for 30 is moved to the front, not added
        // a second time, so 11 is still the last entry.
        QCOMPARE(kept.entries().size(), size_t(KeptPractice::MaxKeptFiles));
        QCOMPARE(kept.entries().front(), (KeptSettings{u"/s/30.ply"_s, 80, -2}));
        QCOMPARE(kept.find(u"/s/30.ply"_s), (std::optional<KeptSettings>{{u"/s/30.ply"_s, 80, -2}}));
        QCOMPARE(kept.entries().back().path, u"/s/11.ply"_s);
        // Read back from its lines, nothing changes.
        QCOMPARE(KeptPractice::fromLines(kept.toLines()).entries(), kept.entries());
    }
};

// QTEST_GUILESS_MAIN builds main with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestPracticeView)
#include "tst_practiceview.moc"
