/*
 * Splits a sheet's lines into songs and reads one song into a ReadSong. The words go to the
 * WordsBuilder, and the chords go to the Builder, either directly or through the BarPlayer; what
 * the sheet states (title, tempo, capo, exact timing) goes to the SheetState. The caller takes the
 * lines from linesOf and the song ranges from songsOf, then runs readPlain or readChordPro on each
 * range. Plain text pairs a chord line with the lyric line under it. ChordProSong reads a ChordPro
 * song once, keeping the skipped section, the transpose stack, the last chorus and the
 * chord-number markers as it goes; marked chords play only after the whole song, and with a
 * selected grid the grid plays while chords in the lyrics stay words.
 */
#include "sheetreading.h"

#include "chordsymbol.h"
#include "wordsbuilder.h"

#include <QList>

#include <cmath>

namespace sheet {

using chordpro::Directive;
using chordpro::directiveOf;
using chordpro::Tag;

// ================================================================== songs and lines

bool isNewSong(QStringView trimmed)
{
    // Only a line wholly in braces is looked at as a directive.
    if (!trimmed.startsWith(u'{') || !trimmed.endsWith(u'}'))
        return false;
    return directiveOf(trimmed, 0)->tag == Tag::NewSong;
}

std::vector<Song> songsOf(const QStringList &lines)
{
    std::vector<Song> songs(1);
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QStringView l = QStringView(lines[k]).trimmed();
        // Only lines opening with a brace matter here: new songs and titles.
        if (!l.startsWith(u'{'))
            continue;
        if (isNewSong(l)) {
            // The {new_song} line belongs to neither song: the song before ends at it (exclusive)
            // and the next begins right after it.
            songs.back().end = k;
            songs.push_back({k + 1, 0, {}});
            continue;
        }
        // Once a song has a title, later {title} lines are not even parsed, so the first one wins.
        if (songs.back().title.isEmpty() && l.endsWith(u'}')) {
            const auto d = directiveOf(l, static_cast<int>(k + 1));
            if (d && d->tag == Tag::Title)
                songs.back().title = d->value.toString();
        }
    }
    // The last song runs to the end of the lines.
    songs.back().end = lines.size();
    // A file that starts with {new_song} has nothing before it: that is no song.
    const auto blank = [&](const Song &song) {
        for (qsizetype k = song.begin; k < song.end; ++k) {
            const QStringView l = QStringView(lines[k]).trimmed();
            if (!l.isEmpty() && !l.startsWith(u'#'))
                return false;
        }
        return true;
    };
    // A lone song is kept even when blank, so the result is never empty.
    if (songs.size() > 1 && blank(songs.front()))
        songs.erase(songs.begin());
    return songs;
}

QStringList linesOf(const QString &text)
{
    // Splitting on LF and dropping one CR from each piece reads both LF and CRLF text; a text
    // ending in a newline gives a last empty line, e.g. "a\r\nb\n" gives "a", "b", "".
    QStringList lines = text.split(u'\n');
    for (QString &l : lines) {
        if (l.endsWith(u'\r'))
            l.chop(1);
    }
    return lines;
}

int parseInt(QStringView text, int line, const QString &what, int low, int high)
{
    bool ok = false;
    // The text is trimmed before it is read, and both low and high are allowed values.
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        throw SheetImportError(QStringLiteral("Строка %1: %2 «%3» — нужно целое число от %4 до %5")
                                   .arg(line)
                                   .arg(what, text.trimmed().toString())
                                   .arg(low)
                                   .arg(high),
                               line);
    return v;
}

