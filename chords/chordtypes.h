#pragma once

#include <QString>

#include <string_view>
#include <vector>

// The chord types the shipped library knows, each spelled as the intervals of
// its tones above the root, in semitones. The chord type is named by its chord
// symbol without the root, the same text as its line in the short name list.
//
// A required tone must sound in every voicing of the type (the root, the third
// or the suspended tone, the seventh where there is one, the altered tones).
// An optional tone may sound or be left out, as guitarists leave out the fifth
// of a seventh chord or the ninth of a thirteenth chord.

struct ChordTone {
    int semitones = 0;            // 0..11 above the root
    std::string_view degree;      // the tone as a chord degree: "1", "b3", "#9" ...
    bool required = true;
};

struct ChordType {
    std::string_view symbol;      // "maj", "m7b5", "6/9" ...
    std::vector<ChordTone> tones; // the root first

    // The tone a pitch class (0..11 above the root) stands for, or nullptr.
    [[nodiscard]] const ChordTone *tone(int semitones) const;
    // Its tones as bits (bit k: k semitones above the root): all, or the
    // required ones only.
    [[nodiscard]] unsigned toneBits(bool requiredOnly = false) const;
};

// Every chord type in table order.
const std::vector<ChordType> &chordTypes();

// The chord type with this symbol, or nullptr.
const ChordType *findChordType(QStringView symbol);

// A chord degree for an interval outside any known chord type: 1 b2 2 b3 3 4
// b5 5 #5 6 b7 7.
std::string_view plainDegree(int semitones);
