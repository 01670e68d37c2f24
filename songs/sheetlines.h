#pragma once

// The lines of a chord sheet, for the import (sheetimport.h): chord symbols
// read once each, the sequence they build, and the two kinds of line that
// give chords with their beats, grid lines and chord lines, played through
// their bars, marks and repeats.
//
// Views into the sheet's text are kept (by ChordReader's cache, by Item):
// the text outlives everything here.

#include "chordsymbol.h"
#include "sheeterror.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace sheet {

// More chord lines than any song needs: a bound for repeats of repeats.
constexpr std::size_t MaxChords = 100000;
constexpr int MaxRepeat = 99;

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
    int place = -1; // where in the words it is played; -1: nowhere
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


// The note of a chord in a naming, after transposition, and whether its
// bass is one the board does not show.
Resolved resolve(const ChordRead &r, NoteNaming naming, int transpose);

class Builder {
public:
    explicit Builder(ChordReader &reader) : m_reader(reader) {}

    void setTranspose(int semitones) { m_transpose = semitones; }
    [[nodiscard]] int transpose() const { return m_transpose; }
    void note(int line, const QString &text) { m_events.push_back({line, -1, 0, text}); }

    // A chord token (or "N.C.") of line `line`, held for beats and a share of
    // a beat, played at a place in the words.
    void chord(QStringView token, int line, int beats, double part, int place = -1)
    {
        const int r = m_reader.lookup(token);
        if (r == NotAChord)
            throw notAChord(token, line);
        if (r == NoChordMark)
            noChord(token, line, beats, part);
        else
            add(r, line, beats, part, place);
    }

    void add(int read, int line, int beats, double part, int place = -1)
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
        m_entries.push_back({read, m_transpose, beats, part, line, place});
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
    int place = -1;       // Chord: where in the words it is played
    bool repeatStart = false; // Bar: "|:"
    bool repeatEnd = false;   // Bar: ":|"
    int volta = 0;            // Bar: "|1", "|2"
};

// A bar line: "|", "||", "|.", "|:", ":|", ":|:", "|2", ":|2".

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
        m_gridBeats = 0;
    }

    // The beats of a grid's bar from its shape ("4x2"): a bar of fewer cells
    // holds its last chord for the rest. 0: a beat a cell, however many.
    void setGridShape(int beatsPerBar) { m_gridBeats = beatsPerBar; }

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
                // After "%" the bar is blank; after "%%" the next one too.
                m_blank = m_blankBars > 0;
                m_blankBars = std::max(m_blankBars - 1, 0);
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
                if (mode == LineMode::Grid) {
                    m_blank = true;
                    m_blankBars = it.count - 1;
                }
                break;
            case Item::Chord:
                // Without bar lines each chord of a chord line is a bar of its own.
                if (mode == LineMode::Chords && !bars)
                    flush();
                m_blank = false;
                m_segment.push_back(&it);
                break;
            case Item::Hold:
                if (!m_blank)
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
        int place = -1;
    };

    void apply(const Op &op)
    {
        if (op.extend)
            m_b.extend(m_line, op.beats);
        else if (op.read == NoChordMark)
            m_b.noChord(op.token, m_line, op.beats, op.part);
        else
            m_b.add(op.read, m_line, op.beats, op.part, op.place);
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
            double cells = 0; // chords that share a beat take a share of a cell
            for (const Item *i : m_segment) {
                if (i->kind == Item::Hold) {
                    push({true, 0, {}, i->count, 0});
                    cells += i->count;
                } else if (i->count == 1) {
                    push({false, i->read, i->text, 1, 0, i->place});
                    cells += 1;
                } else {
                    push({false, i->read, i->text, 0, 1.0 / i->count, i->place});
                    cells += 1.0 / i->count;
                }
            }
            // A grid bar of fewer cells than its shape's beats: the last
            // chord holds on.
            const int whole = static_cast<int>(std::lround(cells));
            if (m_mode == LineMode::Grid && m_gridBeats > whole && whole > 0)
                push({true, 0, {}, m_gridBeats - whole, 0});
        } else {
            // The bar's beats shared by its chords, whole beats where they go round.
            const int n = static_cast<int>(m_segment.size());
            const int beats = m_beatsPerBar;
            for (int k = 0; k < n; ++k) {
                const Item *i = m_segment[static_cast<std::size_t>(k)];
                if (n <= beats)
                    push({false, i->read, i->text, beats / n + (k < beats % n ? 1 : 0), 0, i->place});
                else
                    push({false, i->read, i->text, 0, static_cast<double>(beats) / n, i->place});
            }
        }
        m_segment.clear();
        // The bar read becomes the latest; its vector is reused for the next.
        std::swap(m_history[0], m_history[1]);
        std::swap(m_history[1], m_bar);
        m_bars = std::min(m_bars + 1, 2);
    }

    // "%": the bar before again; "%%": the two bars before.
    void replay(int bars)
    {
        if (bars > m_bars)
            throw SheetImportError(QStringLiteral("Строка %1: «%2» — повторять нечего").arg(m_line).arg(QString(bars, u'%')),
                                   m_line);
        // The bars played again are the latest bars after it, in their order.
        const std::array<std::vector<Op>, 2> before = m_history;
        for (std::size_t h = static_cast<std::size_t>(2 - bars); h < 2; ++h) {
            for (const Op &op : before[h])
                apply(op);
            std::swap(m_history[0], m_history[1]);
            m_history[1] = before[h];
        }
        m_bars = std::min(m_bars + bars, 2);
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
    int m_gridBeats = 0;                      // a grid bar's beats by its shape; 0: a beat a cell
    bool m_blank = false;                     // the rest of the bar after "%" holds nothing
    int m_blankBars = 0;                      // bars after this one that "%%" fills
    std::size_t m_lineStart = 0;
    std::size_t m_sectionStart = 0;
    std::optional<std::size_t> m_repeatStart;
    std::optional<std::size_t> m_firstEnding;
};


// ================================================================== lines

// The words of a text between blanks, as views into it.
std::vector<QStringView> wordsOf(QStringView text);

// The cells of a grid line; throws for a cell that is no chord.
std::vector<Item> gridItems(QStringView text, int line, ChordReader &reader);

struct ChordLine {
    std::vector<Item> items;
    int chords = 0;
    int marks = 0;
    int words = 0;
    bool labelled = false;
    QStringView label; // "Вступление" of "Вступление: Am G"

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

// Cheaply: could the line be a chord line at all? False only where
// readChordLine would find no chord line.
bool mayBeChordLine(QStringView line);

// The items of a line read as a chord line, and what its words are; brackets:
// "[Am]" is a chord (plain text), not lyrics with a chord.
ChordLine readChordLine(QStringView line, ChordReader &reader, bool brackets);

} // namespace sheet