void readExactChords(ExactTiming &exact, QStringView value, int line)
{
    // The first {x_virsalon_chords} creates the list and keeps its line; later ones append to the
    // same list, and chordsLine stays the first one's.
    if (!exact.chords) {
        exact.chords.emplace();
        exact.chordsLine = line;
    }
    // Each word is variant.beats.extra time, e.g. "2.4.30" gives variant 2, 4 beats and 30 ms
    // extra.
    for (const QStringView token : wordsOf(value)) {
        const QList<QStringView> parts = token.split(u'.');
        if (parts.size() != 3)
            throw SheetImportError(
                QStringLiteral("Строка %1: «%2» — нужно вариант.доли.мс").arg(line).arg(token.toString()), line);
        PlyChord c;
        c.variant = parseInt(parts[0], line, QStringLiteral("вариант"), 1, 8);
        c.beats = parseInt(parts[1], line, QStringLiteral("число долей"), 0, MaxLineBeats);
        c.extraTime = parseInt(parts[2], line, QStringLiteral("добавочное время"), 0, MaxExtraTime);
        // Within its range the extra time must also be a multiple of 10: 30 passes, 35 is an
        // error.
        if (c.extraTime % 10 != 0)
            throw SheetImportError(QStringLiteral("Строка %1: добавочное время %2 не кратно 10").arg(line).arg(c.extraTime),
                                   line);
        exact.chords->push_back(c);
    }
}

// Sections of a ChordPro sheet that hold no lyrics: the section whose end
// ends them.
//  Sections of another instrument ("-ukulele", "-guitar!") are passed over
// too; any other section holds lyrics, "{start_of_intermezzo}" as well.
std::optional<QString> skippedSectionEnd(const Directive &d)
{
    // Only a {start_of_…} can begin a skipped section.
    if (d.tag != Tag::StartOf)
        return std::nullopt;
    static const QStringList notLyrics = {QStringLiteral("tab"), QStringLiteral("abc"), QStringLiteral("ly"),
                                          QStringLiteral("svg"), QStringLiteral("textblock"),
                                          QStringLiteral("musicxml")};
    // A start for another instrument is skipped whatever its section; for this one only the listed
    // sections without lyrics are.
    if (!d.selected || notLyrics.contains(d.section))
        return d.section;
    return std::nullopt;
}

// The directive ends the section skipped.
bool endsSkipped(const Directive &d, const QString &section)
{
    return d.tag == Tag::EndOf && d.section == section;
}

// "[(D)]" in a lyric: the optional chord D, played as a chord.
QStringView optionalChord(QStringView inside)
{
    // The size test needs a character between the parentheses, so "()" comes back unchanged; "( D
    // )" gives "D".
    if (inside.size() > 2 && inside.front() == u'(' && inside.back() == u')')
        return inside.mid(1, inside.size() - 2).trimmed();
    return inside;
}

// The beats of a bar in a grid's shape "measures x beats" ("1+4x2+4",
// "4x2"); 0 for a shape of cells only ("16", "1+16+1") or none.
int gridBeats(QStringView shape)
{
    // The shape may be given as shape=… or bare.
    if (shape.startsWith(QStringLiteral("shape=")))
        shape = shape.mid(6);
    // Only the first word counts, then the quotes around it go: "shape=\"1+4x2+4\"" becomes
    // 1+4x2+4.
    shape = wordsOf(shape).empty() ? QStringView() : wordsOf(shape).front();
    while (!shape.isEmpty() && (shape.front() == u'"' || shape.front() == u'\''))
        shape = shape.mid(1);
    while (!shape.isEmpty() && (shape.back() == u'"' || shape.back() == u'\''))
        shape.chop(1);
    const QList<QStringView> parts = shape.split(u'+');
    // The first part with an x decides: in "1+4x2+4" that is "4x2", giving 2; a number after the x
    // outside 1 to 32 gives 0, and later parts are not looked at.
    for (const QStringView part : parts) {
        const qsizetype x = part.indexOf(u'x');
        if (x < 0)
            continue;
        bool ok = false;
        const int beats = part.mid(x + 1).toInt(&ok);
        return ok && beats >= 1 && beats <= 32 ? beats : 0;
    }
    return 0;
}

// ================================================================== reading a song

// The chord lines of a marker word: "3,5" → {2, 4}.
std::vector<int> markerNumbers(QStringView word, int line)
{
    std::vector<int> out;
    for (const QStringView n : word.split(u',')) {
        bool ok = false;
        const int k = n.toInt(&ok);
        // Each number must be 1 to MaxChords; an empty piece, as in "3,,5" or "3,", fails toInt
        // and throws.
        if (!ok || k < 1 || static_cast<std::size_t>(k) > MaxChords)
            throw SheetImportError(
                QStringLiteral("Строка %1: «%2» — нужны номера аккордов через запятую").arg(line).arg(word.toString()),
                line);
        out.push_back(k - 1);
    }
    return out;
}

