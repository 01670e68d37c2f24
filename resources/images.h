#pragma once

// Resource paths of the program's pictures (all PNG with transparency).

#include <QImage>
#include <QString>

inline constexpr int MarkImageCount = 5;

// Mark picture k, 25 × 25: 0 black ball, 1 ring, 2 cross, 3 green ball, 4 red
// ball. An index outside 0..4 gives an empty string.
QString markImagePath(int k);

// The capo bar, 25 × 155.
QString capoImagePath();

// Glyph strips of the mirror buttons, 88 × 22: four 22 × 22 glyphs for the
// states up, disabled, pressed while up, down.
QString leftRightGlyphPath();
QString topDownGlyphPath();

// Accidental sign for a step of −2..+2 semitones, 19 × 19 (double flat, flat,
// natural, sharp, double sharp); an empty string outside that range.
QString accidentalImagePath(int step);

// The orange question mark of the help button, 25 × 25.
QString helpImagePath();

// Reads one of these pictures. They are all PNG: the reader is told so and
// does not ask the image format plugins (a plain QPixmap load instantiates
// every plugin to ask whether it reads PNG). A null image when the path names
// no picture.
QImage loadImage(const QString &path);
