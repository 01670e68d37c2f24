#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Where the media player's music stands, as it last told us.
struct MusicState {
    bool answering = false;          // the media player answers
    bool loaded = false;             // a file is loaded that can play
    bool paused = true;
    std::optional<double> positionMs; // position in the file
};

// The outside media player that plays a sequence's recorded music. The nine
// calls and their order are fixed by the player; how they reach the media
// player is the implementation's business. No call reports success, and
// none but StartWinampAndWait waits for the media player.
class SoundCompanion {
public:
    virtual ~SoundCompanion() = default;

    // On return the media player runs and takes the calls that follow.
    virtual void StartWinampAndWait() = 0;
    // Empties the play list.
    virtual void DeleteList() = 0;
    // Lists one file without starting it (bytes of the local 8-bit code page).
    virtual void AddFileToListNow(const QByteArray &path) = 0;
    // Window commands of the media player.
    virtual void AmpVisible() = 0;
    virtual void PlayListWindow() = 0;
    // Starts or resumes the listed file.
    virtual void Play() = 0;
    // Halts it; returns quietly when no media player runs.
    virtual void Pause() = 0;
    // Halts and rewinds it; returns quietly when no media player runs.
    virtual void Stop() = 0;
    // Quits the media player.
    virtual void CloseWinAmp() = 0;

    // Reports from the media player, called from the event loop: each change
    // of its music (position, pause, a file loaded or gone), and once when a
    // request got no answer in time (the text for the user). A companion that
    // cannot tell where its music stands never calls them.
    std::function<void(const MusicState &)> onMusic;
    std::function<void(const QString &message)> onNotAnswering;
};