// The chord as the words keep it: Latin letters for Cyrillic look-alikes.
QString wordsChordText(const ChordReader &reader, int read, QStringView text)
{
    // read is an index into the reader; a negative one keeps the text as written.
    return read >= 0 && reader.at(read).cyrillic ? latinLookalikes(text) : text.toString();
}

QStringView rightTrimmed(QStringView l)
{
    // Only the right end is trimmed: chord columns are counted from the start of the raw line, so
    // the words must keep their leading blanks to stay under them.
    while (!l.isEmpty() && l.back().isSpace())
        l.chop(1);
    return l;
}

// The section a label names: "Припев 2" → chorus, "Вступление" → intro.
QString sectionOfLabel(QStringView label)
{
    struct Row {
        const char16_t *section;
        std::initializer_list<const char16_t *> words;
    };
    static const Row rows[] = {
        {u"chorus", {u"припев", u"chorus", u"refrain", u"рефрен"}},
        {u"verse", {u"куплет", u"verse", u"strophe"}},
        {u"bridge", {u"бридж", u"bridge", u"мост"}},
        {u"intro", {u"вступление", u"вступ", u"интро", u"intro"}},
        {u"interlude", {u"проигрыш", u"interlude", u"instrumental"}},
        {u"solo", {u"соло", u"solo"}},
        {u"outro", {u"кода", u"концовка", u"окончание", u"outro", u"coda", u"ending"}},
    };
    // Only the first word is compared, case-insensitively and whole: "Припев 2" matches chorus by
    // "припев"; rows are tried in order and the first match wins.
    const std::vector<QStringView> words = wordsOf(label);
    if (!words.empty()) {
        for (const Row &row : rows) {
            for (const char16_t *w : row.words) {
                if (words.front().compare(QStringView(w), Qt::CaseInsensitive) == 0)
                    return QString::fromUtf16(row.section);
            }
        }
    }
    // An empty label, or one whose first word is in no row, is a verse.
    return QStringLiteral("verse");
}

// The label of a line that is nothing but a label: "Припев:", "[Chorus]", "Куплет 2".
std::optional<QStringView> labelOnly(QStringView l, const ChordLine &cl)
{
    // A line the chord reader found labelled but with no items is a label alone.
    if (cl.labelled && cl.items.empty())
        return cl.label;
    // Else a whole line in brackets with no chords and no second '[' is a label: "[Chorus]" gives
    // "Chorus"; the size test leaves "[]" out.
    if (l.size() > 2 && l.front() == u'[' && l.back() == u']' && cl.chords == 0 && !l.mid(1).contains(u'['))
        return l.mid(1, l.size() - 2).trimmed();
    return std::nullopt;
}

