// The words of a song beside its sequence: what the import keeps of a
// sheet's words, the words file read back and checked against the sequence,
// and the export that sings. Sheets are small ones of our own.

#include "chordproexport.h"
#include "cp1251.h"
#include "namelist.h"
#include "plywriter.h"
#include "sheetimport.h"
#include "songwords.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads a file from the test data directory; a file that cannot be opened comes back as an empty
// array rather than failing, so callers must check what they got, as initTestCase does.
QByteArray dataFile(const char *name)
{
    QFile f(QStringLiteral(VIRSALON_DATA_DIR "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Joins the given UTF-8 lines, ending each with a newline, so the expected words file also ends in
// one; splitting it on newlines then leaves a final empty element that the written file must
// match.
QString lines(std::initializer_list<const char *> list)
{
    QString out;
    for (const char *l : list)
        out += QString::fromUtf8(l) + QLatin1Char('\n');
    return out;
}

} // namespace

// QtTest runs each private slot as a test, feeding every slot whose name ends in _data as rows to
// the slot of the same name without it.
class TestSongWords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void importKeepsTheWords_data();
    void importKeepsTheWords();
    void noWordsFile_data();
    void noWordsFile();
    void wordsFileReadsBack();
    void encodingsAndLineEnds_data();
    void encodingsAndLineEnds();
    void placesOfTheChords();
    void mismatchIsRefused_data();
    void mismatchIsRefused();
    void longLinesWrapAtAWord();
    void exportSingsAndComesBack_data();
    void exportSingsAndComesBack();
    void wordsBesideTheSequence_data();
    void wordsBesideTheSequence();
    void wordsGoWithATimedSequence_data();
    void wordsGoWithATimedSequence();

private:
    // Every import maps chord names through the list loaded in initTestCase, so no test may run
    // before it; the flag chooses between the ChordPro and the plain-sheet reader.
    SheetImport import(const QByteArray &sheet, bool chordPro) const
    {
        return importSheet(sheet, chordPro ? SheetFormat::ChordPro : SheetFormat::Plain, ChordMapper(m_names));
    }

    // Chord names parsed from cnamshrt.crd; m_shapes holds the raw bytes of 01.crd, passed as they
    // are to the ChordPro export.
    QStringList m_names;
    QByteArray m_shapes;
};

void TestSongWords::initTestCase()
{
    m_names = parseNameList(dataFile("cnamshrt.crd"));
    m_shapes = dataFile("01.crd");
    // An unreadable names file yields an empty list, and this check stops the run there instead of
    // letting every test fail on unknown chords.
    QVERIFY(m_names.size() >= 40);
}

// In the expected files an x_virsalon_at line before a line of words lists, counting from 1 across
// the whole song, the sequence places of that line's chords; annotations such as [*x2] take no
// place. In the first row Am and F are places 1 and 2 and C and G are 3 and 4.
void TestSongWords::importKeepsTheWords_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<bool>("chordPro");
    QTest::addColumn<QString>("words");

    QTest::newRow("chordpro: sections with labels, a comment, an annotation")
        << QByteArray("{title: Песня}\n{artist: Автор}\n{start_of_verse: Куплет 1}\n[Am]Первая строка [F]текста\n"
                      "строка без аккордов\n{end_of_verse}\n{c: тихо}\n{soc}\n[C]При[G]пев [*x2]\n{eoc}\n")
        << true
        << lines({"{title: Песня}", "{artist: Автор}", "", "{start_of_verse: Куплет 1}", "{x_virsalon_at: 1 2}",
                  "[Am]Первая строка [F]текста", "строка без аккордов", "{end_of_verse}", "", "{comment: тихо}",
                  "{start_of_chorus}", "{x_virsalon_at: 3 4}", "[C]При[G]пев [*x2]", "{end_of_chorus}"});
    // The recalled chorus is written out again in full with places of its own: after the verse
    // chord at 3 it takes 4 and 5, not the 1 and 2 of the first chorus.
    QTest::newRow("chordpro: {chorus} recalls the last chorus, words and chords")
        << QByteArray("{soc: Припев}\n[C]При[G]пев\n{eoc}\n[Am]Куплет\n{chorus}\n") << true
        << lines({"", "{start_of_chorus: Припев}", "{x_virsalon_at: 1 2}", "[C]При[G]пев", "{end_of_chorus}", "",
                  "{x_virsalon_at: 3}", "[Am]Куплет", "{start_of_chorus: Припев}", "{x_virsalon_at: 4 5}",
                  "[C]При[G]пев", "{end_of_chorus}"});
    // N.C. turns into the annotation [*N.C.] and takes no place, so the second line names only
    // place 2.
    QTest::newRow("chordpro: transpositions kept as written, N.C. as an annotation")
        << QByteArray("[D]раз\n{transpose: 2}\n[D]два [N.C.]три\n{transpose}\n[(E)]четыре\n") << true
        << lines({"", "{x_virsalon_at: 1}", "[D]раз", "{transpose: 2}", "{x_virsalon_at: 2}", "[D]два [*N.C.]три",
                  "{transpose}", "{x_virsalon_at: 3}", "[(E)]четыре"});
    // A bare chord line becomes a line of bracketed chords with no words, still numbered.
    QTest::newRow("chordpro: a custom section, a chord line without brackets")
        << QByteArray("{start_of_intermezzo: Между}\nAm   G\n[C]слова\n{end_of_intermezzo}\n") << true
        << lines({"", "{start_of_intermezzo: Между}", "{x_virsalon_at: 1 2}", "[Am][G]", "{x_virsalon_at: 3}",
                  "[C]слова", "{end_of_intermezzo}"});
    // The x2 repeat doubles the sequence, so each chord of that line names two places: C stands
    // for 3 and 5, G for 4 and 6, and the repeat itself is kept as an annotation.
    QTest::newRow("plain: chords over their syllables, a label, a repeat over words")
        << QByteArray("Куплет 1:\nAm      F\nПервая строка текста\n\nПрипев:\nC   G  x2\nПри-и-пев\n") << false
        << lines({"", "{start_of_verse: Куплет 1}", "{x_virsalon_at: 1 2}", "[Am]Первая с[F]трока текста",
                  "{end_of_verse}", "", "{start_of_chorus: Припев}", "{x_virsalon_at: 3,5 4,6}",
                  "[C]При-[G]и-п[*x2]ев", "{end_of_chorus}"});
    // A chord that stands past the end of the words below it is put after the last letter, as E is
    // here.
    QTest::newRow("plain: a labelled intro of chords alone, words past the chords' end")
        << QByteArray("Вступление: Am G\nDm            E\nслова\n") << false
        << lines({"", "{start_of_intro: Вступление}", "{x_virsalon_at: 1 2}", "[Am][G]",
                  "{x_virsalon_at: 3 4}", "[Dm]слова[E]", "{end_of_intro}"});
    QTest::newRow("plain: Cyrillic chord letters kept in Latin letters")
        << QByteArray("Ам   С\nслова песни\n") << false
        << lines({"", "{x_virsalon_at: 1 2}", "[Am]слова[C] песни"});
    QTest::newRow("plain: German naming is said, the chords as written")
        << QByteArray("H7   B\nслова песни\n") << false
        << lines({"{x_virsalon_naming: german}", "", "{x_virsalon_at: 1 2}", "[H7]слова[B] песни"});
    // The chord spans more than one sequence line, so its one bracket names places 1 and 2.
    QTest::newRow("plain: a chord longer than a sequence line names both lines")
        << QByteArray("| C / / / / / / / / / / / |\nдолго\n") << false
        << lines({"", "{x_virsalon_at: 1,2}", "до[C]лго"});
}

