// The guide shipped as data/help.rtf: it must read as rich text, name the
// controls as the program names them, and its examples of sequence files must
// mean what the guide says they mean to the sequence reader.
#include "guitar.h"
#include "rtfreader.h"
#include "sequence.h"

#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QtTest>

using namespace Qt::StringLiterals;

// The guide is read once in initTestCase, and every other slot checks the shared m_bytes and
// m_doc. QtTest runs initTestCase first, and if it fails none of the other slots run.
class TestHelpGuide : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsAsRichText();
    void namesTheControls_data();
    void namesTheControls();
    void exampleSequencePlays();
    void chordLineExamples_data();
    void chordLineExamples();

private:
    // The raw bytes are kept for the checks on the encoding of the file itself.
    QByteArray m_bytes;
    QTextDocument m_doc;
};

void TestHelpGuide::initTestCase()
{
    // The path is joined at compile time from a string-literal macro, so the test reads the guide
    // in the source tree.
    QFile file(QStringLiteral(VIRSALON_SOURCE_DIR "/data/help.rtf"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    m_bytes = file.readAll();
    rtf::RtfError error;
    // A guide that does not parse stops the whole test here, with the reader's message.
    QVERIFY2(rtf::readRtf(m_bytes, m_doc, &error), qPrintable(error.message()));
}

void TestHelpGuide::readsAsRichText()
{
    QVERIFY(rtf::looksLikeRtf(m_bytes));
    // Written as an editor writes Cyrillic: escapes, no raw 8-bit bytes.
    QVERIFY(std::none_of(m_bytes.cbegin(), m_bytes.cend(), [](char c) { return (c & 0x80) != 0; }));
    // The code page word tells the reader that the \' escapes are Windows-1251 bytes.
    QVERIFY(m_bytes.contains("\\ansicpg1251"));

    const QString text = m_doc.toPlainText();
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    QVERIFY(!text.contains(u"\\'"_s));
    QVERIFY(!text.contains(u"\\u"_s));
    QVERIFY(text.startsWith(u"Вирсалон — справка"_s));
    // This is a floor only: it catches a guide that is cut short or read as one paragraph.
    QVERIFY(m_doc.blockCount() > 50);
}

// Texts of the program's own controls and messages that the guide quotes.
void TestHelpGuide::namesTheControls_data()
{
    QTest::addColumn<QString>("phrase");
    const QStringList phrases = {
        u"«Вид»"_s, u"«Вирсалон»"_s, u"«Проигрыватель»"_s, u"«Помощь»"_s,
        u"«Показать «B»»"_s, u"«Название аккорда»"_s, u"«Сокращенное обозначение»"_s,
        u"«<< Предыдущий»"_s, u"«Следующий >>»"_s,
        u"Чёрный шар"_s, u"Зелёный шар"_s, u"Красный шар"_s, u"Кольцо"_s, u"Крестик"_s,
        u"«Поиск следующего»"_s, u"«Ближе к 0-му ладу»"_s, u"«Ближе к предыдущему»"_s,
        u"«Случайно»"_s, u"«По порядку»"_s,
        u"«Постановка каподастра»"_s, u"«Поворот грифа по горизонтали»"_s, u"«Поворот грифа по вертикали»"_s,
        u"«Открыть»"_s, u"«Играть аккорды»"_s, u"«Последовательно»"_s, u"«По одному»"_s,
        u"«Пуск!»"_s, u"«Стоп»"_s, u"«Сначала»"_s, u"«Последовательность закончена!»"_s,
        u"«Интервал между аккордами»"_s, u"«Файл не найден или неверный формат файла!»"_s,
        u"«Подключить звук»"_s, u"mpv"_s, u"sudo apt install mpv"_s, u"«Закрыть WinAmp?»"_s,
        u"«Слушать»"_s, u"«Назвать аккорд»"_s, u"«аккорд не найден»"_s, u"«Гитара: нейлон»"_s,
        u"«Гитара: металл»"_s, u"«Озвучивать аккорды»"_s, u"«Щелчки отсчёта»"_s, u"--name-chord"_s,
        u"--render-chord"_s,
        u"«Найти аккорд…»"_s, u"«Найти аккорд:»"_s, u"«построено программой»"_s, u"«Нет удобной аппликатуры»"_s,
        u"01.ply"_s, u"sp.ini"_s, u"help.rtf"_s, u"01.crd"_s, u"cnamlong.crd"_s, u"cnamshrt.crd"_s,
    };
    // Each row is named by its phrase, so a failure names the missing phrase.
    for (const QString &phrase : phrases)
        QTest::newRow(qPrintable(phrase)) << phrase;
}

void TestHelpGuide::namesTheControls()
{
    QFETCH(QString, phrase);
    // This is a plain substring search on the plain text, so formatting inside the phrase does not
    // matter, but a different quotation mark or dash does.
    QVERIFY(m_doc.toPlainText().contains(phrase));
}

// The example file of the guide is its run of paragraphs in a fixed-pitch font.
void TestHelpGuide::exampleSequencePlays()
{
    QByteArray file;
    for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next()) {
        // length() counts the block separator, so a value above 1 means at least one character;
        // empty paragraphs never join the example.
        bool fixedPitch = block.length() > 1;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            fixedPitch = fixedPitch && it.fragment().charFormat().fontStyleHint() == QFont::TypeWriter;
        // The lines are rejoined with CR LF, as the sequence file is written, and toLatin1 gives
        // the bytes the reader takes.
        if (fixedPitch)
            file += block.text().toLatin1() + "\r\n";
    }
    // Seven lines: the four chord lines read below and the header lines before them.
    QCOMPARE(file.count("\r\n"), 7);

    SequenceReader reader;
    reader.bindBytes(file);
    PlyLine line;
    int interval = 0, firstDelay = 0;
    // readHeader must consume exactly the header, leaving the reader on the first chord line.
    QCOMPARE(readHeader(reader, line, PlayMode::Sequential, interval, firstDelay), 0); // no capo
    // 120 beats per minute gives 60000 / 120 = 500 ms a beat.
    QCOMPARE(interval, 500);    // "120 долей в минуту"
    QCOMPARE(firstDelay, 1500); // "через полторы секунды"

    // "ля минор, ре минор, ми септаккорд и снова ля минор, по четыре доли"
    const QList<int> shifts = {9, 2, 4, 9};
    // shift1 is the semitone above C, so A, D and E give 9, 2 and 4. Chord type 2 is minor and 3
    // is the seventh, as in the rows of chordLineExamples_data.
    const QList<int> chords = {2, 2, 3, 2};
    for (qsizetype i = 0; i < shifts.size(); ++i) {
        // Checked before each read, so a short example fails here instead of reading past the end.
        QVERIFY(!reader.atEnd());
        reader.readLine(line);
        // The line is normalised before decoding, as chordLineExamples shows with its normalised
        // column.
        prepareChordLine(line, reader.lineNumber());
        const DecodedChordLine chord = decodeChordLine(line, reader.lineNumber());
        QVERIFY2(chord.ok(), qPrintable(chord.error.value_or(QString())));
        QCOMPARE(*chord.shift1, shifts[i]);
        QCOMPARE(*chord.shift2, 0);
        QCOMPARE(*chord.chordN, guitar::typeRecord(chords[i]));
        // Four beats at 500 ms with no extra time give 4 × 500 = 2000 ms for each chord.
        QCOMPARE(holdTime(PlayMode::Sequential, interval, *chord.beats, *chord.extraTime, 0), 2000);
    }
    // No line may follow the last chord.
    QVERIFY(reader.atEnd());
}

// Chord lines the guide explains, and what it says they mean.
void TestHelpGuide::chordLineExamples_data()
{
    // The guide may quote only the part a row is about, such as "R5 — это 0", while raw is a whole
    // chord line built around it.
    QTest::addColumn<QString>("quoted"); // how the guide writes it
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("normalised");
    QTest::addColumn<int>("shift1");
    QTest::addColumn<int>("shift2");
    QTest::addColumn<int>("chordType");
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("beats");
    QTest::addColumn<int>("extraTime");

    // Read by position: "AP0214R0000" is letter A, accidental P, chord type 02, variant 1, 4
    // beats, then R and 0000 ms. Across the rows '#', '+', 'b' and 'P' give shift2 1, 2, −1 and 0,
    // and H is 11 semitones above C.
    QTest::newRow("A minor, four beats")
        << u"AP0214R0000"_s << "AP0214R0000"_ba << "AP0214R0000"_ba << 9 << 0 << 2 << 1 << 4 << 0;
    QTest::newRow("D sharp seventh, two beats and a quarter second")
        << u"D#0312R0250"_s << "D#0312R0250"_ba << "D#0312R0250"_ba << 2 << 1 << 3 << 1 << 2 << 250;
    // A missing accidental is filled in as 'P', which is why the normalised line is one byte
    // longer.
    QTest::newRow("no accidental is natural")
        << u"C0121R1000"_s << "C0121R1000"_ba << "CP0121R1000"_ba << 0 << 0 << 1 << 2 << 1 << 1000;
    // A bare R with no digits normalises to "00000", and the extra time is then 0.
    QTest::newRow("H flat, no extra time")
        << u"Hb0511R"_s << "Hb0511R"_ba << "Hb051100000"_ba << 11 << -1 << 5 << 1 << 1 << 0;
    QTest::newRow("last digit reads as 0")
        << u"0755 — это 750 мс"_s << "C+0112R0755"_ba << "C+0112R0750"_ba << 0 << 2 << 1 << 1 << 2 << 750;
    QTest::newRow("R5 is 0") << u"R5 — это 0"_s << "C+0112R5"_ba << "C+0112R0000"_ba << 0 << 2 << 1 << 1 << 2 << 0;
    QTest::newRow("R50 is 5000")
        << u"R50 — 5000 мс"_s << "C+0112R50"_ba << "C+0112R5000"_ba << 0 << 2 << 1 << 1 << 2 << 5000;
}

void TestHelpGuide::chordLineExamples()
{
    QFETCH(QString, quoted);
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, normalised);
    QFETCH(int, shift1);
    QFETCH(int, shift2);
    QFETCH(int, chordType);
    QFETCH(int, variant);
    QFETCH(int, beats);
    QFETCH(int, extraTime);

    // The example must still be in the guide in the quoted form, so the guide's text and the
    // decoder's meaning cannot drift apart unnoticed.
    QVERIFY2(m_doc.toPlainText().contains(quoted), qPrintable(quoted));

    PlyLine line = PlyLine::fromText(raw);
    prepareChordLine(line, 4);
    // Normalising happens in place on the line, and the decoded fields must agree with it.
    QCOMPARE(line.text(), normalised);
    const DecodedChordLine chord = decodeChordLine(line, 4);
    QVERIFY2(chord.ok(), qPrintable(chord.error.value_or(QString())));
    QCOMPARE(*chord.shift1, shift1);
    QCOMPARE(*chord.shift2, shift2);
    QCOMPARE(*chord.chordN, guitar::typeRecord(chordType));
    QCOMPARE(*chord.locchordN, variant);
    QCOMPARE(*chord.beats, beats);
    QCOMPARE(*chord.extraTime, extraTime);
}

QTEST_MAIN(TestHelpGuide)
#include "tst_helpguide.moc"
