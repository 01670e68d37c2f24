#pragma once

// The words of a song with their chords, kept beside its sequence: SONG.ply
// plays the chords, SONG.cho holds the words. The words file is ChordPro,
// UTF-8, lines ended by LF, every line under 256 bytes:
//
//   {title: Песня}
//   {artist: Автор}                       when the sheet names one
//   {x_virsalon_naming: german}           when B is B flat (no line: English)
//
//   {start_of_verse: Куплет 1}            sections as the sheet has them,
//   {x_virsalon_at: 1 2}                  with their labels; custom ones too
//   [Am]Первая строка [F]текста           ({start_of_intro} … {end_of_intro})
//   {x_virsalon_at: 3,5 4,6}
//   [C]Вторая [G]строка [*x2]
//   {end_of_verse}
//   {transpose: +2}                       as the sheet wrote it
//   {comment: тихо}
//
// Chords stand before the syllable they are played on, as the sheet wrote
// them (Latin letters for Cyrillic look-alikes); "[*x2]", "[*N.C.]" are
// annotations: text over the words that is no chord. A chord that stood past
// the end of its words stands at their end, and a line of chords with no words
// ("Вступление: Am G") is "[Am][G]", as chord-sheet readers take them.
//
// The markers: "{x_virsalon_at: …}" stands before each line that holds
// chords of the sequence, one word per chord of that line, left to right,
// each the numbers (from 1) of the sequence's chord lines played there,
// joined by commas. A chord played again by a repeat ("x2", ":|", "%")
// carries every number it is played at; a chord longer than a sequence line
// holds carries the numbers of all its lines. Every chord line of the
// sequence is named once in the whole file. A {chorus} recall is written out
// as the chorus again, with its own numbers.
//
// Tapping and fitting change the times of a sequence, never its chord lines
// or their order, so its words file stays valid. Any other change of the
// chords (another song under the same name, a hand edit) shows when the
// words are checked against the sequence.

#include "apperror.h"
#include "chordsymbol.h"
#include "plywriter.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// One chord over the words.
struct WordsChord {
    qsizetype at = 0;        // the character of the line's text it stands before; text.size() at the end
    QString text;            // as the sheet wrote it, "Am", "N.C.", "x2"
    bool annotation = false; // text that is no chord of the sequence
    std::vector<int> chords; // the sequence's chord lines played here, from 0; none for an annotation

    friend bool operator==(const WordsChord &, const WordsChord &) = default;
};

struct WordsLine {
    enum class Kind { Lyrics, SectionStart, SectionEnd, Transpose, Comment };
    Kind kind = Kind::Lyrics;
    // Lyrics: the words; SectionStart and SectionEnd: the section ("verse",
    // "chorus", "intro"); Transpose: the value as written ("+2", "" undoes
    // the last); Comment: its text.
    QString text;
    QString label;                  // SectionStart: "Куплет 2", may be empty
    std::vector<WordsChord> chords; // Lyrics: left to right

    friend bool operator==(const WordsLine &, const WordsLine &) = default;
};

struct SongWords {
    QString title;
    QString artist;
    NoteNaming naming = NoteNaming::English;
    std::vector<WordsLine> lines;

    friend bool operator==(const SongWords &, const SongWords &) = default;
};

// Lines of a words file or export stay under this many bytes of UTF-8.
inline constexpr qsizetype WordsLineLimit = 255;

// "{name: value}" with the value cut where the line would reach WordsLineLimit bytes.
QString directiveLine(const QString &name, const QString &value);

// The lyric line with its chords inline, "[Am]Пер[F]вая", annotations as "[*x2]".
QString inlineChordLine(const WordsLine &line);

// "{x_virsalon_at: 1 2,4}" for a lyric line with chords of the sequence; empty otherwise.
QString markerLine(const WordsLine &line);

// Long lyric lines split at a word, their chords kept over their syllables,
// until the inline line and its marker are each under WordsLineLimit bytes.
void wrapLongLines(SongWords &words);

// The body of a words file or export: the sections, markers, lyric lines,
// transpositions and comments, one string a line, no title.
QStringList wordsBody(const SongWords &words);

// The words file: header (title, artist, naming) and body, UTF-8, LF.
QByteArray writeWords(const SongWords &words);

// A words file that cannot be read, or that is not the sequence's.
class WordsError : public AppError {
public:
    using AppError::AppError;
};

// Reads a words file (or an export with words) as the import reads sheets:
// UTF-8 with or without a byte-order mark, else Windows-1251; CR LF or LF.
// Other directives (tempo, defines, timings) are passed over. Throws
// WordsError for a marker that does not fit its line.
SongWords readWords(const QByteArray &bytes);

// The words of a sequence, checked against it, for showing them as it plays.
class SequenceWords {
public:
    // Throws WordsError "Текст песни не совпадает с последовательностью: …"
    // when the markers do not name each chord line of the sequence once, or
    // a chord of the words is not the sequence's chord there (its root,
    // after transposition).
    SequenceWords(SongWords words, const PlySequence &sequence);

    // Where chord line k (from 0) of the sequence is played.
    struct Place {
        int line = 0;  // index into words().lines, a Lyrics line
        int chord = 0; // index into its chords
    };
    [[nodiscard]] Place placeOf(int k) const { return m_places[static_cast<std::size_t>(k)]; }

    // The next Lyrics line after a line; unset after the last.
    [[nodiscard]] std::optional<int> nextLyrics(int line) const;

    [[nodiscard]] const SongWords &words() const { return m_words; }
    [[nodiscard]] int chordCount() const { return static_cast<int>(m_places.size()); }

private:
    SongWords m_words;
    std::vector<Place> m_places;
    std::vector<int> m_nextLyrics; // per line: the next Lyrics line, -1 for none
};

// SONG.cho beside SONG.ply.
QString wordsPathFor(const QString &sequencePath);

// The words of the sequence read from sequencePath, from the words file
// beside it: unset when there is none, or when that file holds no marker (a
// ChordPro sheet of the same name that is no words file, an export without
// words). Throws WordsError when it cannot be read or does not fit.
std::optional<SequenceWords> loadSequenceWords(const QString &sequencePath, const PlySequence &sequence);

// A sequence tapped or fitted and written elsewhere keeps its chord lines,
// so its words go with it: the words file beside fromSequence is copied
// beside toSequence (a safe save, replacing one there). Returns the words
// file written; empty when fromSequence has none, or both are the same file.
QString carryWords(const QString &fromSequence, const QString &toSequence);