// After comparing the written file, building SequenceWords checks the words against the sequence
// from the same sheet; it throws on a mismatch, and chordCount must equal the number of chords in
// the sequence.
void TestSongWords::importKeepsTheWords()
{
    QFETCH(QByteArray, sheet);
    QFETCH(bool, chordPro);
    QFETCH(QString, words);
    const SheetImport r = import(sheet, chordPro);
    QVERIFY(r.words.has_value());
    // Line by line, so that a failure names the line.
    QCOMPARE(QString::fromUtf8(writeWords(*r.words)).split(QLatin1Char('\n')), words.split(QLatin1Char('\n')));
    // The words fit the sequence they came with.
    const SequenceWords tied(*r.words, r.sequence);
    QCOMPARE(tied.chordCount(), static_cast<int>(r.sequence.chords.size()));
}

// Sheets from which the import produces a sequence but no words.
void TestSongWords::noWordsFile_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<bool>("chordPro");
    QTest::newRow("a grid") << QByteArray("{title: Сетка}\n{start_of_grid}\n| Am . . . | C . . . |\n{end_of_grid}\n")
                            << true;
    QTest::newRow("a grid gives the sequence, the words' chords are not it")
        << QByteArray("[Am]слова [Dm]слова\n{start_of_grid}\n| F . . . |\n{end_of_grid}\n") << true;
    QTest::newRow("chord lines alone") << QByteArray("Am F C G\n| Am | F |\n") << false;
    QTest::newRow("chords in brackets with no words") << QByteArray("{title: a}\n[Am] [F]\n") << true;
}

