#include "sheetimport.h"

#include "chordtypes.h"
#include "cp1251.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <array>
#include <cmath>

namespace {

// More chord lines than any song needs: a bound for repeats of repeats.
constexpr std::size_t MaxChords = 100000;
constexpr int MaxRepeat = 99;

// ================================================================== words

// The words of a text between blanks, as views into it.
std::vector<QStringView> wordsOf(QStringView text)
{
    std::vector<QStringView> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < n && !text[i].isSpace())
            ++i;
        if (i > start)
            out.push_back(text.mid(start, i - start));
    }
    return out;
}

// The program's note as on its buttons, with the accidental as sheets write it.
QString noteText(char letter, int accidental)
{
    const std::string_view signs = notes::sheetSigns(accidental);
    return QLatin1Char(letter) + QLatin1StringView(signs.data(), static_cast<qsizetype>(signs.size()));
}

// "x2", "X3", "х2" (Cyrillic), "×2", "2x": the times; 0 for none.
int repeatCount(QStringView t)
{
    const auto isTimes = [](QChar c) {
        return c == u'x' || c == u'X' || c == u'х' || c == u'Х' || c == u'×' || c == u'*';
    };
    if (t.size() < 2 || t.size() > 3)
        return 0;
    QStringView digits;
    if (isTimes(t.front()))
        digits = t.mid(1);
    else if (isTimes(t.back()))
        digits = t.left(t.size() - 1);
    else
        return 0;
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok && digits.front().isDigit() && n >= 1 && n <= MaxRepeat ? n : 0;
}

bool isTimesWord(QStringView t)
{
    return t == u"раза" || t == u"раз" || t == u"р." || t == u"р";
}

bool isSeparator(QStringView t)
{
    return t == u"-" || t == u"–" || t == u"—" || t == u"," || t == u"…" || t == u"...";
}

// Words that begin a labelled chord line without a colon.
bool isLabelWord(QStringView word)
{
    static const QSet<QString> labels = {
        QStringLiteral("вступление"), QStringLiteral("вступ"),    QStringLiteral("интро"),
        QStringLiteral("проигрыш"),   QStringLiteral("припев"),   QStringLiteral("куплет"),
        QStringLiteral("кода"),       QStringLiteral("концовка"), QStringLiteral("окончание"),
        QStringLiteral("соло"),       QStringLiteral("бридж"),    QStringLiteral("intro"),
        QStringLiteral("outro"),      QStringLiteral("verse"),    QStringLiteral("chorus"),
        QStringLiteral("bridge"),     QStringLiteral("solo"),     QStringLiteral("coda"),
        QStringLiteral("interlude"),  QStringLiteral("instrumental"), QStringLiteral("ending"),
        QStringLiteral("pre-chorus"), QStringLiteral("prechorus"), QStringLiteral("refrain"),
        QStringLiteral("riff"),
    };
    QStringView w = word;
    while (!w.isEmpty() && (w.back() == u'.' || w.back() == u':'))
        w.chop(1);
    return !w.isEmpty() && w.front().isLetter() && labels.contains(w.toString().toLower());
}

// A token could start a chord, a mark or a separator of a chord line.
bool mayBeChordy(QStringView t)
{
    const QChar c = t.front();
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'H') || c.isDigit())
        return true;
    switch (u) {
    case u'С': case u'А': case u'Е': case u'Н': case u'В':
    case u'|': case u'/': case u'%': case u'(': case u')': case u'[': case u':': case u'.': case u'~':
    case u'x': case u'X': case u'х': case u'Х': case u'×': case u'*': case u'N':
    case u'-': case u'–': case u'—': case u',': case u'…':
        return true;
    default:
        return isTimesWord(t);
    }
}

// ================================================================== chord readings

struct ChordRead {
    ChordSymbol symbol; // in English naming, the text as the sheet writes it
    std::optional<ChordMapper::Mapping> mapping;
    bool cyrillic = false; // read with Latin letters for Cyrillic ones
};

constexpr int NotAChord = -1;
constexpr int NoChordMark = -2;

// Chord tokens read once each. The views it is given must outlive it.
class ChordReader {
public:
    explicit ChordReader(const ChordMapper &mapper) : m_mapper(mapper) {}

    // An index of at(), NoChordMark for "N.C.", or NotAChord.
    int lookup(QStringView token)
    {
        const auto it = m_cache.constFind(token);
        if (it != m_cache.cend())
            return *it;
        const int r = readNew(token);
        m_cache.insert(token, r);
        return r;
    }

    // Why a token names no chord.
    [[nodiscard]] static QString whyNot(QStringView token)
    {
        return parseChordSymbol(hasCyrillicLookalikes(token) ? QStringView(latinLookalikes(token)) : token).error;
    }

    [[nodiscard]] const ChordRead &at(int k) const { return m_reads[static_cast<std::size_t>(k)]; }

private:
    int readNew(QStringView token)
    {
        if (token.isEmpty())
            return NotAChord;
        if (isNoChord(token))
            return NoChordMark;
        ChordSymbolResult r = parseChordSymbol(token);
        bool cyrillic = false;
        if (!r.symbol && hasCyrillicLookalikes(token)) {
            r = parseChordSymbol(latinLookalikes(token));
            cyrillic = true;
        }
        if (!r.symbol)
            return NotAChord;
        ChordRead read;
        read.symbol = std::move(*r.symbol);
        read.symbol.text = token.toString();
        read.cyrillic = cyrillic;
        read.mapping = m_mapper.map(read.symbol);
        m_reads.push_back(std::move(read));
        return static_cast<int>(m_reads.size() - 1);
    }

    const ChordMapper &m_mapper;
    QHash<QStringView, int> m_cache;
    std::vector<ChordRead> m_reads;
};

// ================================================================== the sequence being built

struct Entry {
    int read = 0;
    int transpose = 0;
    int beats = 0;
    double part = 0; // a share of a beat on top
    int line = 0;
};

// A line of the report; chords are written out when the naming is known.
struct Event {
    int line = 0;
    int read = -1; // a chord, or -1 for text
    int transpose = 0;
    QString text;
};

// The note and type of a chord in a naming, after transposition.
struct Resolved {
    char letter = 'C';
    int accidental = 0;
    bool bassDropped = false;
};

