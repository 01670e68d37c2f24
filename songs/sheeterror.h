#pragma once

// What the reading of a chord sheet shares with its parts: the error with
// the sheet's line, and the bar the sheet gives when it names none.

#include "apperror.h"

// A sheet that cannot be imported; line() is 1-based, 0 for the sheet as a whole.
class SheetImportError : public AppError {
public:
    SheetImportError(const QString &message, int line) : AppError(message), m_line(line) {}
    [[nodiscard]] int line() const { return m_line; }

private:
    int m_line;
};

inline constexpr int DefaultInterval = 500; // 120 beats a minute
inline constexpr int DefaultBeatsPerBar = 4;
