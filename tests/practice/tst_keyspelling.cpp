// The key of a song from its chords, and its chords spelled in the key they
// are moved to: the guitarist's E flat song goes up to E with sharps, not to
// F flat; every key for every move keeps one letter per degree.

#include "keyspelling.h"
#include "guitar.h"
#include "songchords.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace practice;

namespace {

// Names per chord type, handed to songProfile and transposeSong; the rows below number types from
// 1 in this order, so type 1 is maj, 2 is m and 3 is 7.
const QStringList kShortNames{u"maj"_s, u"m"_s, u"7"_s, u"maj7"_s, u"m7"_s, u"6"_s, u"m6"_s, u"9"_s, u"m9"_s,
                              u"maj9"_s, u"add9"_s, u"m(add9)"_s, u"sus2"_s, u"sus4"_s, u"7sus4"_s, u"9sus4"_s,
                              u"dim"_s, u"dim7"_s, u"m7b5"_s, u"aug"_s};

// "Eb:1:4 Ab:1:2 ...": English root, type number, beats → a sequence of
// 500 ms beats in the program's notes.
QByteArray sequence(const QString &chords)
{
    QByteArray text("500\r\n1000\r\n2\r\n");
    for (const QString &c : chords.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList f = c.split(u':');
        QString root = f[0];
        if (root.endsWith(u'm'))
            root.chop(1); // the type says minor
        static const QString letters = u"CDEFGAB"_s;
        // Letter index from the English name, C=0 to B=6; each later character adds a sharp for #
        // and a flat for anything else, so Eb gives {2, −1} and Bbm, after the chop, {6, −1}.
        NoteName name{static_cast<int>(letters.indexOf(root[0])), 0};
        for (const QChar ch : root.mid(1))
            name.accidental += ch == u'#' ? 1 : -1;
        char letter = 'C';
        int accidental = 0;
        // Converts to the program's German letters, where English B flat becomes B with no sign,
        // as programNotesRoundTrip checks.
        toProgramNote(name, letter, accidental);
        text += letter;
        // The sign as one character indexed by 2 − accidental: +2 gives +, +1 gives #, 0 gives P,
        // −1 gives b, −2 gives -.
        text += "+#Pb-"[2 - accidental];
        // Then the type in two digits, a 1, the beats character and a fixed tail: Eb:1:4 gives
        // Eb0114R0000, and Bb:1:4 gives BP0114R0000.
        text += QByteArray::number(f[1].toInt()).rightJustified(2, '0') + '1' + f[2].toLatin1() + "R0000\r\n";
    }
    return text;
}

// The roots of a song in English names, blank-separated, with "m" for type 2.
QString roots(const Song &song)
{
    QStringList names;
    for (const SongChord &c : song.chords)
        names << fromProgramNote(c.letter, c.accidental).text() + (c.type == 2 ? u"m"_s : QString());
    return names.join(u' ');
}

} // namespace

class TestKeySpelling : public QObject {
    Q_OBJECT

private slots:
    void findsTheKey_data();
    void findsTheKey();
    void movesAndSpells_data();
    void movesAndSpells();
    void everyKeyForEveryMove();
    void writtenChordsMove_data();
    void writtenChordsMove();
    void programNotesRoundTrip();
    void writtenSongReadsBackTheSame();
};

void TestKeySpelling::findsTheKey_data()
{
    QTest::addColumn<QString>("chords");
    QTest::addColumn<QString>("key");
    QTest::newRow("G major: I IV V vi") << u"G:1:4 C:1:4 D:1:4 Em:2:4 G:1:4"_s << u"G"_s;
    QTest::newRow("E flat with its barre chords") << u"Eb:1:4 Ab:1:4 Bb:1:4 Cm:2:4 Eb:1:4"_s << u"Eb"_s;
    QTest::newRow("A minor: i iv V7 i") << u"Am:2:4 Dm:2:4 E:3:4 Am:2:8"_s << u"Am"_s;
    QTest::newRow("B flat minor") << u"Bbm:2:8 Ebm:2:4 F:3:4 Bbm:2:8"_s << u"Bbm"_s;
    // Duration counts: the same chords, most of the time on D.
    QTest::newRow("time weights the tones") << u"D:1:9 G:1:1 A:3:9 D:1:9"_s << u"D"_s;
}