Resolved resolve(const ChordRead &r, NoteNaming naming, int transpose)
{
    const ChordSymbol &s = r.symbol;
    Resolved out;
    out.letter = s.letter;
    out.accidental = s.accidental;
    int root = s.root;
    int bass = s.bass.value_or(root);
    if (naming == NoteNaming::German) {
        if (s.rootPlainB && s.letter == 'H') {
            out.letter = 'B';
            root = (root + 11) % 12;
        }
        if (s.bassPlainB)
            bass = (bass + 11) % 12;
    }
    out.bassDropped = s.bass.has_value() && bass != root;
    if (transpose != 0) {
        const bool flat = out.accidental < 0 || out.letter == 'B' || (out.accidental == 0 && transpose < 0);
        programNote(((root + transpose) % 12 + 12) % 12, flat, out.letter, out.accidental);
    }
    return out;
}

class Builder {
public:
    explicit Builder(ChordReader &reader) : m_reader(reader) {}

    void setTranspose(int semitones) { m_transpose = semitones; }
    void note(int line, const QString &text) { m_events.push_back({line, -1, 0, text}); }

    // A chord token (or "N.C.") of line `line`, held for beats and a share of a beat.
    void chord(QStringView token, int line, int beats, double part)
    {
        const int r = m_reader.lookup(token);
        if (r == NotAChord)
            throw notAChord(token, line);
        if (r == NoChordMark)
            noChord(token, line, beats, part);
        else
            add(r, line, beats, part);
    }

    void add(int read, int line, int beats, double part)
    {
        const ChordRead &r = m_reader.at(read);
        if (!r.mapping)
            throw SheetImportError(
                QStringLiteral("Строка %1: для аккорда «%2» в библиотеке нет даже простого трезвучия")
                    .arg(line)
                    .arg(r.symbol.text),
                line);
        if (m_entries.size() >= MaxChords)
            throw SheetImportError(QStringLiteral("Строка %1: аккордов больше %2").arg(line).arg(MaxChords), line);
        m_entries.push_back({read, m_transpose, beats, part, line});
        m_events.push_back({line, read, m_transpose, {}});
        if (r.cyrillic && m_cyrillicLine == 0) {
            m_cyrillicLine = line;
            m_cyrillicText = r.symbol.text;
        }
        if (r.symbol.germanSpelling && m_germanLine == 0) {
            m_germanLine = line;
            m_germanText = r.symbol.text;
        }
    }

    void noChord(QStringView token, int line, int beats, double part)
    {
        if (m_entries.empty()) {
            m_leadBeats += beats + part;
        } else {
            m_entries.back().beats += beats;
            m_entries.back().part += part;
        }
        note(line, QStringLiteral("строка %1: %2 — без аккорда, время отдано %3")
                       .arg(line)
                       .arg(token.toString(), m_entries.empty() ? QStringLiteral("задержке первого аккорда")
                                                                : QStringLiteral("аккорду перед ним")));
    }

    // Beats that continue the chord before them.
    void extend(int line, int beats)
    {
        if (m_entries.empty() && m_leadBeats == 0)
            throw SheetImportError(QStringLiteral("Строка %1: доля продолжает аккорд, а аккорда до неё нет").arg(line),
                                   line);
        if (m_entries.empty())
            m_leadBeats += beats;
        else
            m_entries.back().beats += beats;
    }

    // The chords [from, to) played again, to `times` in all.
    void repeat(std::size_t from, std::size_t to, int times, int line)
    {
        if (from >= to)
            return;
        if (m_entries.size() + (to - from) * static_cast<std::size_t>(times - 1) > MaxChords)
            throw SheetImportError(QStringLiteral("Строка %1: аккордов больше %2").arg(line).arg(MaxChords), line);
        for (int k = 1; k < times; ++k) {
            for (std::size_t i = from; i < to; ++i)
                m_entries.push_back(m_entries[i]);
        }
    }

    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] const std::vector<Entry> &entries() const { return m_entries; }
    [[nodiscard]] const std::vector<Event> &events() const { return m_events; }
    [[nodiscard]] double leadBeats() const { return m_leadBeats; }
    [[nodiscard]] int germanLine() const { return m_germanLine; }
    [[nodiscard]] const QString &germanText() const { return m_germanText; }
    [[nodiscard]] int cyrillicLine() const { return m_cyrillicLine; }
    [[nodiscard]] const QString &cyrillicText() const { return m_cyrillicText; }
    [[nodiscard]] ChordReader &reader() { return m_reader; }

    [[nodiscard]] static SheetImportError notAChord(QStringView token, int line)
    {
        return SheetImportError(QStringLiteral("Строка %1: «%2» — не аккорд (%3)")
                                    .arg(line)
                                    .arg(token.toString(), ChordReader::whyNot(token)),
                                line);
    }

private:
    ChordReader &m_reader;
    std::vector<Entry> m_entries;
    std::vector<Event> m_events;
    double m_leadBeats = 0;
    int m_transpose = 0;
    int m_germanLine = 0;
    QString m_germanText;
    int m_cyrillicLine = 0;
    QString m_cyrillicText;
};

// ================================================================== bars, marks and repeats

struct Item {
    enum Kind { Chord, Hold, Bar, Percent, Repeat, Word };
    Kind kind = Word;
    QStringView text;
    int read = NotAChord; // Chord: its reading
    int count = 1;        // Hold: beats; Percent: bars; Repeat: times; Chord: chords sharing its beat
    bool repeatStart = false; // Bar: "|:"
    bool repeatEnd = false;   // Bar: ":|"
    int volta = 0;            // Bar: "|1", "|2"
};

// A bar line: "|", "||", "|.", "|:", ":|", ":|:", "|2", ":|2".
bool isBarToken(QStringView t)
{
    if (t.isEmpty() || !t.contains(u'|'))
        return false;
    qsizetype i = 0;
    while (i < t.size() && (t[i] == u'|' || t[i] == u':' || t[i] == u'.'))
        ++i;
    while (i < t.size() && t[i].isDigit())
        ++i;
    while (i < t.size() && t[i] == u'.')
        ++i;
    return i == t.size();
}

