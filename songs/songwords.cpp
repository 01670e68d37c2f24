/*
 * Writes and reads a song's words file: ChordPro lyrics with chords in brackets, where a lyric
 * line with chords of the sequence is preceded by an {x_virsalon_at} marker giving their chord
 * numbers. writeWords turns SongWords into UTF-8 text, and wrapLongLines can first split lyric
 * lines so each written line and its marker stay within WordsLineLimit bytes; readWords parses
 * such text back into the same kinds of lines. SequenceWords checks read words against a
 * PlySequence, so that each sequence chord is marked exactly once and with the same sounding root,
 * and keeps where each chord stands in the words. The file sits beside the sequence with a .cho
 * suffix, found through wordsPathFor by loadSequenceWords and carryWords.
 */
#include "songwords.h"

#include "chordprotags.h"
#include "guitar.h"
#include "safesave.h"
#include "sheetimport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using chordpro::Tag;

qsizetype utf8Length(const QString &s)
{
    // Lengths are measured in UTF-8 bytes, the unit fits compares with WordsLineLimit.
    return s.toUtf8().size();
}

QString markerText(const WordsLine &line)
{
    // One word per chord that is not an annotation, its numbers 1-based and joined by commas:
    // chords {0} and {1, 2} give "1 2,3".
    QStringList words;
    for (const WordsChord &c : line.chords) {
        if (c.annotation)
            continue;
        QStringList numbers;
        for (int k : c.chords)
            numbers.append(QString::number(k + 1));
        words.append(numbers.join(QLatin1Char(',')));
    }
    return words.join(QLatin1Char(' '));
}

bool hasSequenceChords(const WordsLine &line)
{
    // A line needs a marker only if some real chord carries a chord number.
    return std::any_of(line.chords.begin(), line.chords.end(),
                       [](const WordsChord &c) { return !c.annotation && !c.chords.empty(); });
}

bool fits(const WordsLine &line)
{
    // Both the inline line and its marker are written, so both must fit.
    return utf8Length(inlineChordLine(line)) <= WordsLineLimit && utf8Length(markerLine(line)) <= WordsLineLimit;
}

// The part of a line from `from` to `to` (exclusive), chords at `to` left to the next part.
WordsLine slice(const WordsLine &line, qsizetype from, qsizetype to, bool last)
{
    WordsLine part;
    part.kind = WordsLine::Kind::Lyrics;
    part.text = line.text.mid(from, to - from);
    for (const WordsChord &c : line.chords) {
        // A chord at `from` belongs to this part and one at `to` to the next, except in the last
        // part, where a chord at the end of the text stays; positions shift with the part, so with
        // from 4 a chord at 6 moves to 2.
        if (c.at >= from && (c.at < to || (last && c.at <= to))) {
            WordsChord moved = c;
            moved.at -= from;
            part.chords.push_back(moved);
        }
    }
    return part;
}

// A long line in parts that fit, split after blanks where one fits.
std::vector<WordsLine> split(const WordsLine &line)
{
    std::vector<WordsLine> parts;
    qsizetype from = 0;
    const qsizetype n = line.text.size();
    while (true) {
        // The rest of the line is tried whole first, so a line is split only as much as needed.
        if (fits(slice(line, from, n, true))) {
            parts.push_back(slice(line, from, n, true));
            return parts;
        }
        // The longest start that fits, ended after a blank; else after a character.
        qsizetype best = -1;
        qsizetype bestChar = -1;
        // Cuts before a low surrogate are passed over so no surrogate pair is split, and the scan
        // stops at the first start that does not fit.
        for (qsizetype to = from + 1; to < n; ++to) {
            if (line.text[to].isLowSurrogate())
                continue;
            const WordsLine candidate = slice(line, from, to, false);
            if (!fits(candidate))
                break;
            bestChar = to;
            // best is the longest start ending just after a blank, bestChar the longest of all.
            if (line.text[to - 1].isSpace())
                best = to;
        }
        // A cut after a blank is preferred: if "ab cdef" fits only up to "ab c", the cut comes
        // after "ab ".
        const qsizetype cut = best > from ? best : bestChar;
        if (cut <= from) {
            // Not even one character fits beside its chords: the line as it is.
            parts.push_back(slice(line, from, n, true));
            return parts;
        }
        // The part's trailing blanks are then dropped, but never one a chord stands at the end of,
        // since that chord would be left past the text.
        parts.push_back(slice(line, from, cut, false));
        // A blank at the cut ends the part before it.
        while (parts.back().text.endsWith(u' ') &&
               std::none_of(parts.back().chords.begin(), parts.back().chords.end(),
                            [&](const WordsChord &c) { return c.at >= parts.back().text.size(); }))
            parts.back().text.chop(1);
        from = cut;
    }
}

