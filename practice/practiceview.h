#pragma once

// What the player panel shows of practice, as text, and the practice
// settings kept for each sequence file. No widgets: the window part
// (app/practicepart.h) shows these strings and stores these lines.
//
//   status line   "Темп 75 % · +2 · повтор 5–12 · упрощённо · без «Далее»":
//                 the tempo always; the key shift, the loop and the options
//                 only when in force. A shift is signed ("+2", "−3"), a loop
//                 of one chord is "повтор 5".
//   next chord    "Далее: G · 3": the chord that comes next and the beats
//                 left of the chord shown.
//   caption       "Cm (форма Am, каподастр 3)" with a capo on 1..7, else the
//                 chord's name alone.
//
// The kept settings: tempo and key shift of the last MaxKeptFiles sequence
// files, the one used last first. A line is "<tempo>;<shift>;<path>".

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace practice {

struct StatusParts {
    int tempoPercent = 100;
    int keyShift = 0;
    std::optional<int> loopFirst; // chords from 1; both unset: no loop
    std::optional<int> loopLast;
    bool simplified = false;
    bool showNext = true;
};

QString statusLine(const StatusParts &parts);
QString nextChordText(const QString &chordName, int beatsLeft);
QString chordCaption(const QString &sounding, const QString &shape, int capo);

// A chord's name as the program writes it: root (German letters, "#", "b")
// and what the type's short name adds ("maj" nothing, "Cm" its "m"):
// "Cm", "F#7", "B".
QString chordName(char letter, int accidental, const QString &shortName);

struct KeptSettings {
    QString path;
    int tempoPercent = 100;
    int keyShift = 0;
    friend bool operator==(const KeptSettings &, const KeptSettings &) = default;
};

class KeptPractice {
public:
    static constexpr int MaxKeptFiles = 50;

    // From stored lines; lines that do not read are left out.
    static KeptPractice fromLines(const QStringList &lines);
    [[nodiscard]] QStringList toLines() const;

    [[nodiscard]] std::optional<KeptSettings> find(const QString &path) const;
    // The file's settings become the first entry; the oldest beyond MaxKeptFiles go.
    void remember(const KeptSettings &settings);
    [[nodiscard]] const std::vector<KeptSettings> &entries() const { return m_entries; }

private:
    std::vector<KeptSettings> m_entries;
};

} // namespace practice
