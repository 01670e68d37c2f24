#pragma once

// Paints the bare fretboard (background, nut and fret wires, strings, and the
// highlights on them) into a picture, from the positions in boardgeometry.h.

#include <QColor>
#include <QImage>

namespace board {

inline constexpr QColor FretColor{192, 144, 80};
inline constexpr QColor FretHighlightColor{253, 253, 253};
inline constexpr QColor StringColor{34, 34, 34};
inline constexpr QColor StringHighlightColor{192, 192, 192};

// Paints the whole board for the orientation into image, which is made
// BoardSize (opaque) first if it has another size or no pixels. The same
// arguments always give the same picture. Lines are drawn without smoothing
// and with flat ends, so each line covers the pixels around its centre line:
// a 1-pixel line exactly its own row or column.
void paintBoard(QImage &image, bool lr, bool td, const QColor &background);

} // namespace board