// Plain text: chord lines play, each over the lyric line under it.
void readPlain(const QStringList &lines, const Song &song, ReadSong &r)
{
    // A line is read as a chord line only if it is not blank, not {new_song} and may be one; the
    // ChordLine still says whether it is.
    const auto chordLineAt = [&](qsizetype k) -> std::optional<ChordLine> {
        const QStringView l = QStringView(lines[k]).trimmed();
        if (l.isEmpty() || isNewSong(l) || !mayBeChordLine(l))
            return std::nullopt;
        return readChordLine(l, r.reader, true);
    };
    for (qsizetype k = song.begin; k < song.end; ++k) {
        const int line = static_cast<int>(k + 1);
        const QStringView l = QStringView(lines[k]).trimmed();
        if (l.isEmpty() || isNewSong(l))
            continue;
        std::optional<ChordLine> cl = chordLineAt(k);
        if (cl) {
            // A label alone starts a section and adds no words.
            if (const auto label = labelOnly(l, *cl)) {
                r.words.startSection(sectionOfLabel(*label), label->toString());
                continue;
            }
        }
        // Whatever does not read as a chord line is words, its leading blanks kept.
        if (!cl || !cl->isChordLine()) {
            r.words.lyrics(rightTrimmed(lines[k]));
            continue;
        }
        // A chord line with any word that is not a chord is an error naming its first such word,
        // not a line of words.
        if (cl->words > 0)
            throw Builder::notAChord(cl->firstWord(), line);
        // A chord line with a label also starts that label's section, then plays as usual.
        if (cl->labelled)
            r.words.startSection(sectionOfLabel(cl->label), cl->label.toString());
        // The words under the chords, when the next line is words.
        bool wordsUnder = false;
        // The next line is the words of these chords only when it lies in the song, is not blank,
        // not {new_song}, and neither a chord line nor a label alone.
        if (k + 1 < song.end) {
            const QStringView next = QStringView(lines[k + 1]).trimmed();
            const std::optional<ChordLine> under = chordLineAt(k + 1);
            wordsUnder = !next.isEmpty() && !isNewSong(next) &&
                         !(under && (under->isChordLine() || labelOnly(next, *under)));
        }
        // Chords with no words under them still get a lyric line, an empty one, to hold their
        // places.
        r.words.lyrics(wordsUnder ? rightTrimmed(lines[k + 1]) : QStringView());
        for (Item &it : cl->items) {
            // The item's text is a view into the raw line, so the pointer difference is its column
            // in the untrimmed line, matching the lyric line kept with its leading blanks.
            const qsizetype column = it.text.data() - lines[k].constData();
            // Chords the reader knows are placed in the words and the place kept in the item;
            // other chord, repeat and percent texts go in as annotations, and other items are not
            // written.
            if (it.kind == Item::Chord && it.read >= 0)
                it.place = r.words.chord(column, wordsChordText(r.reader, it.read, it.text));
            else if (!it.text.isEmpty() && (it.kind == Item::Chord || it.kind == Item::Repeat || it.kind == Item::Percent))
                r.words.annotation(column, it.text.toString());
        }
        // Playing comes after the places are set, so the items the player gets carry them; plain
        // text has no time signature, hence the default beats per bar.
        r.player.play(cl->items, LineMode::Chords, line, DefaultBeatsPerBar);
        // The words line was used here, so it is not read again as a line of its own.
        if (wordsUnder)
            ++k;
    }
}

// A ChordPro song, line by line.
class ChordProSong {
public:
    // A first pass finds whether the song has a grid for this instrument before any line is read,
    // since the grid changes how every lyric and chord line is treated, even those before it; with
    // a grid the words' chords are not tied to the sequence.
    ChordProSong(const QStringList &lines, const Song &song, ReadSong &r)
        : m_lines(lines), m_song(song), m_r(r), m_b(r.builder), m_st(r.state)
    {
        for (qsizetype k = song.begin; k < song.end; ++k) {
            const QStringView l = QStringView(lines[k]).trimmed();
            if (l.startsWith(u'{') && l.endsWith(u'}')) {
                const Directive d = *directiveOf(l, static_cast<int>(k + 1));
                m_hasGrid = m_hasGrid || (d.tag == Tag::StartOf && d.section == chordpro::Grid && d.selected);
            }
        }
        m_r.wordsTied = !m_hasGrid;
    }

    void read()
    {
        for (qsizetype k = m_song.begin; k < m_song.end; ++k)
            readLine(k);
        // Marked chords are played only after the whole song, once every marker is known.
        playMarked();
        // The lyrics' chords and the grid's are compared as ordered lists of texts; a difference
        // is only recorded in the state, and the grid's chords stand.
        m_st.gridIgnoredLyrics = m_hasGrid && !m_lyricChords.isEmpty() && m_lyricChords != m_gridChords;
    }

private:
    void readLine(qsizetype k)
    {
        const int line = static_cast<int>(k + 1);
        const QStringView l = QStringView(m_lines[k]).trimmed();
        if (l.isEmpty())
            return;
        // Inside a skipped section only its matching {end_of_…} counts; every other line,
        // directives and comments too, is dropped.
        if (m_skipUntil) {
            if (l.startsWith(u'{') && l.endsWith(u'}') && endsSkipped(*directiveOf(l, line), *m_skipUntil))
                m_skipUntil.reset();
            return;
        }
        if (l.startsWith(u'#'))
            return;
        // A directive comes first, then a line inside a grid, then a lyric line with brackets; any
        // other line is tried as a chord line and is words if it is not one, and with a grid no
        // such line plays, so it is words only.
        if (const auto d = directiveOf(l, line))
            directive(*d, line, k);
        else if (m_inGrid)
            gridLine(l, line);
        else if (l.contains(u'['))
            lyricLine(l, line);
        else if (m_hasGrid || !mayBeChordLine(l) || !chordLine(l, line, k))
            m_r.words.lyrics(l);
    }

