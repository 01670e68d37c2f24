#pragma once

// The words of a sheet as the import reads it (sheetimport.cpp): lines,
// sections and the places where chords are played, to be tied to the
// sequence's chord lines once it is played out (songwords.h).

#include "songwords.h"

#include <QStringView>

#include <utility>
#include <vector>

namespace sheet {

class WordsBuilder {
public:
    // A section begins; one still open ends first.
    void startSection(const QString &section, const QString &label)
    {
        endSection();
        m_words.lines.push_back({WordsLine::Kind::SectionStart, section, label, {}});
        m_open = section;
    }

    // The open section ends; nothing when none is open.
    void endSection()
    {
        if (m_open.isEmpty())
            return;
        m_words.lines.push_back({WordsLine::Kind::SectionEnd, m_open, {}, {}});
        m_open.clear();
    }

    void transpose(QStringView value) { m_words.lines.push_back({WordsLine::Kind::Transpose, value.toString(), {}, {}}); }
    void comment(QStringView text) { m_words.lines.push_back({WordsLine::Kind::Comment, text.toString(), {}, {}}); }

    // A lyric line; its chords are added to it with chord() or annotation().
    void lyrics(QStringView text)
    {
        const QString t = text.toString();
        m_words.lines.push_back({WordsLine::Kind::Lyrics, t, {}, {}});
        m_hasWords = m_hasWords || std::any_of(t.begin(), t.end(), [](QChar c) { return c.isLetter(); });
    }

    // A chord at a character of the last lyric line (past its end: at its
    // end, as chord-sheet readers put it); the place to play it at.
    int chord(qsizetype at, const QString &text)
    {
        WordsLine &line = last();
        line.chords.push_back({std::min(at, line.text.size()), text, false, {}});
        m_places.emplace_back(static_cast<int>(m_words.lines.size() - 1), static_cast<int>(line.chords.size() - 1));
        return static_cast<int>(m_places.size() - 1);
    }

    void annotation(qsizetype at, const QString &text)
    {
        WordsLine &line = last();
        line.chords.push_back({std::min(at, line.text.size()), text, true, {}});
    }

    // The words with chord line k of the sequence played at place placeOfLine[k];
    // unset when a chord line has no place or there are no words at all.
    [[nodiscard]] std::optional<SongWords> tie(const std::vector<int> &placeOfLine)
    {
        endSection();
        if (!m_hasWords)
            return std::nullopt;
        SongWords words = m_words;
        for (std::size_t k = 0; k < placeOfLine.size(); ++k) {
            const int place = placeOfLine[k];
            if (place < 0)
                return std::nullopt;
            const auto [line, chord] = m_places[static_cast<std::size_t>(place)];
            words.lines[static_cast<std::size_t>(line)].chords[static_cast<std::size_t>(chord)].chords.push_back(
                static_cast<int>(k));
        }
        wrapLongLines(words);
        return words;
    }

    [[nodiscard]] SongWords &words() { return m_words; }

private:
    WordsLine &last()
    {
        if (m_words.lines.empty() || m_words.lines.back().kind != WordsLine::Kind::Lyrics)
            lyrics({});
        return m_words.lines.back();
    }

    SongWords m_words;
    QString m_open;
    bool m_hasWords = false;
    std::vector<std::pair<int, int>> m_places; // line, chord
};

} // namespace sheet
