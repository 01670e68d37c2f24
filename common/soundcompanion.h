#pragma once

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

// The outside media player that plays a sequence's recorded music. No call
// waits for the media player: what a call asks goes out at once or, while the
// media player is still being started, as soon as it answers. No call reports
// success; what goes wrong comes back through the reports below.
class SoundCompanion {
public:
    virtual ~SoundCompanion() = default;

    // Starts the media player when none of ours runs (in the background),
    // makes the music file its only entry, loaded and halted at its start,
    // and shows the media player's window with its play list.
    virtual void open(const QString &musicPath) = 0;
    // Starts or resumes the music; from its start when it had played out.
    virtual void play() = 0;
    // Halts the music; quiet when no media player runs.
    virtual void pause() = 0;
    // Halts the music and takes it back to its start, so that play() starts
    // it from the top; quiet when no media player runs.
    virtual void rewind() = 0;
    // Closes the media player, without waiting for it to go.
    virtual void quit() = 0;

    // Practice. What these ask holds until it is asked otherwise, also for a
    // media player started later; a companion without music ignores them.
    // Moves the music to ms from its start, playing or halted as it was.
    virtual void seek(double /*ms*/) {}
    // Repeats the music from aMs to bMs (ms from its start); both unset: no repeat.
    virtual void setLoop(std::optional<double> /*aMs*/, std::optional<double> /*bMs*/) {}
    // The speed of the music, 1 = as recorded; the pitch stays.
    virtual void setSpeed(double /*factor*/) {}
    // Shifts the music by semitones at the same speed; 0 = as recorded.
    virtual void setKeyShift(int /*semitones*/) {}

    // Reports, called from the event loop:
    //  onMusic    each change of the music (position, pause, a file loaded
    //             or gone); a companion that cannot tell where its music
    //             stands never calls it;
    //  onFailure  the media player cannot be had: it would not start or does
    //             not answer (the text for the user); said once until the
    //             next open() that succeeds;
    //  onClosed   the media player went away unasked: its window was closed,
    //             it ended or died. The calls are quiet from then on; the
    //             next open() starts it again.
    std::function<void(const MusicState &)> onMusic;
    std::function<void(const QString &message)> onFailure;
    std::function<void()> onClosed;
    //  onRefused  the media player cannot do one thing asked of it (the text
    //             for the user); the music plays on without it. Said once.
    std::function<void(const QString &message)> onRefused;
};