    void directive(const Directive &d, int line, qsizetype k)
    {
        // A directive for another instrument.
        if (!d.selected) {
            // For another instrument only a start of section matters, beginning a skip to its end;
            // any other such directive gives no section and is simply dropped.
            m_skipUntil = skippedSectionEnd(d);
            return;
        }
        const QStringView value = d.value;
        switch (d.tag) {
        case Tag::Title:
            // The first title and the first artist win; later ones are ignored.
            if (m_st.title.isEmpty())
                m_st.title = value.toString();
            break;
        case Tag::Artist:
            if (m_r.artist.isEmpty())
                m_r.artist = value.toString();
            break;
        case Tag::Naming:
            // Only "german" and "english" set a naming; any other value leaves it as it was.
            if (value == u"german")
                m_st.naming = NoteNaming::German;
            else if (value == u"english")
                m_st.naming = NoteNaming::English;
            break;
        case Tag::Comment:
        case Tag::CommentItalic:
        case Tag::CommentBox:
            m_r.words.comment(value);
            break;
        case Tag::WordsAt:
            // A marker replaces any one not yet used and holds one word per chord of the next
            // lyric line, e.g. "1 3,5".
            m_marker.clear();
            m_markerLine = line;
            for (const QStringView w : wordsOf(value))
                m_marker.push_back(markerNumbers(w, line));
            // m_marked stays set for the rest of the song, and m_marker is cleared after each
            // lyric line, so in a song without a grid each later lyric line with chords needs its
            // own marker or throws a mismatch.
            m_marked = true;
            break;
        case Tag::Chorus:
            recallChorus(line);
            break;
        case Tag::Capo:
            m_st.capo = parseInt(value, line, QStringLiteral("каподастр"), 0, 7);
            break;
        case Tag::Tempo:
            tempo(value, line);
            break;
        case Tag::Time: {
            const qsizetype slash = value.indexOf(u'/');
            // Only the numerator counts: "6/8" gives 6 beats a bar, from 1 to 32.
            m_beatsPerBar = parseInt(slash < 0 ? value : value.left(slash), line, QStringLiteral("размер"), 1, 32);
            break;
        }
        case Tag::Transpose: {
            // Nested ones add up; one without a value undoes the last.
            if (value.isEmpty()) {
                if (!m_transposes.empty())
                    m_transposes.pop_back();
            } else {
                // A value transposeSemitones can read becomes its number; any other must be a
                // plain integer, which parseInt checks.
                const std::optional<int> semitones = chordpro::transposeSemitones(value);
                const int by = parseInt(semitones ? QString::number(*semitones) : value.toString(), line,
                                        QStringLiteral("транспонирование"), -24, 24);
                // Each level holds the running sum: {transpose: 2} then {transpose: -1} give [2,
                // 1], and a bare {transpose} returns to 2; the range -24 to 24 is checked for each
                // step, not for the sum.
                m_transposes.push_back((m_transposes.empty() ? 0 : m_transposes.back()) + by);
            }
            const int semitones = m_transposes.empty() ? 0 : m_transposes.back();
            // The builder gets the current sum, while the words get the directive's value as
            // written.
            m_b.setTranspose(semitones);
            m_r.words.transpose(value);
            m_b.note(line, QStringLiteral("строка %1: транспонирование: аккорды дальше сдвинуты на %2 (полутонов)")
                               .arg(line)
                               .arg(semitones > 0 ? QStringLiteral("+%1").arg(semitones) : QString::number(semitones)));
            break;
        }
        case Tag::TimingExact: {
            const std::vector<QStringView> parts = wordsOf(value);
            // Exactly two words are needed, interval then delay, each from 0 to 2^30.
            if (parts.size() != 2)
                throw SheetImportError(QStringLiteral("Строка %1: нужно два числа: интервал и задержка").arg(line), line);
            m_st.exact.intervalAndDelay = {parseInt(parts[0], line, QStringLiteral("интервал"), 0, 1 << 30),
                                           parseInt(parts[1], line, QStringLiteral("задержка"), 0, 1 << 30)};
            break;
        }
        case Tag::ChordsExact:
            readExactChords(m_st.exact, value, line);
            break;
        case Tag::StartOf:
            // A grid starts a new section of the player and sets the bar length its shape gives, 0
            // when the shape gives none.
            if (d.section == chordpro::Grid) {
                m_inGrid = true;
                m_r.player.startSection();
                m_r.player.setGridShape(gridBeats(value));
            } else if (!m_inGrid) {
                m_skipUntil = skippedSectionEnd(d);
                if (!m_skipUntil) {
                    m_r.words.startSection(d.section, value.toString());
                    // The chorus start is the line index of its {start_of_chorus}, kept for
                    // {chorus} to replay.
                    if (d.section == chordpro::Chorus)
                        m_chorusStart = k;
                }
            }
            break;
        case Tag::EndOf:
            if (d.section == chordpro::Grid) {
                m_inGrid = false;
            } else {
                m_r.words.endSection();
                // A chorus is remembered from its start directive to its end directive, both
                // included, and only when its start was seen; one read during a recall does not
                // replace it.
                if (d.section == chordpro::Chorus && m_chorusStart && !m_recalling)
                    m_lastChorus = {*m_chorusStart, k};
            }
            break;
        default:
            break;
        }
    }

