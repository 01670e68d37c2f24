#pragma once

// Long work off the window's thread, with a progress bar and "Отмена".
//
// run() starts work on a thread of its own and waits for it while the
// window's events go on; the work is handed a Progress to call now and then
// with the part done (0..1), and it stops (throwing ListenCancelled) when the
// user has pressed "Отмена". An error of the work is thrown again on the
// caller's thread, so it reaches the window's one error handler. The tests
// put in a seam of their own that runs the work at once.

#include "audiodecoder.h"

#include <QString>

#include <functional>

class QWidget;

class ListenWork {
public:
    virtual ~ListenWork() = default;
    virtual void run(const QString &label, const std::function<void(const AudioDecoder::Progress &)> &work) = 0;
};

// The window's: a QThread and a modal QProgressDialog.
class ThreadListenWork final : public ListenWork {
public:
    explicit ThreadListenWork(QWidget *parent) : m_parent(parent) {}
    void run(const QString &label, const std::function<void(const AudioDecoder::Progress &)> &work) override;

private:
    QWidget *m_parent;
};