Item barItem(QStringView t)
{
    Item b;
    b.kind = Item::Bar;
    b.text = t;
    b.repeatEnd = t.startsWith(u':');
    qsizetype end = t.size();
    while (end > 0 && (t[end - 1].isDigit() || t[end - 1] == u'.'))
        --end;
    if (end < t.size())
        b.volta = t.mid(end).toString().remove(u'.').toInt();
    b.repeatStart = end > 1 && t[end - 1] == u':';
    return b;
}

enum class LineMode { Grid, Chords };

// Plays the items of grid lines and chord lines into the builder: bars, the
// beats of their chords, "%" and repeats.
class BarPlayer {
public:
    explicit BarPlayer(Builder &b) : m_b(b) {}

    // A new grid, or the start of the sheet: a ":|" without "|:" goes back here.
    void startSection()
    {
        m_sectionStart = m_b.size();
        m_repeatStart.reset();
        m_firstEnding.reset();
    }

    void play(const std::vector<Item> &items, LineMode mode, int line, int beatsPerBar)
    {
        m_mode = mode;
        m_line = line;
        m_beatsPerBar = beatsPerBar;
        m_lineStart = m_b.size();
        const bool bars = std::any_of(items.begin(), items.end(), [](const Item &i) { return i.kind == Item::Bar; });
        m_segment.clear();
        for (std::size_t k = 0; k < items.size(); ++k) {
            const Item &it = items[k];
            switch (it.kind) {
            case Item::Bar: {
                flush();
                int times = 2;
                if (it.repeatEnd && k + 1 < items.size() && items[k + 1].kind == Item::Repeat)
                    times = items[++k].count;
                barLine(it, times);
                break;
            }
            case Item::Repeat:
                flush();
                repeatMark(it.count);
                break;
            case Item::Percent:
                flush();
                replay(it.count);
                break;
            case Item::Chord:
                // Without bar lines each chord of a chord line is a bar of its own.
                if (mode == LineMode::Chords && !bars)
                    flush();
                m_segment.push_back(&it);
                break;
            case Item::Hold:
                m_segment.push_back(&it);
                break;
            case Item::Word:
                break;
            }
        }
        flush();
    }

private:
    struct Op {
        bool extend = false;
        int read = 0;
        QStringView token; // "N.C."
        int beats = 0;
        double part = 0;
    };

    void apply(const Op &op)
    {
        if (op.extend)
            m_b.extend(m_line, op.beats);
        else if (op.read == NoChordMark)
            m_b.noChord(op.token, m_line, op.beats, op.part);
        else
            m_b.add(op.read, m_line, op.beats, op.part);
    }

    void push(const Op &op)
    {
        apply(op);
        m_bar.push_back(op);
    }

    // The chords and holds read since the last bar line, as one bar.
    void flush()
    {
        if (m_segment.empty())
            return;
        m_bar.clear();
        const bool holds =
            std::any_of(m_segment.begin(), m_segment.end(), [](const Item *i) { return i->kind == Item::Hold; });
        if (m_mode == LineMode::Grid || holds) {
            // A beat for each cell, chord or rhythm slash.
            for (const Item *i : m_segment) {
                if (i->kind == Item::Hold)
                    push({true, 0, {}, i->count, 0});
                else if (i->count == 1)
                    push({false, i->read, i->text, 1, 0});
                else
                    push({false, i->read, i->text, 0, 1.0 / i->count});
            }
        } else {
            // The bar's beats shared by its chords, whole beats where they go round.
            const int n = static_cast<int>(m_segment.size());
            const int beats = m_beatsPerBar;
            for (int k = 0; k < n; ++k) {
                const Item *i = m_segment[static_cast<std::size_t>(k)];
                if (n <= beats)
                    push({false, i->read, i->text, beats / n + (k < beats % n ? 1 : 0), 0});
                else
                    push({false, i->read, i->text, 0, static_cast<double>(beats) / n});
            }
        }
        m_segment.clear();
        m_history[0] = std::move(m_history[1]);
        m_history[1] = m_bar;
        m_bars = std::min(m_bars + 1, 2);
    }

    // "%": the bar before again; "%%": the two bars before.
    void replay(int bars)
    {
        if (bars > m_bars)
            throw SheetImportError(QStringLiteral("Строка %1: «%2» — повторять нечего").arg(m_line).arg(QString(bars, u'%')),
                                   m_line);
        for (std::size_t h = static_cast<std::size_t>(2 - bars); h < 2; ++h) {
            for (const Op &op : m_history[h])
                apply(op);
        }
    }

    void barLine(const Item &bar, int times)
    {
        if (bar.repeatEnd) {
            const std::size_t from = m_repeatStart.value_or(m_sectionStart);
            const std::size_t to = m_firstEnding.value_or(m_b.size());
            m_b.repeat(from, to, times, m_line);
            m_repeatStart.reset();
            m_firstEnding.reset();
            m_sectionStart = m_b.size();
            m_lineStart = m_b.size();
        }
        // The first ending is left out when the part is played again.
        if (bar.volta == 1 && !m_firstEnding)
            m_firstEnding = m_b.size();
        if (bar.repeatStart)
            m_repeatStart = m_b.size();
    }

    // "x2" not after ":|": what the line held so far, or what follows "|:".
    void repeatMark(int times)
    {
        const std::size_t from = m_repeatStart.value_or(m_lineStart);
        m_b.repeat(from, m_b.size(), times, m_line);
        m_repeatStart.reset();
        m_firstEnding.reset();
        m_lineStart = m_b.size();
        m_sectionStart = m_b.size();
    }

    Builder &m_b;
    LineMode m_mode = LineMode::Chords;
    int m_line = 0;
    int m_beatsPerBar = DefaultBeatsPerBar;
    std::vector<const Item *> m_segment;
    std::vector<Op> m_bar;
    std::array<std::vector<Op>, 2> m_history; // the last two bars, the latest last
    int m_bars = 0;                           // how many of them there are
    std::size_t m_lineStart = 0;
    std::size_t m_sectionStart = 0;
    std::optional<std::size_t> m_repeatStart;
    std::optional<std::size_t> m_firstEnding;
};

// ================================================================== grid lines

