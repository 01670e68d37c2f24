#pragma once

// Chord sheets into sequences.
//
// ChordPro (".cho", ".chopro", ".chordpro", ".pro"):
//   {title: …}, {capo: 0..7}, {tempo: beats per minute} → the interval,
//   {time: 3/4} → beats of a bar (the numerator);
//   a grid between {start_of_grid} and {end_of_grid} (also {sog} / {eog}):
//   cells between bar lines, one beat each; a chord symbol starts a chord,
//   "." or "/" continues it; text before the first and after the last bar
//   line of a grid line is a label or a comment;
//   chords in lyric lines, "[Am]", one bar each, unless the sheet has a grid:
//   then the grid alone gives the sequence.
//   {x_virsalon_timing: interval first-delay} and
//   {x_virsalon_chords: variant.beats.extra …}, one per chord in order, are
//   written by the export and give back the exact timing and variants.
// Plain text: a line whose every token is a chord symbol gives one bar (four
//   beats) per chord; every other line is lyrics.
//
// "N.C." is no chord: its time goes to the chord before it (or to the first
// delay). A chord longer than nine beats takes several lines of the same chord.
// Text is UTF-8, or Windows-1251 when it is not valid UTF-8.

#include "apperror.h"
#include "plywriter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class ChordMapper;

enum class SheetFormat { ChordPro, Plain };

// ChordPro by the file's extension, else plain text.
SheetFormat sheetFormatForPath(const QString &path);

// The text of a sheet: UTF-8 (a byte-order mark is dropped), or Windows-1251
// when the bytes are not valid UTF-8.
QString decodeSheetText(const QByteArray &bytes);

// A sheet that cannot be imported; line() is 1-based, 0 for the sheet as a whole.
class SheetImportError : public AppError {
public:
    SheetImportError(const QString &message, int line) : AppError(message), m_line(line) {}
    [[nodiscard]] int line() const { return m_line; }

private:
    int m_line;
};

struct SheetImport {
    PlySequence sequence;
    QString title;
    // One line per symbol first seen, per approximation, per dropped bass and
    // per "N.C.", each starting with its line number; then a summary.
    QStringList report;
};

inline constexpr int DefaultInterval = 500; // 120 beats a minute
inline constexpr int DefaultBeatsPerBar = 4;

// Throws SheetImportError with the line of the first fault.
SheetImport importSheet(const QByteArray &bytes, SheetFormat format, const ChordMapper &mapper);