    void tempo(QStringView value, int line)
    {
        bool ok = false;
        // A decimal comma is accepted, "92,5" reading as 92.5; the range test below is written
        // negated so that NaN is refused too.
        const double bpm = value.toString().replace(u',', u'.').toDouble(&ok);
        // Up to one beat a millisecond.
        if (!ok || !(bpm > 0.0 && bpm <= 60000.0))
            throw SheetImportError(QStringLiteral("Строка %1: темп «%2» — нужно число ударов в минуту больше 0 и до 60000")
                                       .arg(line)
                                       .arg(value.toString()),
                                   line);
        // One beat lasts 60000 / bpm ms, rounded: 120 gives 500 and 0.5 gives 120000; the result
        // is capped at 2^30, and bpm up to 60000 keeps it at least 1.
        const int ms = static_cast<int>(std::min(std::lround(60000.0 / bpm), 1L << 30));
        // The first tempo stays: a later different one only adds a note, and a repeat of the same
        // value is silent.
        if (m_st.tempoSeen && ms != m_st.interval)
            m_b.note(line,
                     QStringLiteral("строка %1: темп меняется; в последовательности один интервал, взят первый").arg(line));
        else
            m_st.interval = ms;
        m_st.tempoSeen = true;
    }

    void gridLine(QStringView l, int line)
    {
        // The grid's chord texts are kept to compare with the lyrics' chords; the grid plays in
        // the current time signature.
        const std::vector<Item> items = gridItems(l, line, m_r.reader);
        for (const Item &i : items) {
            if (i.kind == Item::Chord)
                m_gridChords.append(i.text.toString());
        }
        m_r.player.play(items, LineMode::Grid, line, m_beatsPerBar);
    }

