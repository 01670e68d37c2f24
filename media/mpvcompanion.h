#pragma once

// The sound companion played by mpv, driven over mpv's JSON IPC socket.
//
// Nothing here waits for mpv. Requests are sent without waiting: each reply
// is matched to its request by request_id when it arrives (through the event
// loop), and mpv reports the changes of time-pos, pause, idle-active and
// eof-reached, which it was asked to observe, as events in between. Those
// reach onMusic. A request without a reply within replyTimeoutMs lets the
// connection go and gives onFailure once (until the next successful start).
//
//   open     when no mpv of ours answers: connects to the one of ours that
//            listens on our socket, or starts one detached (idle, with a
//            window) and looks every 25 ms, from the event loop, whether it
//            answers yet; the calls made meanwhile wait and go out, in their
//            order, once it does. An mpv that cannot be started, or does not
//            answer within startTimeoutMs, gives onFailure with the text for
//            the user (and one that was started is ended). Then: "stop", pause
//            on, "loadfile <absolute path> replace" (the file is the only
//            entry, loaded but not playing), force-window on (a window even
//            for sound), and the play list shown on mpv's screen for 5 s
//   play     pause off; from the start when the file had ended, reloads the
//            entry when mpv had gone idle (as mpv last reported)
//   pause    pause on
//   rewind   pause on and seek to 0, so play starts from the top
//   quit     "quit"; the connection stays until mpv has answered it (mpv
//            drops a connection closed under it unread) and nothing waits for
//            that, but the companion's destruction (the program's end) waits
//            up to a second for the answer; an mpv still being started is ended
//
// Practice (each holds until asked otherwise, and is asked again of an mpv of
// ours connected later, when it is not mpv's default):
//   seek         "seek <s> absolute"
//   setLoop      ab-loop-a / ab-loop-b in seconds, "no" when unset
//   setSpeed     speed; the pitch correction is left at mpv's default (on)
//   setKeyShift  the audio filter labelled @virsalon-key is removed ("af
//                remove") and, for a shift other than 0, added again as
//                rubberband=pitch-scale=2^(n/12) ("af add"): mpv's af then
//                shows the shift in force. An mpv that refuses the filter
//                gives onRefused once (keyShiftRefusedMessage).
//
// play, pause and rewind do nothing when no mpv of ours answers (they never
// start one; they do talk to one a former run left), and mpv's refusals are
// ignored: a missing MP3 file is shown by mpv in its own window. When mpv
// closes the connection unasked (its window was closed, it ended or died),
// onClosed is called once; the next open starts a new one.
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
#include <vector>

class UnixSocket;

// How mpv is started, watched and, when it will not answer, ended; the tests
// replace it.
class MpvLauncher {
public:
    virtual ~MpvLauncher() = default;
    // Starts the program so that it can outlive ours; its process id, or
    // nothing when it could not be started at all (not found, not runnable).
    virtual std::optional<qint64> start(const QString &program, const QStringList &arguments) = 0;
    // Whether a process it started still runs (one that ended but was not
    // reaped yet counts as ended).
    virtual bool running(qint64 pid) const;
    // Ends a process it started (SIGTERM).
    virtual void terminate(qint64 pid);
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
    int replyTimeoutMs = 2000; // for one reply (and for an mpv of ours found running to answer)
};

class MpvCompanion final : public SoundCompanion {
public:
    explicit MpvCompanion(MpvSettings settings = {},
                          std::unique_ptr<MpvLauncher> launcher = makeDetachedLauncher());
    ~MpvCompanion() override;

    void open(const QString &musicPath) override;
    void play() override;
    void pause() override;
    void rewind() override;
    void quit() override;
    void seek(double ms) override;
    void setLoop(std::optional<double> aMs, std::optional<double> bMs) override;
    void setSpeed(double factor) override;
    void setKeyShift(int semitones) override;

    // The socket path mpv is told to listen on.
    [[nodiscard]] QString socketPath() const;
    // The arguments mpv is started with.
    [[nodiscard]] QStringList launchArguments() const;