std::vector<Item> gridItems(QStringView text, int line, ChordReader &reader)
{
    const std::vector<QStringView> tokens = wordsOf(text);
    std::ptrdiff_t first = -1;
    std::ptrdiff_t last = -1;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (isBarToken(tokens[i])) {
            if (first < 0)
                first = static_cast<std::ptrdiff_t>(i);
            last = static_cast<std::ptrdiff_t>(i);
        }
    }
    std::vector<Item> items;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const QStringView cell = tokens[i];
        const auto at = static_cast<std::ptrdiff_t>(i);
        // A label before the first bar line, a comment after the last; a
        // repeat mark after the last counts.
        if (first >= 0 && (at < first || at > last)) {
            if (at > last && repeatCount(cell) > 0) {
                Item r;
                r.kind = Item::Repeat;
                r.count = repeatCount(cell);
                items.push_back(r);
            }
            continue;
        }
        Item it;
        it.text = cell;
        if (isBarToken(cell)) {
            items.push_back(barItem(cell));
        } else if (cell == u"." || cell == u"/") {
            it.kind = Item::Hold;
            items.push_back(it);
        } else if (cell == u"%" || cell == u"%%") {
            it.kind = Item::Percent;
            it.count = static_cast<int>(cell.size());
            items.push_back(it);
        } else if (cell.contains(u'~')) {
            // Chords that share one beat.
            const QList<QStringView> parts = cell.split(u'~');
            for (const QStringView part : parts) {
                if (part.isEmpty())
                    throw SheetImportError(
                        QStringLiteral("Строка %1: в клетке «%2» аккорды делят долю, а одного аккорда нет")
                            .arg(line)
                            .arg(cell.toString()),
                        line);
            }
            for (const QStringView part : parts) {
                Item c;
                c.kind = Item::Chord;
                c.text = part;
                c.read = reader.lookup(part);
                c.count = static_cast<int>(parts.size());
                if (c.read == NotAChord)
                    throw Builder::notAChord(part, line);
                items.push_back(c);
            }
        } else {
            it.kind = Item::Chord;
            it.read = reader.lookup(cell);
            if (it.read == NotAChord)
                throw Builder::notAChord(cell, line);
            items.push_back(it);
        }
    }
    return items;
}

// ================================================================== chord lines

struct ChordLine {
    std::vector<Item> items;
    int chords = 0;
    int marks = 0;
    int words = 0;
    bool labelled = false;

    // Most of its words are chords or marks, and one at least is a chord.
    [[nodiscard]] bool isChordLine() const { return chords > 0 && chords + marks > words; }
    [[nodiscard]] QStringView firstWord() const
    {
        for (const Item &i : items) {
            if (i.kind == Item::Word)
                return i.text;
        }
        return {};
    }
};

// Cheaply: could the line be a chord line at all?
bool mayBeChordLine(QStringView line)
{
    int total = 0;
    int chordy = 0;
    const std::vector<QStringView> words = wordsOf(line);
    if (words.empty())
        return false;
    if (line.contains(u':') || isLabelWord(words.front()))
        return true;
    for (const QStringView w : words) {
        ++total;
        if (mayBeChordy(w))
            ++chordy;
    }
    return 2 * chordy > total;
}

// The label a line starts with, "Вступление:", "Куплет 2:", "Chorus"; the
// rest of the line after it. Unset when there is none.
std::optional<QStringView> afterLabel(QStringView line, ChordReader &reader)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon > 0 && (colon + 1 == line.size() || line[colon + 1].isSpace() || line[colon + 1] == u'/' ||
                      line[colon + 1] == u'|')) {
        const QStringView head = line.left(colon).trimmed();
        const std::vector<QStringView> words = wordsOf(head);
        const bool hasLetter = std::any_of(head.begin(), head.end(), [](QChar c) { return c.isLetter(); });
        if (!words.empty() && words.size() <= 4 && hasLetter && !head.contains(u'|') && !head.contains(u'[') &&
            reader.lookup(words.front()) == NotAChord)
            return line.mid(colon + 1);
    }
    const std::vector<QStringView> words = wordsOf(line);
    if (!words.empty() && isLabelWord(words.front())) {
        qsizetype end = words.front().data() - line.data() + words.front().size();
        // "Куплет 2"
        if (words.size() > 1 && words[1].size() <= 2 && words[1].front().isDigit() && repeatCount(words[1]) == 0)
            end = words[1].data() - line.data() + words[1].size();
        return line.mid(end);
    }
    return std::nullopt;
}

// A chord with slashes around it as delimiters ("/C", "Am/"), a chord in
// square brackets in plain text, a comma after it: the chord.
QStringView chordCore(QStringView t, bool brackets)
{
    if (brackets && t.size() > 2 && t.front() == u'[' && t.back() == u']')
        t = t.mid(1, t.size() - 2);
    while (t.size() > 1 && (t.back() == u',' || t.back() == u';'))
        t.chop(1);
    while (t.size() > 1 && t.front() == u'/')
        t = t.mid(1);
    while (t.size() > 1 && t.back() == u'/')
        t.chop(1);
    return t;
}

void addWordItem(ChordLine &cl, QStringView token, bool brackets, ChordReader &reader)
{
    Item it;
    it.text = token;
    bool onlySlashes = !token.isEmpty();
    for (QChar c : token)
        onlySlashes = onlySlashes && c == u'/';
    if (onlySlashes) {
        it.kind = Item::Hold;
        it.count = static_cast<int>(token.size());
        ++cl.marks;
    } else if (token == u"%" || token == u"%%") {
        it.kind = Item::Percent;
        it.count = static_cast<int>(token.size());
        ++cl.marks;
    } else if (isSeparator(token)) {
        return;
    } else if (const int times = repeatCount(token)) {
        it.kind = Item::Repeat;
        it.count = times;
        ++cl.marks;
    } else {
        const QStringView core = chordCore(token, brackets);
        it.read = reader.lookup(core);
        if (it.read == NotAChord) {
            it.kind = Item::Word;
            ++cl.words;
        } else {
            it.kind = Item::Chord;
            it.text = core;
            ++cl.chords;
        }
    }
    cl.items.push_back(it);
}

