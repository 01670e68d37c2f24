#pragma once

// Long work off the window's thread, with a progress bar and "Отмена".
//
// run() starts work on a thread of its own and waits for it while the
// window's events go on; the work is handed a Progress to call now and then
// with the part done (0..1), and it stops (throwing ListenCancelled) when the
// user has pressed "Отмена". An error of the work is thrown again on the
// caller's thread, so it reaches the window's one error handler. The tests
// put in a seam of their own that runs the work at once.
//
// Below it, the listening pipeline the window and the command line share:
// the recording heard by the listening module (listen/listening.h, opened on
// first use), and what it found made a sequence (songs/fromrecording.h).

#include "listening.h"
#include "plywriter.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

class ListenWork {
public:
    virtual ~ListenWork() = default;
    virtual void run(const QString &label, const std::function<void(const ListenProgress &)> &work) = 0;
};

// The window's: a QThread and a modal QProgressDialog.
class ThreadListenWork final : public ListenWork {
public:
    explicit ThreadListenWork(QWidget *parent) : m_parent(parent) {}
    void run(const QString &label, const std::function<void(const ListenProgress &)> &work) override;

private:
    QWidget *m_parent;
};

// A recording's chords as a sequence of the library's types (shortNames: the
// library's short chord names), with what was heard. Throws AppError.
struct RecognisedRecording {
    PlySequence sequence;
    Recognition recognition;
};
RecognisedRecording recognizeRecording(const QString &path, const QStringList &shortNames,
                                       const ListenProgress &progress = {});

// A sequence's chords, in their order and with their variants, moved to where
// the recording has them. Throws AppError.
struct FittedRecording {
    PlySequence sequence;
    Fitting fitting;
};
FittedRecording alignRecording(const QString &recording, const PlySequence &untimed, const QStringList &shortNames,
                               const ListenProgress &progress = {});