    // Sends one command and waits (up to replyTimeoutMs) for its reply;
    // nothing when there is no connection or no reply in time. For the tests.
    std::optional<MpvReply> command(const QJsonArray &args);

    // Where the music stands, as mpv last reported it.
    [[nodiscard]] MusicState musicState() const;
    // Requests sent whose replies have not come yet.
    [[nodiscard]] qsizetype pendingRequests() const { return m_pending.size(); }
    // An mpv is being started or found, and the calls wait for it.
    [[nodiscard]] bool starting() const { return m_starting; }
    // An mpv of ours is connected and has answered.
    [[nodiscard]] bool answering() const;

private:
    struct Pending {
        QDeadlineTimer deadline;
        std::function<void(const MpvReply &)> onReply;
    };

    // The start, step by step from the event loop.
    void beginStart();
    void launch();
    void startStep();
    void probe(int timeoutMs);
    void startSucceeded();
    void startFailed(const QString &message);
    // Runs the action now when mpv answers, or once it does while it starts;
    // false when neither (no mpv of ours).
    bool whenAnswering(std::function<void()> action);
    void report(std::function<void()> call); // from the event loop, later

    bool connectToPlayer(int timeoutMs);
    bool ensureConnected(); // an existing connection, or one to a running mpv of ours
    void connected(bool started); // mpv answers: observe its music
    // Sends without waiting; the reply, when it comes, goes to onReply. The
    // request id, or 0 when there is no connection.
    qint64 send(const QJsonArray &args, std::function<void(const MpvReply &)> onReply = {},
                std::optional<int> timeoutMs = std::nullopt);
    void listFile(const QString &absolutePath);
    void playNow();
    void sendLoop();
    void sendSpeed();
    void sendKeyShift();
    void sendPractice(); // what differs from mpv's defaults, to an mpv just connected
    void readIncoming();
    bool takeEvent(const MpvEvent &e); // true when the music changed
    void reportMusic();
    void checkDeadlines();
    void lostConnection();
    void dropConnection();

    MpvSettings m_settings;
    std::unique_ptr<MpvLauncher> m_launcher;
    std::unique_ptr<UnixSocket> m_socket;
    MpvCodec m_codec;
    QHash<qint64, Pending> m_pending;
    QTimer m_watch; // runs while replies are awaited; also the context of later reports
    int m_inSocketSignal = 0;
    bool m_answering = false;
    bool m_reportedSilence = false;
    bool m_observing = false;
    bool m_quitting = false; // "quit" sent, its answer not yet come
    // The start under way.
    QTimer m_startTimer;
    bool m_starting = false;
    bool m_probing = false;          // asked the mpv connected to whether it answers
    qint64 m_probeId = 0;
    QDeadlineTimer m_probeDeadline;
    std::optional<qint64> m_launched; // the mpv started for this start
    QDeadlineTimer m_startDeadline;
    std::vector<std::function<void()>> m_waiting; // calls made while it starts
    // The observed properties.
    std::optional<double> m_position; // ms; unset when mpv has none (idle)
    bool m_paused = true;
    bool m_idle = false;
    bool m_eof = false;
    // Practice, as last asked.
    std::optional<double> m_loopA;
    std::optional<double> m_loopB;
    double m_speed = 1.0;
    int m_keyShift = 0;
    bool m_keyShiftRefused = false; // said once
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

// The play list as open() shows it on mpv's screen: a heading, then one file name a
// line, the current one marked; mpv's "playlist" property is the input.
QString playListText(const QJsonArray &playlist);

// The audio filter entry that shifts the music by semitones (0: none):
// "@virsalon-key:rubberband=pitch-scale=<2^(n/12)>".
QString keyShiftFilter(int semitones);
// The text the user is shown when mpv will not shift the music; detail is mpv's reason.
QString keyShiftRefusedMessage(const QString &detail);

// The texts the user is shown when mpv cannot be had.
QString mpvNotStartedMessage(const QString &program);
QString mpvNotAnsweringMessage(const QString &program);