WordsError mismatch(const QString &why)
{
    return WordsError(QStringLiteral("Текст песни не совпадает с последовательностью: %1").arg(why));
}

// The chord lines of a marker word: "3,5" → {2, 4}.
std::vector<int> markerNumbers(QStringView word, int line)
{
    // Unlike the sheet reader's, no upper bound is set here: SequenceWords checks each number
    // against the sequence's chord count.
    std::vector<int> out;
    for (const QStringView n : word.split(u',')) {
        bool ok = false;
        const int k = n.toInt(&ok);
        if (!ok || k < 1)
            throw WordsError(QStringLiteral("Строка %1: «%2» — нужны номера аккордов через запятую")
                                 .arg(line)
                                 .arg(word.toString()));
        out.push_back(k - 1);
    }
    return out;
}

// The root of a chord of the words as it sounds: pitch class after transposition.
std::optional<int> soundingRoot(const QString &text, NoteNaming naming, int transpose)
{
    QStringView t = text;
    // The parentheses of an optional chord "(D)" are stripped before parsing.
    if (t.size() > 2 && t.front() == u'(' && t.back() == u')')
        t = t.mid(1, t.size() - 2);
    ChordSymbolResult r = parseChordSymbol(t);
    // A chord written in Cyrillic look-alike letters is tried again in Latin ones.
    if (!r.symbol && hasCyrillicLookalikes(t))
        r = parseChordSymbol(latinLookalikes(t));
    if (!r.symbol)
        return std::nullopt;
    // A German-named chord is converted with inNaming first; the root plus the transposition is
    // then taken to its pitch class to compare with the played root.
    const ChordSymbol s = naming == NoteNaming::German ? inNaming(*r.symbol, naming) : *r.symbol;
    return guitar::pitchClassOf(s.root + transpose);
}

} // namespace

QString directiveLine(const QString &name, const QString &value)
{
    QString cut = value;
    // The value is cut one UTF-16 unit at a time until the whole directive fits WordsLineLimit in
    // UTF-8 bytes; a high surrogate left at the end goes too, so no half pair is written, and the
    // name is never cut.
    while (utf8Length(QStringLiteral("{%1: %2}").arg(name, cut)) > WordsLineLimit) {
        cut.chop(1);
        if (!cut.isEmpty() && cut.back().isHighSurrogate())
            cut.chop(1);
    }
    return QStringLiteral("{%1: %2}").arg(name, cut);
}

QString inlineChordLine(const WordsLine &line)
{
    QString out;
    qsizetype done = 0;
    for (const WordsChord &c : line.chords) {
        // Positions are clamped between the previous chord and the end of the text, so a chord
        // past the end is written after the text: "Первая" with Am at 0 and F at 3 gives
        // "[Am]Пер[F]вая".
        const qsizetype at = std::clamp<qsizetype>(c.at, done, line.text.size());
        out += QStringView(line.text).mid(done, at - done);
        done = at;
        out += QLatin1Char('[');
        // An annotation is written with a leading '*', which readWords reads back as one.
        if (c.annotation)
            out += QLatin1Char('*');
        out += c.text;
        out += QLatin1Char(']');
    }
    out += QStringView(line.text).mid(done);
    return out;
}

QString markerLine(const WordsLine &line)
{
    // Only lyric lines with a real chord number get a marker; others give an empty string, which
    // wordsBody leaves out.
    if (line.kind != WordsLine::Kind::Lyrics || !hasSequenceChords(line))
        return {};
    return QStringLiteral("{x_virsalon_at: %1}").arg(markerText(line));
}

void wrapLongLines(SongWords &words)
{
    std::vector<WordsLine> out;
    out.reserve(words.lines.size());
    for (WordsLine &line : words.lines) {
        // Only lyric lines are split; lines of other kinds are kept as they are.
        if (line.kind != WordsLine::Kind::Lyrics || fits(line)) {
            out.push_back(std::move(line));
            continue;
        }
        for (WordsLine &part : split(line))
            out.push_back(std::move(part));
    }
    words.lines = std::move(out);
}