void TestKeySpelling::findsTheKey()
{
    QFETCH(QString, chords);
    QFETCH(QString, key);
    const Song song = readSong(sequence(chords));
    // The key comes from the song's profile, built with the type names; its text carries a
    // trailing m for minor keys.
    QCOMPARE(findKey(songProfile(song, kShortNames)).text(), key);
}

void TestKeySpelling::movesAndSpells_data()
{
    QTest::addColumn<QString>("chords");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("moved");
    QTest::newRow("E flat up a semitone is E with sharps, not F flat")
        << u"Eb:1:4 Ab:1:4 Bb:1:4 Cm:2:4"_s << 1 << u"E"_s << u"E A B C#m"_s;
    QTest::newRow("B flat minor down a semitone is A minor")
        << u"Bbm:2:8 Ebm:2:4 F:3:4 Bbm:2:8"_s << -1 << u"Am"_s << u"Am Dm E Am"_s;
    QTest::newRow("G up a tone is A") << u"G:1:4 C:1:4 D:1:4 Em:2:4"_s << 2 << u"A"_s << u"A D E F#m"_s;
    QTest::newRow("G down a semitone is G flat, flats for a move down")
        << u"G:1:4 C:1:4 D:1:4 Em:2:4"_s << -1 << u"Gb"_s << u"Gb Cb Db Ebm"_s;
    QTest::newRow("F up a semitone is F sharp, sharps for a move up")
        << u"F:1:4 Bb:1:4 C:1:4 Dm:2:4"_s << 1 << u"F#"_s << u"F# B C# D#m"_s;
    QTest::newRow("borrowed flat seventh keeps its flat in C")
        << u"C:1:4 Bb:1:4 F:1:4 C:1:4"_s << 2 << u"D"_s << u"D C G D"_s;
    QTest::newRow("A minor's major third up a fifth") << u"Am:2:4 E:1:4 Am:2:4"_s << 7 << u"Em"_s << u"Em B Em"_s;
    // With no move the chords keep their written sharps even though the key is named B flat.
    QTest::newRow("no move leaves the names") << u"A#:1:4 D#:1:4"_s << 0 << u"Bb"_s << u"A# D#"_s;
}

void TestKeySpelling::movesAndSpells()
{
    QFETCH(QString, chords);
    QFETCH(int, shift);
    QFETCH(QString, key);
    QFETCH(QString, moved);
    const Song song = readSong(sequence(chords));
    Key to;
    // The new key comes back through the last pointer argument.
    const Song out = transposeSong(song, shift, kShortNames, nullptr, &to);
    QCOMPARE(to.text(), key);
    QCOMPARE(roots(out), moved);
    // Timing and the header stay.
    QCOMPARE(out.capoLine, song.capoLine);
    for (size_t i = 0; i < out.chords.size(); ++i) {
        // Only the first three characters of each chord's text may change; from the fourth on, the
        // text matches the original.
        QCOMPARE(out.chords[i].text.mid(3, 11), song.chords[i].text.mid(3, 11));
        // Each root moves by exactly the shift modulo 12; adding 12 keeps the left side
        // non-negative, e.g. B flat (10) down to A (9) gives (9 − 10 + 12) % 12 = 11, as does (−1
        // + 12) % 12.
        QCOMPARE((out.chords[i].root() - song.chords[i].root() + 12) % 12, (shift + 12) % 12);
    }
}