// A token split at its bar lines ("|Am|F|").
void addToken(ChordLine &cl, QStringView token, bool brackets, ChordReader &reader)
{
    qsizetype i = 0;
    qsizetype pieceStart = 0;
    const qsizetype n = token.size();
    while (i < n) {
        if (token[i] != u'|') {
            ++i;
            continue;
        }
        // The bar line with the colons around it and an ending's number.
        qsizetype start = i;
        while (start > pieceStart && token[start - 1] == u':')
            --start;
        qsizetype end = i;
        while (end < n && (token[end] == u'|' || token[end] == u':'))
            ++end;
        qsizetype digits = end;
        while (digits < n && token[digits].isDigit())
            ++digits;
        if (digits > end && (digits == n || token[digits] == u'.' || token[digits] == u'|'))
            end = digits;
        while (end < n && token[end] == u'.' && digits > i + 1 && end == digits)
            ++end;
        if (start > pieceStart)
            addWordItem(cl, token.mid(pieceStart, start - pieceStart), brackets, reader);
        cl.items.push_back(barItem(token.mid(start, end - start)));
        ++cl.marks;
        i = end;
        pieceStart = end;
    }
    if (pieceStart < n)
        addWordItem(cl, token.mid(pieceStart), brackets, reader);
}

int parenBalance(QStringView t)
{
    int depth = 0;
    for (QChar c : t) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
    }
    return depth;
}

ChordLine readChordLine(QStringView line, ChordReader &reader, bool brackets)
{
    ChordLine cl;
    QStringView rest = line;
    if (const auto after = afterLabel(line, reader)) {
        cl.labelled = true;
        rest = *after;
    }
    const std::vector<QStringView> tokens = wordsOf(rest);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        QStringView t = tokens[i];
        // A part in parentheses that goes on past a blank: "C(add 9)", "(2 раза)".
        if (parenBalance(t) > 0) {
            std::size_t j = i;
            int depth = parenBalance(t);
            while (depth > 0 && j + 1 < tokens.size())
                depth += parenBalance(tokens[++j]);
            if (depth == 0) {
                t = rest.mid(t.data() - rest.data(), tokens[j].data() + tokens[j].size() - t.data());
                i = j;
            }
        }
        if (t.front() == u'(' && t.size() > 2) {
            // An optional chord "(H7)", chords "(Am G)", or a repeat "(x2)", "(2 раза)".
            QStringView inner = t.mid(1);
            while (!inner.isEmpty() && (inner.back() == u',' || inner.back() == u';'))
                inner.chop(1);
            if (inner.endsWith(u')') && parenBalance(inner) == -1) {
                inner.chop(1);
                const std::vector<QStringView> parts = wordsOf(inner);
                Item r;
                r.kind = Item::Repeat;
                if (parts.size() == 1 && repeatCount(parts[0]) > 0) {
                    r.count = repeatCount(parts[0]);
                } else if (parts.size() == 2 && isTimesWord(parts[1])) {
                    bool ok = false;
                    r.count = parts[0].toInt(&ok);
                    if (!ok || r.count < 1 || r.count > MaxRepeat)
                        r.count = 0;
                } else {
                    r.count = 0;
                }
                if (r.count > 0) {
                    cl.items.push_back(r);
                    ++cl.marks;
                    continue;
                }
                const bool allChords = !parts.empty() && std::all_of(parts.begin(), parts.end(), [&](QStringView p) {
                    return reader.lookup(p) != NotAChord;
                });
                if (allChords) {
                    for (const QStringView p : parts)
                        addWordItem(cl, p, brackets, reader);
                    continue;
                }
                Item w;
                w.kind = Item::Word;
                w.text = t;
                cl.items.push_back(w);
                ++cl.words;
                continue;
            }
        }
        // "2 раза"
        bool number = false;
        const int times = t.toInt(&number);
        if (number && i + 1 < tokens.size() && isTimesWord(tokens[i + 1]) && times >= 1 && times <= MaxRepeat) {
            Item r;
            r.kind = Item::Repeat;
            r.count = times;
            cl.items.push_back(r);
            ++cl.marks;
            ++i;
            continue;
        }
        addToken(cl, t, brackets, reader);
    }
    return cl;
}

// ================================================================== directives and songs

struct Directive {
    QString name; // lower case
    QStringView value;
};

// A line "{name: value}" or "{name}"; unset for other lines. Throws for a
// brace left open.
std::optional<Directive> directiveOf(QStringView l, int line)
{
    if (!l.startsWith(u'{'))
        return std::nullopt;
    if (!l.endsWith(u'}'))
        throw SheetImportError(QStringLiteral("Строка %1: директива не закрыта скобкой «}»").arg(line), line);
    const QStringView body = l.mid(1, l.size() - 2).trimmed();
    qsizetype split = 0;
    while (split < body.size() && body[split] != u':' && !body[split].isSpace())
        ++split;
    Directive d;
    d.name = body.left(split).toString().toLower();
    QStringView value = body.mid(split);
    if (value.startsWith(u':'))
        value = value.mid(1);
    d.value = value.trimmed();
    return d;
}

bool isNewSong(QStringView trimmed)
{
    if (!trimmed.startsWith(u'{') || !trimmed.endsWith(u'}'))
        return false;
    const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed().toString().toLower();
    return name == u"new_song" || name == u"ns";
}

struct Song {
    qsizetype begin = 0;
    qsizetype end = 0;
    QString title;
};

std::vector<Song> songsOf(const QStringList &lines)
{
    std::vector<Song> songs(1);
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QStringView l = QStringView(lines[k]).trimmed();
        if (!l.startsWith(u'{'))
            continue;
        if (isNewSong(l)) {
            songs.back().end = k;
            songs.push_back({k + 1, 0, {}});
            continue;
        }
        if (songs.back().title.isEmpty() && l.endsWith(u'}')) {
            const auto d = directiveOf(l, static_cast<int>(k + 1));
            if (d && (d->name == u"title" || d->name == u"t"))
                songs.back().title = d->value.toString();
        }
    }
    songs.back().end = lines.size();
    return songs;
}