void TestSongWords::noWordsFile()
{
    QFETCH(QByteArray, sheet);
    QFETCH(bool, chordPro);
    QVERIFY(!import(sheet, chordPro).words.has_value());
}

// Writing and reading back must give words equal to those written, including a transposition and a
// recalled chorus.
void TestSongWords::wordsFileReadsBack()
{
    const SheetImport r = import("{title: Т}\n{sov: К}\n[Am]раз [F]два\n{eov}\n{transpose: -1}\n{soc}\n[C]три\n{eoc}\n"
                                 "{chorus}\n",
                                 true);
    QVERIFY(r.words.has_value());
    QCOMPARE(readWords(writeWords(*r.words)), *r.words);
}

// The same text in three byte forms; the reader has to find the encoding, drop the byte-order mark
// and accept CR LF line ends.
void TestSongWords::encodingsAndLineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("{title: Слова}\n{x_virsalon_at: 1 2}\n[Am]Пер[F]вая\n");
    QTest::newRow("UTF-8, LF") << text.toUtf8();
    QTest::newRow("UTF-8 with a byte-order mark, CR LF")
        << QByteArray("\xEF\xBB\xBF") + text.toUtf8().replace("\n", "\r\n");
    QTest::newRow("Windows-1251, CR LF") << cp1251::encode(text).replace("\n", "\r\n");
}

void TestSongWords::encodingsAndLineEnds()
{
    QFETCH(QByteArray, bytes);
    // The file's places are 1 and 2, while the chords read back hold 0 and 1, so the file counts
    // from 1 and the read words count from 0. F stands at offset 3, after the three letters before
    // it.
    const SongWords w = readWords(bytes);
    QCOMPARE(w.title, QStringLiteral("Слова"));
    QCOMPARE(w.lines.size(), std::size_t(1));
    QCOMPARE(w.lines[0].text, QStringLiteral("Первая"));
    QCOMPARE(w.lines[0].chords, (std::vector<WordsChord>{{0, QStringLiteral("Am"), false, {0}},
                                                         {3, QStringLiteral("F"), false, {1}}}));
}