QStringList wordsBody(const SongWords &words)
{
    QStringList out;
    for (const WordsLine &line : words.lines) {
        switch (line.kind) {
        case WordsLine::Kind::Lyrics:
            // The marker goes right before its lyric line, as readWords applies a marker to the
            // next lyric line.
            if (const QString marker = markerLine(line); !marker.isEmpty())
                out.append(marker);
            out.append(inlineChordLine(line));
            break;
        case WordsLine::Kind::SectionStart:
            // A start without a label is written bare; with one, the label is cut to fit like any
            // directive value.
            out.append(line.label.isEmpty() ? QStringLiteral("{start_of_%1}").arg(line.text)
                                            : directiveLine(QStringLiteral("start_of_") + line.text, line.label));
            break;
        case WordsLine::Kind::SectionEnd:
            out.append(QStringLiteral("{end_of_%1}").arg(line.text));
            // A blank line follows each section's end.
            out.append(QString());
            break;
        case WordsLine::Kind::Transpose:
            // An empty value writes a bare {transpose}, which undoes the last transposition when
            // read back.
            out.append(line.text.isEmpty() ? QStringLiteral("{transpose}")
                                           : QStringLiteral("{transpose: %1}").arg(line.text));
            break;
        case WordsLine::Kind::Comment:
            out.append(directiveLine(QStringLiteral("comment"), line.text));
            break;
        }
    }
    return out;
}