    // Words with chords in brackets: "[Am]Пер[F]вая", "[*тихо]", "[(D)]".
    void lyricLine(QStringView l, int line)
    {
        // The words first, then the chords at their places.
        QString text;
        struct Bracket {
            qsizetype at;
            QStringView inside;
        };
        // Each bracket keeps its position in the words without brackets: "[Am]Пер[F]вая" gives
        // "Первая" with Am at 0 and F at 3.
        std::vector<Bracket> brackets;
        qsizetype i = 0;
        while (i < l.size()) {
            const qsizetype open = l.indexOf(u'[', i);
            if (open < 0) {
                text += l.mid(i);
                break;
            }
            const qsizetype end = l.indexOf(u']', open + 1);
            if (end < 0)
                throw SheetImportError(QStringLiteral("Строка %1: скобка «[» не закрыта").arg(line), line);
            text += l.mid(i, open - i);
            brackets.push_back({text.size(), l.mid(open + 1, end - open - 1).trimmed()});
            i = end + 1;
        }
        // The words go in before any chord, so the chords can be placed in them.
        m_r.words.lyrics(text);
        std::size_t marked = 0;
        for (const Bracket &br : brackets) {
            if (br.inside.startsWith(u'*')) { // "[*…]" is an annotation
                m_r.words.annotation(br.at, br.inside.mid(1).toString());
                continue;
            }
            // Parentheses are stripped only for the lookup; the words keep "(D)" as written.
            const QStringView inside = optionalChord(br.inside);
            const int read = m_r.reader.lookup(inside);
            // A no-chord mark is written as an annotation and played only when neither a grid nor
            // markers decide the chords; it does not use up a marker word.
            if (read == NoChordMark) {
                m_r.words.annotation(br.at, br.inside.toString());
                if (!m_hasGrid && !m_marked)
                    m_b.chord(inside, line, m_beatsPerBar, 0);
                continue;
            }
            // With a grid the lyrics' chords are words only, kept for the comparison and not
            // checked as chords.
            if (m_hasGrid) {
                m_lyricChords.append(inside.toString());
                m_r.words.annotation(br.at, br.inside.toString());
                continue;
            }
            if (read == NotAChord)
                throw Builder::notAChord(inside, line);
            // The place the words give the chord ties the played chord to its spot in the lyrics.
            const int place = m_r.words.chord(br.at, wordsChordText(m_r.reader, read, br.inside));
            // Without markers the chord plays at once, with the transposition now in force.
            if (!m_marked) {
                m_b.chord(inside, line, m_beatsPerBar, 0, place);
                continue;
            }
            // The chord lines the marker names for it, played in their order at the end.
            if (marked >= m_marker.size())
                throw markerMismatch(line);
            // Each number of the marker word gets an entry with this chord's reading, line, place
            // and the transposition in force now, since playMarked plays later, after it may have
            // changed.
            for (int k : m_marker[marked])
                m_played.push_back({k, read, line, place, m_b.transpose()});
            ++marked;
        }
        // Every marker word must be used: "1 2" over a line with one chord is a mismatch.
        if (m_marked && marked != m_marker.size())
            throw markerMismatch(line);
        // A marker serves one lyric line only.
        m_marker.clear();
    }

    [[nodiscard]] SheetImportError markerMismatch(int line) const
    {
        // The error points at the marker's line and names the lyric line too.
        return SheetImportError(QStringLiteral("Строка %1: номера аккордов в строке %2 не по числу её аккордов")
                                    .arg(m_markerLine)
                                    .arg(line),
                                m_markerLine);
    }

    // A chord line without brackets: played, and a line of chords in the words.
    bool chordLine(QStringView l, int line, qsizetype k)
    {
        ChordLine cl = readChordLine(l, m_r.reader, false);
        // false tells readLine to take the line as words.
        if (!cl.isChordLine())
            return false;
        if (cl.words > 0)
            throw Builder::notAChord(cl.firstWord(), line);
        // An empty lyric line carries the chords, as a chord line here has no words under it.
        m_r.words.lyrics({});
        for (Item &it : cl.items) {
            // The column is counted from the start of the raw line, as in readPlain.
            const qsizetype column = it.text.data() - m_lines[k].constData();
            if (it.kind == Item::Chord && it.read >= 0)
                it.place = m_r.words.chord(column, wordsChordText(m_r.reader, it.read, it.text));
            else if (!it.text.isEmpty() && (it.kind == Item::Chord || it.kind == Item::Repeat || it.kind == Item::Percent))
                m_r.words.annotation(column, it.text.toString());
        }
        // Chord lines play in the current time signature.
        m_r.player.play(cl.items, LineMode::Chords, line, m_beatsPerBar);
        return true;
    }