// placeOf maps a zero-based sequence chord to its line and its index within that line. Here chords
// 0 and 1 lie on the line "раз два" and chord 2 on "три".
void TestSongWords::placesOfTheChords()
{
    const SheetImport r = import("{sov}\n[Am]раз [F]два\nбез аккордов\n{eov}\n{c: тихо}\n[C]три\n", true);
    const SequenceWords w(*r.words, r.sequence);
    const auto lyric = [&](int k) { return w.words().lines[static_cast<std::size_t>(w.placeOf(k).line)].text; };
    QCOMPARE(lyric(0), QStringLiteral("раз два"));
    QCOMPARE(w.placeOf(1).chord, 1);
    QCOMPARE(lyric(2), QStringLiteral("три"));
    // The next line of words passes over sections and comments.
    const std::optional<int> next = w.nextLyrics(w.placeOf(1).line);
    QVERIFY(next.has_value());
    QCOMPARE(w.words().lines[static_cast<std::size_t>(*next)].text, QStringLiteral("без аккордов"));
    QCOMPARE(w.words().lines[static_cast<std::size_t>(*w.nextLyrics(*next))].text, QStringLiteral("три"));
    // The line with "три" is the last line of words, so there is no next one.
    QVERIFY(!w.nextLyrics(w.placeOf(2).line).has_value());
}

// Each row is a words file that does not fit the two-chord sequence used below, together with the
// reason the refusal must give.
void TestSongWords::mismatchIsRefused_data()
{
    QTest::addColumn<QByteArray>("words");
    QTest::addColumn<QString>("why");
    QTest::newRow("a chord too few") << QByteArray("{x_virsalon_at: 1}\n[Am]раз\n")
                                     << QStringLiteral("аккорда номер 2 в тексте нет");
    QTest::newRow("a chord the sequence does not have")
        << QByteArray("{x_virsalon_at: 1 2 3}\n[Am]раз [F]два [G]три\n")
        << QStringLiteral("в тексте аккорд номер 3, а в последовательности аккордов 2");
    QTest::newRow("another song with as many chords")
        << QByteArray("{x_virsalon_at: 1 2}\n[Am]раз [G]два\n")
        << QStringLiteral("аккорд номер 2 в тексте «G», а в последовательности F");
    QTest::newRow("a chord named twice") << QByteArray("{x_virsalon_at: 1 1}\n[Am]раз [Am]два\n")
                                         << QStringLiteral("аккорд номер 1 отмечен в тексте дважды");
    QTest::newRow("transposed by hand") << QByteArray("{transpose: 2}\n{x_virsalon_at: 1 2}\n[Am]раз [F]два\n")
                                        << QStringLiteral("аккорд номер 1 в тексте «Am», а в последовательности A");
}

// The constructor must throw a WordsError whose message is the fixed prefix followed by the row's
// reason; if it returns at all, the words were accepted and the test fails.
void TestSongWords::mismatchIsRefused()
{
    QFETCH(QByteArray, words);
    QFETCH(QString, why);
    const PlySequence seq = readPly("500\r\n0\r\n0\r\nAP0214R0000\r\nFP0114R0000\r\n");
    try {
        // The temporary is built only for its checks and dropped at once.
        SequenceWords(readWords(words), seq);
        QFAIL("accepted");
    } catch (const WordsError &e) {
        QCOMPARE(e.message(), QStringLiteral("Текст песни не совпадает с последовательностью: ") + why);
    }
}

void TestSongWords::longLinesWrapAtAWord()
{
    // 60 words of 6 letters, a chord on every third: far over 255 bytes.
    QByteArray sheet;
    QString expectedText;
    // A chord goes on every word whose index is a multiple of 3, alternating between Am and C#m7b5
    // (w = 0, 3, 6 give Am, C#m7b5, Am), which is 20 chords over 60 words.
    for (int w = 0; w < 60; ++w) {
        if (w % 3 == 0)
            sheet += w % 2 == 0 ? "[Am]" : "[C#m7b5]";
        sheet += "сло" + QByteArray::number(100 + w) + " ";
        expectedText += QStringLiteral("сло%1 ").arg(100 + w);
    }
    const SheetImport r = import(sheet + "\n", true);
    QVERIFY(r.words.has_value());
    const QByteArray file = writeWords(*r.words);
    // Each line of the written file must stay under 256 bytes; a failing line is printed whole.
    for (const QByteArray &l : file.split('\n'))
        QVERIFY2(l.size() < 256, l.constData());
    // More than two lines shows the text was split more than once.
    QVERIFY(r.words->lines.size() > 2);
    // Split at blanks only: the parts joined by one blank give the words;
    // every chord still stands before the word it stood before.
    QString joined;
    int chords = 0;
    for (const WordsLine &l : r.words->lines) {
        joined += l.text + QLatin1Char(' ');
        for (const WordsChord &c : l.chords) {
            // A chord must stand at the start of a word, and that word's number minus 100 must be
            // a multiple of 3, so no chord moved to another word when the line was split.
            QVERIFY(l.text.mid(c.at).startsWith(QStringLiteral("сло")));
            QCOMPARE((l.text.mid(c.at + 3, 3).toInt() - 100) % 3, 0);
            ++chords;
        }
    }
    QCOMPARE(joined, expectedText);
    QCOMPARE(chords, 20);
    QCOMPARE(readWords(file), *r.words);
    const SequenceWords tied(*r.words, r.sequence);
    QCOMPARE(tied.chordCount(), 20);
}