QByteArray writeWords(const SongWords &words)
{
    QStringList out;
    // The header holds only what is set, and the naming is written only when it is German.
    if (!words.title.isEmpty())
        out.append(directiveLine(QStringLiteral("title"), words.title));
    if (!words.artist.isEmpty())
        out.append(directiveLine(QStringLiteral("artist"), words.artist));
    if (words.naming == NoteNaming::German)
        out.append(QStringLiteral("{x_virsalon_naming: german}"));
    // A blank line separates the header from the body.
    out.append(QString());
    out.append(wordsBody(words));
    // Trailing blank lines, such as the one after a last section end, are dropped, and the text
    // ends in one newline.
    while (!out.isEmpty() && out.constLast().isEmpty())
        out.removeLast();
    return (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

SongWords readWords(const QByteArray &bytes)
{
    const QString text = decodeSheetText(bytes);
    SongWords words;
    std::optional<std::vector<std::vector<int>>> marker;
    int markerLineNumber = 0;
    std::optional<QString> skipUntil;
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const int number = static_cast<int>(k + 1);
        QStringView raw = lines[k];
        // Only the right end is trimmed for the words, keeping a lyric line's leading blanks; the
        // fully trimmed copy serves the tests.
        while (!raw.isEmpty() && raw.back().isSpace())
            raw.chop(1);
        const QStringView l = raw.trimmed();
        if (l.isEmpty() || l.startsWith(u'#'))
            continue;
        if (l.startsWith(u'{') && l.endsWith(u'}')) {
            chordpro::Directive d;
            // A malformed directive is reported as a WordsError.
            try {
                d = *chordpro::directiveOf(l, number);
            } catch (const AppError &e) {
                throw WordsError(e.message());
            }
            // Inside a grid or tab section only its own end is looked at.
            if (skipUntil) {
                if (d.tag == Tag::EndOf && d.section == *skipUntil)
                    skipUntil.reset();
                continue;
            }
            switch (d.tag) {
            case Tag::Title:
                if (words.title.isEmpty())
                    words.title = d.value.toString();
                break;
            case Tag::Artist:
                if (words.artist.isEmpty())
                    words.artist = d.value.toString();
                break;
            case Tag::Naming:
                // Any value but "german" means English here.
                words.naming = d.value == u"german" ? NoteNaming::German : NoteNaming::English;
                break;
            case Tag::StartOf:
                // Grid and tab sections hold no words and are skipped to their end.
                if (d.section == chordpro::Grid || d.section == chordpro::Tab)
                    skipUntil = d.section;
                else
                    words.lines.push_back({WordsLine::Kind::SectionStart, d.section, d.value.toString(), {}});
                break;
            case Tag::EndOf:
                words.lines.push_back({WordsLine::Kind::SectionEnd, d.section, {}, {}});
                break;
            case Tag::Transpose:
                words.lines.push_back({WordsLine::Kind::Transpose, d.value.toString(), {}, {}});
                break;
            case Tag::Comment:
            case Tag::CommentItalic:
            case Tag::CommentBox:
                words.lines.push_back({WordsLine::Kind::Comment, d.value.toString(), {}, {}});
                break;
            case Tag::WordsAt: {
                // A marker waits for the next lyric line, replacing any one not yet used; its
                // words are split on spaces.
                marker.emplace();
                markerLineNumber = number;
                for (const QStringView w : d.value.split(u' ', Qt::SkipEmptyParts))
                    marker->push_back(markerNumbers(w, number));
                break;
            }
            default:
                break;
            }
            continue;
        }
        if (skipUntil)
            continue;
        // A lyric line: chords in brackets out of the words.
        WordsLine line;
        qsizetype i = 0;
        // Brackets become chords at their position in the words without brackets; an unclosed '['
        // and all after it stay as text.
        while (i < raw.size()) {
            const qsizetype open = raw.indexOf(u'[', i);
            const qsizetype close = open < 0 ? -1 : raw.indexOf(u']', open + 1);
            if (open < 0 || close < 0) {
                line.text += raw.mid(i);
                break;
            }
            line.text += raw.mid(i, open - i);
            WordsChord c;
            c.at = line.text.size();
            QStringView inside = raw.mid(open + 1, close - open - 1);
            c.annotation = inside.startsWith(u'*');
            c.text = (c.annotation ? inside.mid(1) : inside).toString();
            line.chords.push_back(std::move(c));
            i = close + 1;
        }
        // The marker's words go to the real chords in order, annotations passed over, and the
        // counts must match: marker "1 2" over a line with three chords is an error.
        if (marker) {
            std::size_t next = 0;
            for (WordsChord &c : line.chords) {
                if (c.annotation)
                    continue;
                if (next >= marker->size())
                    break;
                c.chords = (*marker)[next++];
            }
            const auto chords = static_cast<std::size_t>(std::count_if(
                line.chords.begin(), line.chords.end(), [](const WordsChord &c) { return !c.annotation; }));
            if (chords != marker->size())
                throw WordsError(QStringLiteral("Строка %1: номеров аккордов %2, а в строке %3 аккордов %4")
                                     .arg(markerLineNumber)
                                     .arg(marker->size())
                                     .arg(number)
                                     .arg(chords));
            // A marker applies to one lyric line only.
            marker.reset();
        }
        words.lines.push_back(std::move(line));
    }
    return words;
}

SequenceWords::SequenceWords(SongWords words, const PlySequence &sequence) : m_words(std::move(words))
{
    const int count = static_cast<int>(sequence.chords.size());
    // places[k] records where sequence chord k is marked, as a line index and a chord index in
    // that line; -1 means not yet.
    std::vector<Place> places(sequence.chords.size(), Place{-1, -1});
    std::vector<int> transposes;
    for (std::size_t l = 0; l < m_words.lines.size(); ++l) {
        const WordsLine &line = m_words.lines[l];
        // Transpose lines keep the same stack of sums as the sheet reader; a value
        // transposeSemitones cannot read is passed over.
        if (line.kind == WordsLine::Kind::Transpose) {
            const std::optional<int> by = chordpro::transposeSemitones(line.text);
            if (line.text.isEmpty()) {
                if (!transposes.empty())
                    transposes.pop_back();
            } else if (by) {
                transposes.push_back((transposes.empty() ? 0 : transposes.back()) + *by);
            }
            continue;
        }
        const int transpose = transposes.empty() ? 0 : transposes.back();
        for (std::size_t c = 0; c < line.chords.size(); ++c) {
            const WordsChord &chord = line.chords[c];
            for (int k : chord.chords) {
                // Each chord number must lie within the sequence, be marked once, and sound the
                // same root as the sequence's chord at that number.
                if (k < 0 || k >= count)
                    throw mismatch(QStringLiteral("в тексте аккорд номер %1, а в последовательности аккордов %2")
                                       .arg(k + 1)
                                       .arg(count));
                Place &p = places[static_cast<std::size_t>(k)];
                if (p.line >= 0)
                    throw mismatch(QStringLiteral("аккорд номер %1 отмечен в тексте дважды").arg(k + 1));
                p = {static_cast<int>(l), static_cast<int>(c)};
                const PlyChord &played = sequence.chords[static_cast<std::size_t>(k)];
                const std::optional<int> root = soundingRoot(chord.text, m_words.naming, transpose);
                // The played root is its letter's semitones plus the accidental, as a pitch class;
                // a letter semitonesOf cannot read counts as 0.
                const int playedRoot = guitar::pitchClassOf(guitar::semitonesOf(played.letter).value_or(0) + played.accidental);
                if (!root || *root != playedRoot)
                    throw mismatch(QStringLiteral("аккорд номер %1 в тексте «%2», а в последовательности %3")
                                       .arg(k + 1)
                                       .arg(chord.text, englishRootName(played.letter, played.accidental)));
            }
        }
    }
    // Every chord of the sequence must be marked somewhere in the words.
    for (int k = 0; k < count; ++k) {
        if (places[static_cast<std::size_t>(k)].line < 0)
            throw mismatch(QStringLiteral("аккорда номер %1 в тексте нет").arg(k + 1));
    }
    m_places = std::move(places);
    // m_nextLyrics[l] is the index of the first lyric line after line l, -1 if none, filled from
    // the end: kinds [start, lyrics, end, lyrics] give [1, 3, 3, -1].
    m_nextLyrics.assign(m_words.lines.size(), -1);
    int next = -1;
    for (auto l = static_cast<qsizetype>(m_words.lines.size()) - 1; l >= 0; --l) {
        m_nextLyrics[static_cast<std::size_t>(l)] = next;
        if (m_words.lines[static_cast<std::size_t>(l)].kind == WordsLine::Kind::Lyrics)
            next = static_cast<int>(l);
    }
}

std::optional<int> SequenceWords::nextLyrics(int line) const
{
    // A line out of range, or with no lyric line after it, gives nothing.
    if (line < 0 || line >= static_cast<int>(m_nextLyrics.size()) || m_nextLyrics[static_cast<std::size_t>(line)] < 0)
        return std::nullopt;
    return m_nextLyrics[static_cast<std::size_t>(line)];
}

QString wordsPathFor(const QString &sequencePath)
{
    const QFileInfo info(sequencePath);
    // completeBaseName drops only the last suffix: "songs/a.b.ply" gives "songs/a.b.cho", and
    // "a.ply" gives "a.cho" rather than "./a.cho".
    const QString name = info.completeBaseName() + QStringLiteral(".cho");
    // A path without a folder stays one.
    return sequencePath.contains(QLatin1Char('/')) ? info.path() + QLatin1Char('/') + name : name;
}

std::optional<SequenceWords> loadSequenceWords(const QString &sequencePath, const PlySequence &sequence)
{
    const QString path = wordsPathFor(sequencePath);
    // No words file means no words, not an error.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw WordsError(QStringLiteral("Cannot open file %1").arg(path));
    SongWords words = readWords(f.readAll());
    const bool marked = std::any_of(words.lines.begin(), words.lines.end(), [](const WordsLine &l) {
        return std::any_of(l.chords.begin(), l.chords.end(), [](const WordsChord &c) { return !c.chords.empty(); });
    });
    // A words file without any chord numbers is not tied to the sequence and is not checked
    // against it.
    if (!marked)
        return std::nullopt;
    // The constructor throws a WordsError when the words and the sequence disagree.
    return SequenceWords(std::move(words), sequence);
}

QString carryWords(const QString &fromSequence, const QString &toSequence)
{
    const QString from = wordsPathFor(fromSequence);
    const QString to = wordsPathFor(toSequence);
    // Nothing is copied when the first sequence has no words file.
    if (!QFileInfo(from).isFile())
        return {};
    // Nor when both paths resolve to the same file; the target's existence is checked first, as
    // canonicalFilePath is empty for a missing file.
    if (QFileInfo(to).exists() && QFileInfo(to).canonicalFilePath() == QFileInfo(from).canonicalFilePath())
        return {};
    writeWholeFile(to, readWholeFile(from));
    // The path written is returned; an empty string means nothing was copied.
    return to;
}
