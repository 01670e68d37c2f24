#pragma once

// The sound companion played by mpv, driven over mpv's JSON IPC socket.
//
// Requests are sent without waiting: each reply is matched to its request by
// request_id when it arrives (through the event loop), and mpv reports the
// changes of time-pos, pause, idle-active and eof-reached, which it was asked
// to observe, as events in between. Those reach onMusic. A request without a
// reply within replyTimeoutMs lets the connection go and gives onNotAnswering
// once (until the next successful start). Only the start (a tick of the box)
// and CloseWinAmp (the window closes) wait, for a bounded time.
//
//   StartWinampAndWait  connects to the mpv of ours that listens on our socket,
//                       or starts one detached (idle, with a window) and waits
//                       a bounded time until it answers; throws AppError with
//                       the text for the user when mpv is missing or silent;
//                       then asks mpv to report its music
//   DeleteList          "stop": ends playback and empties the play list
//   AddFileToListNow    pause on, then "loadfile <absolute path> replace":
//                       the file is the only entry, loaded but not playing
//   AmpVisible          force-window on: mpv shows its window even for sound
//   PlayListWindow      shows the play list (read from mpv) on its screen for 5 s
//   Play                pause off; from the start when the file had ended,
//                       reloads the entry when mpv had gone idle (as mpv
//                       last reported)
//   Pause               pause on
//   Stop                pause on and seek to 0, so Play starts from the top
//   CloseWinAmp         "quit", then waits for mpv to close the connection
//
// Only StartWinampAndWait reports a failure. The other calls do nothing when
// no mpv of ours answers (they never start one), and ignore mpv's refusals:
// a missing MP3 file is shown by mpv in its own window.
//
// The socket lives in a folder of ours that only the user may enter (0700),
// by default <runtime dir>/virsalon/mpv.sock, so that no other user can
// command the player and a later run of the program finds the mpv it left.

#include "mpvprotocol.h"
#include "soundcompanion.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class UnixSocket;

// How mpv is started; the tests replace it.
class MpvLauncher {
public:
    virtual ~MpvLauncher() = default;
    // Starts the program so that it can outlive ours; its process id, or
    // nothing when it could not be started at all (not found, not runnable).
    virtual std::optional<qint64> start(const QString &program, const QStringList &arguments) = 0;
};

// Starts detached, with standard input and output on /dev/null.
std::unique_ptr<MpvLauncher> makeDetachedLauncher();

struct MpvSettings {
    QString program = QStringLiteral("mpv");
    // Given after ours, so they win (the tests: --ao=null --vo=null).
    QStringList extraArguments;
    // The folder of the socket; empty: <runtime dir>/virsalon.
    QString socketDir;
    int startTimeoutMs = 5000; // for mpv to answer after it was started
    int replyTimeoutMs = 2000; // for one reply
};

class MpvCompanion final : public SoundCompanion {
public:
    explicit MpvCompanion(MpvSettings settings = {},
                          std::unique_ptr<MpvLauncher> launcher = makeDetachedLauncher());
    ~MpvCompanion() override;

    void StartWinampAndWait() override;
    void DeleteList() override;
    void AddFileToListNow(const QByteArray &path) override;
    void AmpVisible() override;
    void PlayListWindow() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void CloseWinAmp() override;

    // The socket path mpv is told to listen on.
    [[nodiscard]] QString socketPath() const;
    // The arguments mpv is started with.
    [[nodiscard]] QStringList launchArguments() const;

    // Sends one command and waits for its reply; nothing when there is no
    // connection or no reply in time. Used by the start, the close and the tests.
    std::optional<MpvReply> command(const QJsonArray &args);

    // Where the music stands, as mpv last reported it.
    [[nodiscard]] MusicState musicState() const;
    // Requests sent whose replies have not come yet.
    [[nodiscard]] qsizetype pendingRequests() const { return m_pending.size(); }

private:
    struct Pending {
        QDeadlineTimer deadline;
        std::function<void(const MpvReply &)> onReply;
    };

    bool connectToPlayer(int timeoutMs);
    bool answers(int timeoutMs);
    bool ensureConnected(); // an existing connection, or one to a running mpv of ours
    void connected(bool started); // mpv answers: observe its music
    // Sends without waiting; the reply, when it comes, goes to onReply. The
    // request id, or 0 when there is no connection.
    qint64 send(const QJsonArray &args, std::function<void(const MpvReply &)> onReply = {});
    void readIncoming();
    bool takeEvent(const MpvEvent &e); // true when the music changed
    void reportMusic();
    void checkDeadlines();
    void lostConnection();
    std::optional<MpvReply> commandWithin(const QJsonArray &args, int timeoutMs);
    void dropConnection();

    MpvSettings m_settings;
    std::unique_ptr<MpvLauncher> m_launcher;
    std::unique_ptr<UnixSocket> m_socket;
    MpvCodec m_codec;
    QHash<qint64, Pending> m_pending;
    QTimer m_watch; // runs while replies are awaited
    int m_inSocketSignal = 0;
    bool m_answering = false;
    bool m_reportedSilence = false;
    bool m_observing = false;
    // The observed properties.
    std::optional<double> m_position; // ms; unset when mpv has none (idle)
    bool m_paused = true;
    bool m_idle = false;
    bool m_eof = false;
};

// The default folder of the socket: <runtime dir>/virsalon.
QString defaultMpvSocketDir();

// Makes dir (and its parents) if needed and sees that it is a real folder
// owned by the user with mode 0700 (a looser mode of our own folder is
// tightened). Throws AppError naming the folder when that cannot be had.
void ensurePrivateDir(const QString &dir);

// The companion file of a sequence: its path with the last three characters
// replaced by "mp3" (a path of fewer than three loses nothing):
// "C:/Songs/01.ply" → "C:/Songs/01.mp3", "x.play" → "x.pmp3".
QString companionPath(const QString &sequencePath);

// The recording of a sequence: the companion MP3 when there is one, else the
// first of the same name with "ogg", "flac", "wav" or "m4a" in place of "mp3"
// that exists; the MP3's path when there is none.
QString companionRecording(const QString &sequencePath);

// The play list as PlayListWindow shows it: a heading, then one file name a
// line, the current one marked; mpv's "playlist" property is the input.
QString playListText(const QJsonArray &playlist);

// The texts the user is shown when mpv cannot be had.
QString mpvNotStartedMessage(const QString &program);
QString mpvNotAnsweringMessage(const QString &program);
