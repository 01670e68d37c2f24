#pragma once

// Shared pieces for the window tests: answers for the dialogs, a recording
// media player, and a data folder of our own made current for the test.

#include "chordvariant.h"
#include "dialogs.h"
#include "safesave.h"
#include "soundcompanion.h"
#include "tempfolder.h"
#include "variantfixture.h"

#include <QByteArray>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class TfmMain;
class VirtualClock;

// Records every box as "message: text", "error: text", "confirm: text",
// "open: dir | filter", "save: path | filter" or "choose: text | item | item";
// answers questions, open, save and choice dialogs from queues (a question
// without a queued answer is answered No, an open, save or choice dialog
// without one is cancelled).
class ScriptedDialogs final : public Dialogs {
public:
    void message(const QString &text) override { record(QStringLiteral("message: ") + text); }
    void error(const QString &text) override { record(QStringLiteral("error: ") + text); }
    bool confirm(const QString &text) override;
    std::optional<QString> openFile(const QString &startDir, const QString &filter,
                                    const QString &defaultSuffix) override;
    std::optional<QString> saveFile(const QString &suggestedPath, const QString &filter,
                                    const QString &defaultSuffix) override;
    std::optional<int> chooseItem(const QString &text, const QStringList &items) override;

    // Called inside a box, while it is "open" (e.g. to advance a clock).
    std::function<void(const QString &entry)> whileOpen;

    QStringList log;
    std::deque<bool> confirmAnswers;
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<std::optional<int>> chooseAnswers;

private:
    void record(const QString &entry);
};

// Records each call by name ("open <path>" with its argument).
class RecordingSound final : public SoundCompanion {
public:
    void open(const QString &musicPath) override { calls.append(QStringLiteral("open ") + musicPath); }
    void play() override { calls.append(QStringLiteral("play")); }
    void pause() override { calls.append(QStringLiteral("pause")); }
    void rewind() override { calls.append(QStringLiteral("rewind")); }
    void quit() override { calls.append(QStringLiteral("quit")); }

    QStringList calls;
};

// While alive, the disk takes `room` bytes more and then answers every write
// of a save with "no space left on device" (ENOSPC), as a full file system
// does. Counts the writes it refused.
class FullDisk final : public SaveSystem {
public:
    explicit FullDisk(qsizetype room = 0) : m_room(room), m_scope(*this) {}
    ssize_t write(int fd, const void *data, std::size_t size) override;
    int refused = 0;

private:
    qsizetype m_room;
    ScopedSaveSystem m_scope;
};

// One chord's eight slots; missing slots are empty, with base fret 99.
using ChordSlots = std::array<ChordVariant, 8>;
ChordSlots chordSlots(std::initializer_list<ChordVariant> present);

// The bytes of a shape file holding these chords (record 0 all zero).
QByteArray shapeFileBytes(const std::vector<ChordSlots> &chords);

// The shared temporary folder (tempfolder.h), made current, with the
// chord library's files written into it on request.
class DataDir : public TempFolder {
public:
    // "01.crd", "cnamlong.crd" and "cnamshrt.crd" for these chords and names.
    void writeChords(const std::vector<ChordSlots> &chords, const QStringList &longNames,
                     const QStringList &shortNames) const;
    // A small library: three chord types with a few shapes each (see the .cpp).
    void writeSampleChords() const;
};

// The real main window on a virtual clock, recording its dialogs and media
// player calls, in a data folder of its own.
class WindowFixture {
public:
    // Lays out the sample chords unless told not to, then makes the window.
    explicit WindowFixture(bool sampleChords = true);
    ~WindowFixture();

    // Creates the window (FormCreate runs) if it is not there yet.
    TfmMain &window();
    // Shows it the first time: settings restore, then FormShow.
    TfmMain &shown();
    // Destroys the window, whose stores save as at the end of a run; the
    // data folder stays for the test to read.
    void destroyWindow();

    DataDir data;
    ScriptedDialogs dialogs;
    RecordingSound sound;
    std::unique_ptr<VirtualClock> clock;

private:
    std::unique_ptr<TfmMain> m_window;
};