void TestKeySpelling::writtenChordsMove_data()
{
    // A chord of a song's words, the root the moved song plays there (English
    // letter index 0..6 for C..B, step) and the key it went to.
    QTest::addColumn<QString>("written");
    // rootLetter and rootStep build the NoteName of the moved root, and key is the tonic's name
    // with a trailing m for minor.
    QTest::addColumn<int>("rootLetter");
    QTest::addColumn<int>("rootStep");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("moved");
    QTest::newRow("suffix kept") << u"Am7"_s << 6 << 0 << u"D"_s << u"Bm7"_s;
    QTest::newRow("sharp root and bass, up a semitone") << u"F#/A#"_s << 4 << 0 << u"G"_s << u"G/B"_s;
    QTest::newRow("bass named in the new key") << u"D/F#"_s << 0 << 0 << u"C"_s << u"C/E"_s;
    // The root is given as C flat; the bass E moves by the same step and takes the key's flat,
    // giving Eb.
    QTest::newRow("flat key's bass takes a flat") << u"C/E"_s << 0 << -1 << u"Gb"_s << u"Cb/Eb"_s;
    QTest::newRow("flats up to sharps") << u"Ebm/Gb"_s << 2 << 0 << u"Em"_s << u"Em/G"_s;
    QTest::newRow("altered suffix as written") << u"C#m7b5"_s << 1 << 0 << u"D"_s << u"Dm7b5"_s;
    QTest::newRow("German H stays German") << u"H7"_s << 0 << 1 << u"F#"_s << u"C#7"_s;
    QTest::newRow("German name to the program's B") << u"Esmaj7"_s << 6 << -1 << u"F"_s << u"Bmaj7"_s;
    QTest::newRow("German ending of a sharp") << u"Fism"_s << 4 << 0 << u"G"_s << u"Gm"_s;
    QTest::newRow("German H minor up to B flat") << u"Hm"_s << 0 << 0 << u"C"_s << u"Cm"_s;
    QTest::newRow("Cyrillic look-alikes keep their suffix") << u"\u0410\u043c"_s << 6 << 0 << u"D"_s
                                                           << u"B\u043c"_s;
    // Text that is no chord, such as N.C. or x2, comes back unchanged whatever root and key are
    // given.
    QTest::newRow("no chord stays") << u"N.C."_s << 0 << 0 << u"C"_s << u"N.C."_s;
    QTest::newRow("annotation stays") << u"x2"_s << 0 << 0 << u"C"_s << u"x2"_s;
}

void TestKeySpelling::writtenChordsMove()
{
    QFETCH(QString, written);
    QFETCH(int, rootLetter);
    QFETCH(int, rootStep);
    QFETCH(QString, key);
    QFETCH(QString, moved);
    const bool minor = key.endsWith(u'm');
    // Finds the tonic by trying every letter with flat, natural and sharp until its text equals
    // the key without its m; no match leaves a default NoteName.
    const NoteName tonic = [&] {
        for (int l = 0; l < 7; ++l) {
            for (int a = -1; a <= 1; ++a) {
                if (NoteName{l, a}.text() == (minor ? key.chopped(1) : key))
                    return NoteName{l, a};
            }
        }
        return NoteName{};
    }();
    QCOMPARE(movedChordText(written, NoteName{rootLetter, rootStep}, Key{tonic, minor}), moved);
}

