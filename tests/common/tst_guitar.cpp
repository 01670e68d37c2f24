// The guitar tables every part shares: the slot rule of the shape file both
// ways, and the note and accidental names of the buttons and sequence files.
#include "guitar.h"

#include <QTest>

class TestGuitar : public QObject {
    Q_OBJECT

private slots:
    void slotRule_data()
    {
        QTest::addColumn<int>("line");   // name-list line, from 0
        QTest::addColumn<int>("chordN"); // first record of the chord
        QTest::newRow("first chord: record 1") << 0 << 1;
        QTest::newRow("second chord: record 9") << 1 << 9;
        QTest::newRow("line 40: record 321") << 40 << 321;
        QTest::newRow("no line selected: record -7") << -1 << -7;
        QTest::newRow("sequence type -1: line -2, record -15") << -2 << -15;
        QTest::newRow("line 268435455: the last whole record") << 268435455 << 2147483641;
    }
    void slotRule()
    {
        QFETCH(int, line);
        QFETCH(int, chordN);
        QCOMPARE(guitar::chordRecord(line), chordN);
        QCOMPARE(guitar::chordLine(chordN), line);
        // Sequence files count types from 1.
        QCOMPARE(guitar::typeRecord(line + 1), chordN);
        QCOMPARE(guitar::recordType(chordN), line + 1);
    }

    void recordsBetweenChordsBelongToTheChordThatOwnsThem_data()
    {
        QTest::addColumn<int>("chordN");
        QTest::addColumn<int>("line");       // chordLine: the chord whose slots hold the record
        QTest::addColumn<int>("storedLine"); // the settings restore: chordN div 8, toward zero
        QTest::newRow("record 8: slot 8 of chord 0") << 8 << 0 << 1;
        QTest::newRow("record 16: slot 8 of chord 1") << 16 << 1 << 2;
        QTest::newRow("record 0, before the first chord") << 0 << -1 << 0;
        QTest::newRow("record -7: chord -1") << -7 << -1 << 0;
        QTest::newRow("the smallest number") << int(-2147483647 - 1) << -268435457 << -268435456;
        QTest::newRow("the largest number") << 2147483647 << 268435455 << 268435455;
    }
    void recordsBetweenChordsBelongToTheChordThatOwnsThem()
    {
        QFETCH(int, chordN);
        QFETCH(int, line);
        QFETCH(int, storedLine);
        QCOMPARE(guitar::chordLine(chordN), line);
        QCOMPARE(guitar::storedChordLine(chordN), storedLine);
    }

    void notes_data()
    {
        QTest::addColumn<char>("letter");
        QTest::addColumn<int>("semitones"); // −1: no note
        QTest::newRow("C") << 'C' << 0;
        QTest::newRow("E") << 'E' << 4;
        QTest::newRow("F") << 'F' << 5;
        QTest::newRow("H is a semitone below C") << 'H' << 11;
        QTest::newRow("B is a tone below C") << 'B' << 10;
        QTest::newRow("lower case is no note") << 'c' << -1;
        QTest::newRow("accidental sign is no note") << '#' << -1;
    }
    void notes()
    {
        QFETCH(char, letter);
        QFETCH(int, semitones);
        QCOMPARE(guitar::semitonesOf(letter).value_or(-1), semitones);
        if (semitones >= 0)
            QCOMPARE(guitar::letterOf(semitones), letter);
    }

    void semitonesWithoutAButtonHaveNoLetter()
    {
        for (int s : {1, 3, 6, 8, -1, 12})
            QCOMPARE(guitar::letterOf(s), '\0');
    }

    void accidentals_data()
    {
        QTest::addColumn<char>("sign");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("up a tone") << '+' << 2 << QStringLiteral("##");
        QTest::newRow("up a semitone") << '#' << 1 << QStringLiteral("#");
        QTest::newRow("natural") << 'P' << 0 << QString();
        QTest::newRow("down a semitone") << 'b' << -1 << QStringLiteral("b");
        QTest::newRow("down a tone") << '-' << -2 << QStringLiteral("bb");
    }
    void accidentals()
    {
        QFETCH(char, sign);
        QFETCH(int, step);
        QFETCH(QString, sheet);
        QCOMPARE(guitar::stepOf(sign).value_or(99), step);
        QCOMPARE(guitar::signOf(step), sign);
        const std::string_view text = guitar::sheetSigns(step);
        QCOMPARE(QLatin1StringView(text.data(), qsizetype(text.size())), sheet);
    }

    void stepsOutsideTheButtonsHaveNoSign()
    {
        QCOMPARE(guitar::signOf(3), '\0');
        QCOMPARE(guitar::signOf(-3), '\0');
        QVERIFY(guitar::sheetSigns(3).empty());
        QVERIFY(!guitar::stepOf('x').has_value());
    }

    void openStringsAreTheStandardTuning()
    {
        // e B G D A E from string 1 to 6; the fifth fret of each string but
        // the third sounds the next string up, the fourth fret of string 3 does.
        for (int s = 2; s <= guitar::StringCount; ++s) {
            const int fret = s == 3 ? 4 : 5;
            QCOMPARE(guitar::pitchClass(s, fret), guitar::pitchClass(s - 1, 0));
        }
        QCOMPARE(guitar::pitchClass(6, 0), 4);  // E
        QCOMPARE(guitar::pitchClass(5, 3), 0);  // C on the A string
        QCOMPARE(guitar::pitchClass(1, 12), 4); // an octave up
    }
};

QTEST_GUILESS_MAIN(TestGuitar)
#include "tst_guitar.moc"