void TestSongWords::exportSingsAndComesBack_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<bool>("chordPro");
    QTest::newRow("chordpro with sections, a recall and transpositions")
        << QByteArray("{title: Песня}\n{tempo: 90}\n{sov: Куплет}\n[Am]раз [F]два\n{eov}\n{transpose: 3}\n"
                      "{soc}\n[C]при[G]пев [*громко]\n{eoc}\n{transpose}\n{chorus}\n[E7]конец\n")
        << true;
    QTest::newRow("chords over words with repeats and a long chord")
        << QByteArray("Куплет:\nAm   F  x2\nслова песни\n| C / / / / / / / / / / / |\nдолго\n") << false;
    QTest::newRow("German naming") << QByteArray("H7   B\nслова песни\n") << false;
}

// The export is given the words, and importing its output must give back both the sequence exactly
// and the same words. The title is filled in first because the final comparison includes it.
void TestSongWords::exportSingsAndComesBack()
{
    QFETCH(QByteArray, sheet);
    QFETCH(bool, chordPro);
    SheetImport first = import(sheet, chordPro);
    QVERIFY(first.words.has_value());
    if (first.words->title.isEmpty())
        first.words->title = QStringLiteral("песня");
    // Timed, as tapping leaves it: other beats and extra times, the same chords.
    PlySequence timed = first.sequence;
    for (std::size_t k = 0; k < timed.chords.size(); ++k) {
        // The values vary per chord: beats cycle from 0 to 4, variant from 1 to 3, and the extra
        // time wraps below 500, so for k = 17 it is 510 % 500 = 10.
        timed.chords[k].beats = static_cast<int>(k % 5);
        timed.chords[k].extraTime = static_cast<int>(k * 30 % 500);
        timed.chords[k].variant = 1 + static_cast<int>(k % 3);
    }
    timed.firstDelay = 1230;
    const QByteArray cho = exportChordPro(timed, QStringLiteral("файл"), m_names, m_shapes, &*first.words);
    for (const QByteArray &l : cho.split('\n'))
        QVERIFY2(l.size() < 256, l.constData());
    // As the "a grid gives the sequence" row shows, a grid would become the sequence on import and
    // leave no words, so an export that carries words must not write one.
    QVERIFY(!cho.contains("{start_of_grid}"));
    const SheetImport back = import(cho, true);
    QCOMPARE(back.sequence, timed);
    QVERIFY(back.words.has_value());
    QCOMPARE(*back.words, *first.words);
}

// A words file placed beside song.ply and the chord count expected from it.
void TestSongWords::wordsBesideTheSequence_data()
{
    QTest::addColumn<QByteArray>("beside"); // SONG.cho; empty: none
    QTest::addColumn<int>("chords");         // chords of the words found; -1: refused, 0: no words
    const QByteArray words = "{title: t}\n{x_virsalon_at: 1 2}\n[Am]раз [F]два\n";
    QTest::newRow("no words file") << QByteArray() << 0;
    QTest::newRow("the words of the sequence") << words << 2;
    QTest::newRow("an export without words: no marker, no words")
        << QByteArray("{title: t}\n[Am] [F]\n{start_of_grid}\n| Am . . . | F . . . |\n{end_of_grid}\n") << 0;
    QTest::newRow("words of another song") << QByteArray("{x_virsalon_at: 1 2}\n[C]раз [G]два\n") << -1;
}