    // {chorus}: the last chorus again, its words and its chords.
    void recallChorus(int line)
    {
        // A {chorus} met while a chorus is replayed does nothing, so recalls never nest.
        if (m_recalling)
            return;
        if (!m_lastChorus) {
            m_b.note(line, QStringLiteral("строка %1: {chorus} — припева до него нет").arg(line));
            return;
        }
        m_recalling = true;
        // The remembered lines, both directives included, go through readLine again, repeating the
        // chorus's words and chords; m_recalling keeps its {end_of_chorus} from recording it anew.
        for (qsizetype k = m_lastChorus->first; k <= m_lastChorus->second; ++k)
            readLine(k);
        m_recalling = false;
    }

    // The chords of a sheet with markers, in the order the markers give.
    void playMarked()
    {
        if (!m_marked)
            return;
        // The stable sort keeps entries of equal number in reading order, so the later of two
        // duplicates is the one reported.
        std::stable_sort(m_played.begin(), m_played.end(), [](const Marked &a, const Marked &b) { return a.k < b.k; });
        // After sorting the numbers must be exactly 0, 1, 2…: with {0, 1, 1} the entry at 2 holds
        // 1, marked twice; sheet numbers 1 and 3 report 2 missing.
        for (std::size_t i = 0; i < m_played.size(); ++i) {
            const Marked &m = m_played[i];
            if (m.k < static_cast<int>(i))
                throw SheetImportError(
                    QStringLiteral("Строка %1: аккорд номер %2 отмечен дважды").arg(m.line).arg(m.k + 1), m.line);
            if (m.k > static_cast<int>(i))
                throw SheetImportError(QStringLiteral("Строка %1: аккорда номер %2 нет среди отмеченных, а %3 есть")
                                           .arg(m.line)
                                           .arg(i + 1)
                                           .arg(m.k + 1),
                                       m.line);
            // Each chord is transposed as it was at its lyric line, then added by its reading
            // rather than its text.
            m_b.setTranspose(m.transpose);
            m_b.add(m.read, m.line, m_beatsPerBar, 0, m.place);
        }
    }

    const QStringList &m_lines;
    const Song &m_song;
    ReadSong &m_r;
    Builder &m_b;
    SheetState &m_st;
    // Set once by the constructor for the whole song.
    bool m_hasGrid = false;
    // Beats per bar from {time}, for chords played after it.
    int m_beatsPerBar = DefaultBeatsPerBar;
    bool m_inGrid = false;
    // The section whose end ends the skip; set only while skipping.
    std::optional<QString> m_skipUntil;
    std::vector<int> m_transposes; // the sums of the nested {transpose} directives
    // Line index of the last {start_of_chorus} read.
    std::optional<qsizetype> m_chorusStart;
    std::optional<std::pair<qsizetype, qsizetype>> m_lastChorus; // its {start_of_chorus} and {end_of_chorus}
    // True while a chorus is replayed.
    bool m_recalling = false;
    // Markers ({x_virsalon_at}): the chord lines each chord of the next line is played at.
    struct Marked {
        // The 0-based chord number the entry is played at.
        int k = 0;
        // The reader's index of the chord.
        int read = 0;
        int line = 0;
        // The chord's place in the words.
        int place = -1;
        int transpose = 0;
    };
    // Set by the first marker and kept for the whole song.
    bool m_marked = false;
    int m_markerLine = 0;
    // The marker waiting for the next lyric line: one list of chord numbers per chord.
    std::vector<std::vector<int>> m_marker;
    // Chords of marked lines, in reading order until playMarked sorts them.
    std::vector<Marked> m_played;
    QStringList m_lyricChords; // with a grid: the chords of the lyrics, to compare
    QStringList m_gridChords;
};

void readChordPro(const QStringList &lines, const Song &song, ReadSong &r)
{
    // The reading object lives only for this call.
    ChordProSong(lines, song, r).read();
}

} // namespace sheet
