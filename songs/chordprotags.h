#pragma once

// The ChordPro directives the import reads, one table row each: the long
// name and its short forms. A directive line "{name-selector: value}" is read
// into a Directive: which tag, the section name of a {start_of_X}/{end_of_X},
// the selector, the value. Names are compared in lower case.
//
// Selectors: "{start_of_verse-guitar}" holds for this program (a guitar);
// "-ukulele" or any other selector holds not; a "!" after the selector (or,
// as some sheets write it, before) turns it round: "-guitar!" holds not,
// "-ukulele!" holds.

#include <QString>
#include <QStringView>

#include <optional>

namespace chordpro {

enum class Tag {
    Title,
    Subtitle,
    Artist,
    Capo,
    Tempo,
    Time,
    Key,
    Transpose,
    NewSong,
    Comment,
    CommentItalic,
    CommentBox,
    Chorus,      // a recall of the last chorus
    StartOf,     // any {start_of_X}: section() says which
    EndOf,       // any {end_of_X}
    Define,
    TimingExact, // x_virsalon_timing
    ChordsExact, // x_virsalon_chords
    WordsAt,     // x_virsalon_at: the sequence's chords of the next lyric line
    Naming,      // x_virsalon_naming
    Other,       // any name not in the table
};

// The sections a sheet names most: long names, what the short forms stand for.
inline constexpr QStringView Chorus = u"chorus";
inline constexpr QStringView Verse = u"verse";
inline constexpr QStringView Bridge = u"bridge";
inline constexpr QStringView Grid = u"grid";
inline constexpr QStringView Tab = u"tab";

struct Directive {
    Tag tag = Tag::Other;
    QString name;    // lower case, without the selector
    QString section; // StartOf/EndOf: "verse", "chorus", "intermezzo" …
    QStringView value;
    bool selected = true; // no selector, or one that holds for a guitar
};

// The directive of a trimmed line "{…}"; unset for any other line. Throws
// SheetImportError for a brace left open.
std::optional<Directive> directiveOf(QStringView line, int lineNumber);

// The semitones of a {transpose} value: "2", "+2", "-3", and with the
// letter that picks sharps, flats or the key ("2f", "-1s", "3k"), which the
// program, playing sounds, passes over. Unset for any other text.
std::optional<int> transposeSemitones(QStringView value);

// The tag of a name, long or short ("soc" → StartOf, section "chorus").
struct TagOfName {
    Tag tag = Tag::Other;
    QString section;
};
TagOfName tagOfName(QStringView lowerName);

} // namespace chordpro
