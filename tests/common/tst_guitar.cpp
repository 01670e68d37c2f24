// The guitar tables every part shares: the slot rule of the shape file both
// ways, the note and accidental names of the buttons and sequence files, the
// pitch-class normaliser and the sounding names, checked by the properties
// they must have.
#include "guitar.h"

#include <QSet>
#include <QTest>

#include <cstdlib>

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

    // The note buttons, checked by what must hold of them rather than row by
    // row: each letter names one pitch class and back, the naturals C D E F
    // G A H are the major scale, and B is a semitone below H.
    void noteLettersAndPitchClassesMapBothWays()
    {
        int letters = 0;
        for (int c = 0; c < 256; ++c) {
            const char letter = static_cast<char>(c);
            const std::optional<int> semitones = guitar::semitonesOf(letter);
            if (!semitones)
                continue;
            ++letters;
            QVERIFY(letter >= 'A' && letter <= 'H');
            QVERIFY(*semitones >= 0 && *semitones <= 11);
            QCOMPARE(guitar::letterOf(*semitones), letter);
        }
        QCOMPARE(letters, int(guitar::Notes.size()));
        int buttons = 0;
        for (int s = -24; s < 36; ++s) {
            const char letter = guitar::letterOf(s);
            if (letter == '\0')
                continue;
            ++buttons;
            QCOMPARE(guitar::semitonesOf(letter), std::optional<int>(s)); // only 0..11 have a letter
        }
        QCOMPARE(buttons, letters);
    }
    void naturalsAreTheMajorScaleAndBIsBelowH()
    {
        const char naturals[] = "CDEFGAH";
        const int steps[] = {2, 2, 1, 2, 2, 2, 1}; // the last back up to C
        for (int i = 0; i < 7; ++i) {
            const int from = *guitar::semitonesOf(naturals[i]);
            const int to = i == 6 ? 12 : *guitar::semitonesOf(naturals[i + 1]);
            QCOMPARE(to - from, steps[i]);
        }
        QCOMPARE(*guitar::semitonesOf('B'), *guitar::semitonesOf('H') - 1);
    }

    // The accidentals: each sign one step and back, steps only −2..+2,
    // panel order from up a tone to down a tone, and the sheet spelling
    // as many "#" or "b" as steps.
    void accidentalSignsAndStepsMapBothWays()
    {
        int signs = 0;
        for (int c = 0; c < 256; ++c) {
            const char sign = static_cast<char>(c);
            if (const std::optional<int> step = guitar::stepOf(sign)) {
                QCOMPARE(guitar::signOf(*step), sign);
                ++signs;
            }
        }
        QCOMPARE(signs, int(guitar::Accidentals.size()));
        for (int step = -4; step <= 4; ++step) {
            const bool button = step >= -2 && step <= 2;
            QCOMPARE(guitar::signOf(step) != '\0', button);
            const std::string_view sheet = guitar::sheetSigns(step);
            const std::string_view expected = std::string_view(step > 0 ? "##" : "bb").substr(0, std::abs(step));
            const std::string_view want = button ? expected : std::string_view();
            QCOMPARE(QByteArray(sheet.data(), qsizetype(sheet.size())), QByteArray(want.data(), qsizetype(want.size())));
            if (button)
                QCOMPARE(guitar::stepOf(guitar::signOf(step)), std::optional<int>(step));
        }
        for (std::size_t i = 1; i < guitar::Accidentals.size(); ++i)
            QCOMPARE(guitar::Accidentals[i].step, guitar::Accidentals[i - 1].step - 1);
        // The signs sequence files write, from down a tone to up a tone.
        QByteArray written;
        for (int step = -2; step <= 2; ++step)
            written += guitar::signOf(step);
        QCOMPARE(written, QByteArray("-bP#+"));
    }

    // One normaliser for pitch classes: any number of semitones, negative
    // ones too, to 0..11, the same in every octave.
    void pitchClassOfWrapsEveryOctave()
    {
        for (int n = -60; n <= 60; ++n) {
            const int pc = guitar::pitchClassOf(n);
            QVERIFY(pc >= 0 && pc <= 11);
            QCOMPARE((n - pc) % 12, 0);
            QCOMPARE(guitar::pitchClassOf(n + 12), pc);
        }
        QCOMPARE(guitar::pitchClassOf(-2147483647 - 1), 4); // the smallest int, without overflow: 2^31 = 8 mod 12
    }

    // The sounding names read back to their pitch class: an English letter
    // (B natural) and at most one sign; the seven naturals have none.
    void soundingNamesReadBackToTheirPitchClass()
    {
        QSet<QByteArray> seen;
        for (int pc = 0; pc < 12; ++pc) {
            const std::string_view name = guitar::soundingName(pc);
            QVERIFY(name.size() == 1 || name.size() == 2);
            const char letter = name[0] == 'B' ? 'H' : name[0]; // English B is the program's H
            const int sign = name.size() == 1 ? 0 : name[1] == '#' ? 1 : name[1] == 'b' ? -1 : 99;
            QVERIFY(guitar::semitonesOf(letter) && letter != 'B');
            QCOMPARE(guitar::pitchClassOf(*guitar::semitonesOf(letter) + sign), pc);
            QCOMPARE(sign == 0, guitar::letterOf(pc) != '\0' && guitar::letterOf(pc) != 'B');
            seen.insert(QByteArray(name.data(), qsizetype(name.size())));
            QCOMPARE(guitar::soundingName(pc + 24), name);
            QCOMPARE(guitar::soundingName(pc - 36), name);
        }
        QCOMPARE(seen.size(), 12);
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
