#include "chordbrowser.h"

#include "apperror.h"
#include "guitar.h"

namespace chords {

void ChordBrowser::bindShapeFile(const QString &name)
{
    m_file.reset();
    m_file.emplace(name);
}

void ChordBrowser::chooseChord(int line)
{
    m_state.chordN = guitar::chordRecord(line);
}

void ChordBrowser::choose(const ChordChoice &choice)
{
    if (choice.shift1)
        m_state.shift1 = *choice.shift1;
    if (choice.shift2)
        m_state.shift2 = *choice.shift2;
    if (choice.chordN)
        m_state.chordN = *choice.chordN;
    if (choice.locchordN)
        m_state.locchordN = *choice.locchordN;
}

void ChordBrowser::applySearchMode(SearchMode mode, int timeOfDayMs)
{
    chords::applySearchMode(mode, m_state, timeOfDayMs);
}

RefreshResult ChordBrowser::run(RefreshResult (*pipeline)(ShapeFile &, ChordState &))
{
    // On a copy: a shape file that cannot be opened leaves the state as it was.
    ChordState state = m_state;
    RefreshResult result = pipeline(file(), state);
    m_state = state;
    return result;
}

RefreshResult ChordBrowser::refresh()
{
    return run(&chords::refresh);
}

RefreshResult ChordBrowser::next()
{
    return run(&stepNext);
}

RefreshResult ChordBrowser::previous()
{
    return run(&stepPrevious);
}

RefreshResult ChordBrowser::show(const ChordChoice &choice)
{
    choose(choice);
    return refresh();
}

int ChordBrowser::chordLine() const
{
    return guitar::chordLine(m_state.chordN);
}

ShapeFile &ChordBrowser::file()
{
    if (!m_file)
        throw AppError(QStringLiteral("File not found"));
    return *m_file;
}

} // namespace chords