QStringList linesOf(const QString &text)
{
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

struct ExactTiming {
    std::optional<std::pair<int, int>> intervalAndDelay; // {x_virsalon_timing}
    std::optional<std::vector<PlyChord>> chords;          // {x_virsalon_chords}: variant, beats, extra
    int chordsLine = 0;
};

void readExactChords(ExactTiming &exact, QStringView value, int line)
{
    if (!exact.chords) {
        exact.chords.emplace();
        exact.chordsLine = line;
    }
    for (const QStringView token : wordsOf(value)) {
        const QList<QStringView> parts = token.split(u'.');
        if (parts.size() != 3)
            throw SheetImportError(
                QStringLiteral("Строка %1: «%2» — нужно вариант.доли.мс").arg(line).arg(token.toString()), line);
        PlyChord c;
        c.variant = parseInt(parts[0], line, QStringLiteral("вариант"), 1, 8);
        c.beats = parseInt(parts[1], line, QStringLiteral("число долей"), 0, MaxLineBeats);
        c.extraTime = parseInt(parts[2], line, QStringLiteral("добавочное время"), 0, MaxExtraTime);
        if (c.extraTime % 10 != 0)
            throw SheetImportError(QStringLiteral("Строка %1: добавочное время %2 не кратно 10").arg(line).arg(c.extraTime),
                                   line);
        exact.chords->push_back(c);
    }
}

// Sections of a ChordPro sheet that hold no lyrics: what starts them, what ends them.
std::optional<QString> skippedSectionEnd(const QString &name)
{
    if (name == u"sot" || name == u"start_of_tab")
        return name == u"sot" ? QStringLiteral("eot") : QStringLiteral("end_of_tab");
    static const QString start = QStringLiteral("start_of_");
    if (!name.startsWith(start))
        return std::nullopt;
    const QString what = name.mid(start.size());
    if (what == u"chorus" || what == u"verse" || what == u"bridge" || what == u"grid" || what.isEmpty())
        return std::nullopt;
    return QStringLiteral("end_of_") + what;
}

// ================================================================== reading a song

struct SheetState {
    int interval = DefaultInterval;
    bool tempoSeen = false;
    int capo = 0;
    QString title;
    ExactTiming exact;
    bool gridIgnoredLyrics = false;
};

void readPlain(const QStringList &lines, const Song &song, Builder &b, BarPlayer &player)
{
    for (qsizetype k = song.begin; k < song.end; ++k) {
        const int line = static_cast<int>(k + 1);
        const QStringView l = QStringView(lines[k]).trimmed();
        if (l.isEmpty() || isNewSong(l) || !mayBeChordLine(l))
            continue;
        const ChordLine cl = readChordLine(l, b.reader(), true);
        if (!cl.isChordLine())
            continue;
        if (cl.words > 0)
            throw Builder::notAChord(cl.firstWord(), line);
        player.play(cl.items, LineMode::Chords, line, DefaultBeatsPerBar);
    }
}

void readChordPro(const QStringList &lines, const Song &song, Builder &b, BarPlayer &player, SheetState &st)
{
    bool hasGrid = false;
    for (qsizetype k = song.begin; k < song.end; ++k) {
        const QString t = lines[k].trimmed().toLower();
        if (t.startsWith(QStringLiteral("{start_of_grid")) || t.startsWith(QStringLiteral("{sog")))
            hasGrid = true;
    }
    int beatsPerBar = DefaultBeatsPerBar;
    bool inGrid = false;
    std::optional<QString> skipUntil;
    QStringList lyricChords; // with a grid: the chords of the lyrics, to compare
    QStringList gridChords;

    for (qsizetype k = song.begin; k < song.end; ++k) {
        const int line = static_cast<int>(k + 1);
        const QStringView l = QStringView(lines[k]).trimmed();
        if (l.isEmpty())
            continue;
        if (skipUntil) {
            if (l.startsWith(u'{') && l.endsWith(u'}') && directiveOf(l, line)->name == *skipUntil)
                skipUntil.reset();
            continue;
        }
        if (l.startsWith(u'#'))
            continue;
        if (const auto d = directiveOf(l, line)) {
            const QString &name = d->name;
            const QStringView value = d->value;
            if (name == u"title" || name == u"t") {
                if (st.title.isEmpty())
                    st.title = value.toString();
            } else if (name == u"capo") {
                st.capo = parseInt(value, line, QStringLiteral("каподастр"), 0, 7);
            } else if (name == u"tempo") {
                bool ok = false;
                const double bpm = value.toString().replace(u',', u'.').toDouble(&ok);
                // Up to one beat a millisecond.
                if (!ok || !(bpm > 0.0 && bpm <= 60000.0))
                    throw SheetImportError(
                        QStringLiteral("Строка %1: темп «%2» — нужно число ударов в минуту больше 0 и до 60000")
                            .arg(line)
                            .arg(value.toString()),
                        line);
                const int ms = static_cast<int>(std::min(std::lround(60000.0 / bpm), 1L << 30));
                if (st.tempoSeen && ms != st.interval)
                    b.note(line, QStringLiteral("строка %1: темп меняется; в последовательности один интервал, взят первый")
                                     .arg(line));
                else
                    st.interval = ms;
                st.tempoSeen = true;
            } else if (name == u"time") {
                const qsizetype slash = value.indexOf(u'/');
                beatsPerBar = parseInt(slash < 0 ? value : value.left(slash), line, QStringLiteral("размер"), 1, 32);
            } else if (name == u"transpose") {
                const int semitones =
                    value.isEmpty() ? 0 : parseInt(value, line, QStringLiteral("транспонирование"), -24, 24);
                b.setTranspose(semitones);
                b.note(line, QStringLiteral("строка %1: транспонирование: аккорды дальше сдвинуты на %2 (полутонов)")
                                 .arg(line)
                                 .arg(semitones > 0 ? QStringLiteral("+%1").arg(semitones) : QString::number(semitones)));
            } else if (name == u"start_of_grid" || name == u"sog") {
                inGrid = true;
                player.startSection();
            } else if (name == u"end_of_grid" || name == u"eog") {
                inGrid = false;
            } else if (name == u"x_virsalon_timing") {
                const std::vector<QStringView> parts = wordsOf(value);
                if (parts.size() != 2)
                    throw SheetImportError(QStringLiteral("Строка %1: нужно два числа: интервал и задержка").arg(line),
                                           line);
                st.exact.intervalAndDelay = {parseInt(parts[0], line, QStringLiteral("интервал"), 0, 1 << 30),
                                             parseInt(parts[1], line, QStringLiteral("задержка"), 0, 1 << 30)};
            } else if (name == u"x_virsalon_chords") {
                readExactChords(st.exact, value, line);
            } else if (!inGrid) {
                skipUntil = skippedSectionEnd(name);
            }
            continue;
        }
        if (inGrid) {
            const std::vector<Item> items = gridItems(l, line, b.reader());
            for (const Item &i : items) {
                if (i.kind == Item::Chord)
                    gridChords.append(i.text.toString());
            }
            player.play(items, LineMode::Grid, line, beatsPerBar);
        } else if (l.contains(u'[')) {
            qsizetype i = 0;
            while ((i = l.indexOf(u'[', i)) >= 0) {
                const qsizetype end = l.indexOf(u']', i + 1);
                if (end < 0)
                    throw SheetImportError(QStringLiteral("Строка %1: скобка «[» не закрыта").arg(line), line);
                const QStringView inside = l.mid(i + 1, end - i - 1).trimmed();
                i = end + 1;
                if (inside.startsWith(u'*')) // "[*…]" is an annotation
                    continue;
                if (hasGrid)
                    lyricChords.append(inside.toString());
                else
                    b.chord(inside, line, beatsPerBar, 0);
            }
        } else if (!hasGrid && mayBeChordLine(l)) {
            const ChordLine cl = readChordLine(l, b.reader(), false);
            if (!cl.isChordLine())
                continue;
            if (cl.words > 0)
                throw Builder::notAChord(cl.firstWord(), line);
            player.play(cl.items, LineMode::Chords, line, beatsPerBar);
        }
    }
    st.gridIgnoredLyrics = hasGrid && !lyricChords.isEmpty() && lyricChords != gridChords;
}

QString namingText(NoteNaming naming)
{
    return naming == NoteNaming::German ? QStringLiteral("немецкие: H — си, B — си-бемоль")
                                        : QStringLiteral("английские: B — си, Bb — си-бемоль");
}

QString ordinalTitle(int number, const QString &title)
{
    return QStringLiteral("%1-я «%2»").arg(number).arg(title.isEmpty() ? QStringLiteral("без названия") : title);
}

SheetImport importText(const QString &text, SheetFormat format, const ChordMapper &mapper,
                       const SheetOptions &options)
{
    const QStringList lines = linesOf(text);
    const std::vector<Song> songs = songsOf(lines);
    SheetImport result;
    result.format = format;
    for (const Song &s : songs)
        result.songs.append(s.title);
    if (options.song < 1 || options.song > static_cast<int>(songs.size()))
        throw SheetImportError(
            QStringLiteral("Песен в файле: %1; песни номер %2 в нём нет").arg(songs.size()).arg(options.song), 0);
    const Song &song = songs[static_cast<std::size_t>(options.song - 1)];

    ChordReader reader(mapper);
    Builder b(reader);
    BarPlayer player(b);
    SheetState st;
    if (format == SheetFormat::Plain)
        readPlain(lines, song, b, player);
    else
        readChordPro(lines, song, b, player, st);
    result.title = st.title;

    const std::vector<Entry> &entries = b.entries();
    if (entries.empty())
        throw SheetImportError(QStringLiteral("В тексте нет ни одного аккорда"), 0);

    const NoteNaming naming = options.naming.value_or(b.germanLine() > 0 ? NoteNaming::German : NoteNaming::English);
    result.naming = naming;

    PlySequence &seq = result.sequence;
    seq.interval = st.interval;
    seq.capo = st.capo;
    seq.firstDelay = static_cast<int>(
        std::min<double>(std::round(static_cast<double>(st.interval) * b.leadBeats()), static_cast<double>(1 << 30)));
    const auto chordOf = [&](const Entry &e) {
        const ChordRead &r = reader.at(e.read);
        const Resolved n = resolve(r, naming, e.transpose);
        PlyChord c;
        c.letter = n.letter;
        c.accidental = n.accidental;
        c.type = r.mapping->type;
        c.variant = 1;
        return c;
    };
    if (st.exact.chords) {
        if (st.exact.chords->size() != entries.size())
            throw SheetImportError(QStringLiteral("Строка %1: времён %2, а аккордов %3")
                                       .arg(st.exact.chordsLine)
                                       .arg(st.exact.chords->size())
                                       .arg(entries.size()),
                                   st.exact.chordsLine);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            PlyChord c = chordOf(entries[i]);
            c.variant = (*st.exact.chords)[i].variant;
            c.beats = (*st.exact.chords)[i].beats;
            c.extraTime = (*st.exact.chords)[i].extraTime;
            seq.chords.push_back(c);
        }
    } else {
        seq.chords.reserve(entries.size());
        for (const Entry &e : entries) {
            const PlyChord chord = chordOf(e);
            int beats = e.beats;
            // A share of a beat as extra time, in the 10 ms steps of the file.
            int extra = 0;
            if (e.part > 0) {
                extra = static_cast<int>(std::lround(e.part * st.interval / 10.0)) * 10;
                extra = std::clamp(extra, beats == 0 ? 10 : 0, MaxExtraTime);
            }
            // A chord longer than a line holds goes on in lines of the same chord.
            while (beats > MaxLineBeats) {
                PlyChord c = chord;
                c.beats = MaxLineBeats;
                seq.chords.push_back(c);
                beats -= MaxLineBeats;
            }
            PlyChord c = chord;
            c.beats = beats;
            c.extraTime = extra;
            seq.chords.push_back(c);
        }
    }
    if (st.exact.intervalAndDelay) {
        seq.interval = st.exact.intervalAndDelay->first;
        seq.firstDelay = st.exact.intervalAndDelay->second;
    }

    // The report, now that the naming is known.
    QStringList &report = result.report;
    QSet<QString> seen;
    for (const Event &ev : b.events()) {
        if (ev.read < 0) {
            report.append(ev.text);
            continue;
        }
        const ChordRead &r = reader.at(ev.read);
        const ChordMapper::Mapping &m = *r.mapping;
        const Resolved n = resolve(r, naming, ev.transpose);
        if (m.exact && !n.bassDropped) {
            const QString key = ev.transpose == 0 ? r.symbol.text : r.symbol.text + QLatin1Char(' ') + QString::number(ev.transpose);
            if (seen.contains(key))
                continue;
            seen.insert(key);
        }
        const QString target =
            QStringLiteral("%1 %2 (тип %3)").arg(noteText(n.letter, n.accidental), m.typeName).arg(m.type);
        QStringList why;
        if (m.triad)
            why.append(QStringLiteral("такого типа и более простого из тех же звуков в библиотеке нет, взято трезвучие"));
        else if (!m.exact)
            why.append(QStringLiteral("такого типа в библиотеке нет, взят ближайший проще"));
        if (n.bassDropped)
            why.append(QStringLiteral("бас %1 не показывается").arg(r.symbol.bassText));
        if (why.isEmpty())
            report.append(QStringLiteral("строка %1: %2 → %3").arg(ev.line).arg(r.symbol.text, target));
        else
            report.append(QStringLiteral("строка %1: %2 → %3: %4")
                              .arg(ev.line)
                              .arg(r.symbol.text, target, why.join(QStringLiteral("; "))));
    }
    if (st.gridIgnoredLyrics)
        report.append(QStringLiteral("аккорды в тексте песни не учтены: последовательность взята из сетки"));
    if (b.cyrillicLine() > 0)
        report.append(QStringLiteral("кириллические буквы в аккордах прочитаны как латинские (впервые в строке %1: «%2»)")
                          .arg(b.cyrillicLine())
                          .arg(b.cyrillicText()));
    if (songs.size() > 1) {
        QStringList others;
        for (std::size_t k = 0; k < songs.size(); ++k) {
            if (static_cast<int>(k + 1) != options.song)
                others.append(ordinalTitle(static_cast<int>(k + 1), songs[k].title));
        }
        report.append(QStringLiteral("песен в файле: %1; взята %2; другие: %3")
                          .arg(songs.size())
                          .arg(ordinalTitle(options.song, song.title), others.join(QStringLiteral(", "))));
    }
    report.append(QStringLiteral("формат: %1").arg(format == SheetFormat::ChordPro ? QStringLiteral("ChordPro")
                                                                                 : QStringLiteral("аккорды над словами")));
    if (options.naming)
        report.append(QStringLiteral("названия нот %1 (задано)").arg(namingText(naming)));
    else if (naming == NoteNaming::German)
        report.append(QStringLiteral("названия нот %1 (в строке %2 есть «%3»)")
                          .arg(namingText(naming))
                          .arg(b.germanLine())
                          .arg(b.germanText()));
    else
        report.append(QStringLiteral("названия нот %1").arg(namingText(naming)));
    report.append(QStringLiteral("аккордов: %1, строк последовательности: %2, интервал %3 мс, каподастр %4")
                      .arg(entries.size())
                      .arg(seq.chords.size())
                      .arg(seq.interval)
                      .arg(seq.capo));
    return result;
}

} // namespace