// loadSequenceWords looks for the words at wordsPathFor of the sequence, which keeps the folder
// and base name and uses the .cho extension. It returns nothing when there is no file or the file
// carries no x_virsalon_at marker, and throws when the words do not fit.
void TestSongWords::wordsBesideTheSequence()
{
    QFETCH(QByteArray, beside);
    QFETCH(int, chords);
    QTemporaryDir dir;
    const QString ply = dir.filePath(QStringLiteral("song.ply"));
    QCOMPARE(wordsPathFor(ply), dir.filePath(QStringLiteral("song.cho")));
    if (!beside.isEmpty()) {
        QFile f(wordsPathFor(ply));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(beside);
    }
    const PlySequence seq = readPly("500\r\n0\r\n0\r\nAP0214R0000\r\nFP0114R0000\r\n");
    try {
        const std::optional<SequenceWords> w = loadSequenceWords(ply, seq);
        // An empty result counts as 0 chords, so the "no words" rows compare 0 with 0.
        QCOMPARE(w ? w->chordCount() : 0, chords);
    } catch (const WordsError &e) {
        QCOMPARE(chords, -1);
        QVERIFY(e.message().startsWith(QStringLiteral("Текст песни не совпадает с последовательностью: ")));
    }
}

// Rows for carryWords, which moves the words beside an untimed sequence to the place of the timed
// sequence saved from it.
void TestSongWords::wordsGoWithATimedSequence_data()
{
    QTest::addColumn<QByteArray>("from");   // the words beside the untimed sequence; empty: none
    QTest::addColumn<QString>("target");    // where the timed sequence goes
    QTest::addColumn<QByteArray>("there");  // a words file there before; empty: none
    QTest::addColumn<QByteArray>("after");  // the words file there after; empty: none
    QTest::addColumn<bool>("written");
    const QByteArray words = "{x_virsalon_at: 1 2}\n[Am]раз [F]два\n";
    const QByteArray old = "{x_virsalon_at: 1}\n[C]старое\n";
    QTest::newRow("to a new name: the words follow") << words << QStringLiteral("timed.ply") << QByteArray() << words
                                                     << true;
    QTest::newRow("over another song's words: replaced") << words << QStringLiteral("timed.ply") << old << words
                                                         << true;
    QTest::newRow("over itself: left alone") << words << QStringLiteral("song.ply") << QByteArray() << words << false;
    QTest::newRow("no words to carry: the other file stays") << QByteArray() << QStringLiteral("timed.ply") << old
                                                             << old << false;
    QTest::newRow("no words anywhere") << QByteArray() << QStringLiteral("timed.ply") << QByteArray() << QByteArray()
                                       << false;
}

// carryWords returns the path of the words file it wrote, or an empty string when it wrote
// nothing. In that case any file already at the target stays as it was, and when source and target
// are the same file it is left alone.
void TestSongWords::wordsGoWithATimedSequence()
{
    QFETCH(QByteArray, from);
    QFETCH(QString, target);
    QFETCH(QByteArray, there);
    QFETCH(QByteArray, after);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    if (!from.isEmpty())
        put(QStringLiteral("song.cho"), from);
    const QString to = dir.filePath(target);
    if (!there.isEmpty())
        put(QFileInfo(wordsPathFor(to)).fileName(), there);
    const QString result = carryWords(dir.filePath(QStringLiteral("song.ply")), to);
    QCOMPARE(result, written ? wordsPathFor(to) : QString());
    QFile f(wordsPathFor(to));
    if (after.isEmpty()) {
        QVERIFY(!f.exists());
    } else {
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), after);
    }
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestSongWords)
#include "tst_songwords.moc"
