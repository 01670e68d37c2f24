#pragma once

#include "apperror.h"
#include "chordlibrary.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The text form of the chord library: UTF-8, one chord type after another, one
// line per variant. The frets are written for the root C, from string 6 (low E)
// to string 1, as guitar chord charts write them:
//
//   chord maj                      short name (the chord symbol, names the type)
//   long Мажорное трезвучие        long name
//   1   0    x  3  2  0  1  0   g5 r6 o6:3 o1:3      ; открытая: x 1 3 5 1 3
//   |   |    frets of strings      marks: g green string, r red string,
//   |   base fret  6..1, x muted   o ring string:fret, "stretch" for a
//   slot 1..8                      five-fret shape; ";" starts a comment
//
// Slots that are not written are empty. "<slot> empty" is an all-zero record
// and "<slot> raw <16 hex bytes>" a record as it stands; "record0 <16 hex
// bytes>" and "tail <hex bytes>" keep the bytes of a shape file that belong to
// no chord. Lines that begin with "#" are comments.
//
// formatChordSource writes the comments itself (the chord's tones, and for each
// variant its shape's name and the degree each string sounds), so text written
// by it and read back gives the same library, and the same library gives the
// same text.

// A fault in the text, with its line (1-based).
class SourceError : public AppError {
public:
    SourceError(int line, const QString &what)
        : AppError(QStringLiteral("line %1: %2").arg(line).arg(what)), m_line(line), m_what(what) {}
    [[nodiscard]] int line() const { return m_line; }
    [[nodiscard]] const QString &detail() const { return m_what; }

private:
    int m_line;
    QString m_what;
};

// Throws SourceError.
ChordLibrary parseChordSource(QByteArrayView utf8);

QByteArray formatChordSource(const ChordLibrary &library);

// The name of a shape as guitarists call it ("открытая", "форма E" ...), or an
// empty string when it has none.
QString shapeName(const ChordVariant &v);