SheetFormat sheetFormatForPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"cho" || suffix == u"chopro" || suffix == u"chordpro" || suffix == u"pro" || suffix == u"crd")
        return SheetFormat::ChordPro;
    return SheetFormat::Plain;
}

SheetFormat sheetFormatOf(const QString &text, SheetFormat tie)
{
    const QStringList lines = linesOf(text);
    // Chord readings without a library: only whether a token is a chord counts.
    const ChordMapper none{QStringList()};
    ChordReader reader(none);
    int chordPro = 0;
    int plain = 0;
    std::optional<QString> skipUntil;
    bool inGrid = false;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QStringView l = QStringView(lines[k]).trimmed();
        if (l.isEmpty())
            continue;
        if (l.startsWith(u'{') && l.endsWith(u'}')) {
            const auto d = directiveOf(l, static_cast<int>(k + 1));
            const bool word = !d->name.isEmpty() && std::all_of(d->name.begin(), d->name.end(), [](QChar c) {
                return (c >= u'a' && c <= u'z') || c == u'_' || c.isDigit();
            });
            if (!word)
                continue;
            ++chordPro;
            if (skipUntil && d->name == *skipUntil)
                skipUntil.reset();
            else if (!skipUntil)
                skipUntil = skippedSectionEnd(d->name);
            if (d->name == u"start_of_grid" || d->name == u"sog")
                inGrid = true;
            if (d->name == u"end_of_grid" || d->name == u"eog")
                inGrid = false;
            continue;
        }
        if (skipUntil || inGrid)
            continue;
        if (l.contains(u'[')) {
            // Lyrics with a chord in brackets.
            qsizetype i = 0;
            bool chord = false;
            while (!chord && (i = l.indexOf(u'[', i)) >= 0) {
                const qsizetype end = l.indexOf(u']', i + 1);
                if (end < 0)
                    break;
                chord = reader.lookup(l.mid(i + 1, end - i - 1).trimmed()) != NotAChord;
                i = end + 1;
            }
            if (chord) {
                ++chordPro;
                continue;
            }
        }
        if (mayBeChordLine(l) && readChordLine(l, reader, true).isChordLine())
            ++plain;
    }
    if (chordPro != plain)
        return chordPro > plain ? SheetFormat::ChordPro : SheetFormat::Plain;
    return tie;
}

QString decodeSheetText(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    return cp1251::decode(view);
}

QStringList sheetSongTitles(const QByteArray &bytes)
{
    QStringList titles;
    for (const Song &s : songsOf(linesOf(decodeSheetText(bytes))))
        titles.append(s.title);
    return titles;
}

SheetImport importSheet(const QByteArray &bytes, SheetFormat format, const ChordMapper &mapper,
                        const SheetOptions &options)
{
    return importText(decodeSheetText(bytes), format, mapper, options);
}

SheetImport importSheetFile(const QByteArray &bytes, const QString &path, const ChordMapper &mapper,
                            const SheetOptions &options)
{
    const QString text = decodeSheetText(bytes);
    return importText(text, sheetFormatOf(text, sheetFormatForPath(path)), mapper, options);
}