void TestKeySpelling::everyKeyForEveryMove()
{
    // For each of the 24 keys and each move −11..11: the key's seven diatonic
    // roots, moved, take seven different letters, and none has two signs,
    // nor a sharp and a flat together.
    static const std::array<int, 7> major{0, 2, 4, 5, 7, 9, 11};
    static const std::array<int, 7> minor{0, 2, 3, 5, 7, 8, 10};
    for (int tonic = 0; tonic < 12; ++tonic) {
        for (const bool isMinor : {false, true}) {
            for (int shift = -11; shift <= 11; ++shift) {
                // tonic + shift runs from −11 to 22, outside one octave; the last argument is true
                // only for moves up, matching the rows above where moves up take sharps and moves
                // down take flats.
                const Key to = keyNamed(tonic + shift, isMinor, shift > 0);
                QVERIFY2(std::abs(to.tonic.accidental) <= 1, qPrintable(to.text()));
                QSet<int> letters;
                int sharps = 0;
                int flats = 0;
                QStringList names;
                // The diatonic steps above the tonic, so each of the 24 keys and 23 moves spells
                // seven roots.
                for (int degree : isMinor ? minor : major) {
                    const NoteName n = spellInKey(tonic + shift + degree, to);
                    // Spelling may pick any letter, but it must keep the pitch the degree sounds.
                    QCOMPARE(n.pitch(), guitar::pitchClassOf(tonic + shift + degree));
                    letters.insert(n.letter);
                    sharps += n.accidental > 0 ? 1 : 0;
                    flats += n.accidental < 0 ? 1 : 0;
                    QVERIFY(std::abs(n.accidental) <= 1);
                    names << n.text();
                }
                const QString what = to.text() + u": "_s + names.join(u' ');
                QVERIFY2(letters.size() == 7, qPrintable(what));
                QVERIFY2(sharps == 0 || flats == 0, qPrintable(what));
                // The key's signature: fewest signs for its tonic (six at most).
                QVERIFY2(sharps + flats <= 6, qPrintable(what));
            }
        }
    }
}

void TestKeySpelling::programNotesRoundTrip()
{
    // The program's German letters: B is B flat, H is B natural.
    char letter = 0;
    // Starting values that no call below should leave behind, so a call that skipped writing an
    // output would fail the comparisons.
    int accidental = 9;
    toProgramNote(NoteName{6, -1}, letter, accidental);
    QCOMPARE(letter, 'B');
    QCOMPARE(accidental, 0);
    toProgramNote(NoteName{6, 0}, letter, accidental);
    QCOMPARE(letter, 'H');
    QCOMPARE(accidental, 0);
    for (const char l : {'C', 'D', 'E', 'F', 'G', 'A', 'H', 'B'}) {
        for (int a = -1; a <= 1; ++a) {
            toProgramNote(fromProgramNote(l, a), letter, accidental);
            // Each letter-sign pair keeps its pitch through fromProgramNote and then
            // toProgramNote, even where the letter changes.
            QCOMPARE(programPitch(letter, accidental), programPitch(l, a));
            if (a == 0 || (l != 'B' && l != 'H')) { // "Hb" is the program's B, "B#" its H
                QCOMPARE(letter, l);
                QCOMPARE(accidental, a);
            }
            QCOMPARE(fromProgramNote(l, a).pitch(), programPitch(l, a));
        }
    }
}

void TestKeySpelling::writtenSongReadsBackTheSame()
{
    const QByteArray text = sequence(u"Eb:1:4 Ab:3:2 Bb:1:1 Cm:2:3"_s);
    const Song song = readSong(text);
    // Written forms are compared, not the input bytes, so the check needs only that writeSong
    // gives the same text for a song and its re-read copy.
    const Song back = readSong(writeSong(song));
    QCOMPARE(writeSong(back), writeSong(song));
    QCOMPARE(back.chords.size(), size_t(4));
    // The third header line that sequence() writes, 2, is read back as the capo.
    QCOMPARE(back.capo, 2);
    // A header with no chord lines, a non-numeric second header line and a chord line starting
    // with a digit are each rejected with SequenceLineError.
    QVERIFY_THROWS_EXCEPTION(SequenceLineError, readSong("500\r\n1000\r\n0\r\n"));
    QVERIFY_THROWS_EXCEPTION(SequenceLineError, readSong("500\r\nabc\r\n0\r\nCP0111R\r\n"));
    QVERIFY_THROWS_EXCEPTION(SequenceLineError, readSong("500\r\n1000\r\n0\r\n1P0111R\r\n"));
}

QTEST_GUILESS_MAIN(TestKeySpelling)
#include "tst_keyspelling.moc"
