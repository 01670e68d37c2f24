/*
 * Runs a piece of work on its own QThread while a window-modal progress dialog and a local event
 * loop keep the window responsive, then turns the way the work ended into the caller's outcome:
 * its exception is thrown again here, a cancel becomes ListenCancelled. The two pipeline functions
 * chain the listening module with the sequence builders, passing the progress callback through.
 */
#include "listenwork.h"

#include "chordsymbol.h"
#include "fromrecording.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>

void ThreadListenWork::run(const QString &label, const std::function<void(const ListenProgress &)> &work)
{
    // Progress and cancel are atomic because both threads touch them; error is written only by the
    // work's thread and read here after wait().
    struct Shared {
        std::atomic<int> permille{0};
        std::atomic<bool> cancel{false};
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    std::unique_ptr<QThread> thread(QThread::create([shared, work] {
        try {
            // Stores the part as permille, so 0.4567 becomes 456, and returns false once cancel is
            // set.
            work([shared](double part) {
                shared->permille = static_cast<int>(part * 1000);
                return !shared->cancel.load();
            });
        } catch (...) {
            shared->error = std::current_exception();
        }
    }));

    // The 0..1000 range matches permille; with auto close and reset off, reaching 1000 neither
    // hides nor resets the dialog, and a minimum duration of 0 shows it at once.
    QProgressDialog dialog(label, QStringLiteral("Отмена"), 0, 1000, m_parent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(50);
    // A 50 ms timer copies the atomic into the dialog on the window's thread, so the work's thread
    // never touches the widget.
    QObject::connect(&tick, &QTimer::timeout, &dialog, [&] { dialog.setValue(shared->permille.load()); });
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] { shared->cancel = true; });
    // finished ends the local loop; wait() then makes sure the thread has fully ended before
    // shared is read and the thread object is destroyed.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    tick.start();
    dialog.show();
    loop.exec();
    thread->wait();
    dialog.hide();
    // An error outranks a cancel. A cancel pressed after the work had finished still throws
    // ListenCancelled, so its result is dropped.
    if (shared->error)
        std::rethrow_exception(shared->error);
    if (shared->cancel)
        throw ListenCancelled();
}

RecognisedRecording recognizeRecording(const QString &path, const QStringList &shortNames,
                                       const ListenProgress &progress)
{
    RecognisedRecording r;
    r.recognition = listening::recognizeFile(path, progress);
    r.sequence = sequenceFromRecognition(r.recognition, ChordMapper(shortNames));
    return r;
}

FittedRecording alignRecording(const QString &recording, const PlySequence &untimed, const QStringList &shortNames,
                               const ListenProgress &progress)
{
    // The plan comes first: its chords are what fitFile looks for, and the plan goes again into
    // fittedSequence together with the fitting.
    const FitPlan plan = planFitting(untimed, shortNames);
    FittedRecording f;
    f.fitting = listening::fitFile(recording, plan.chords, progress);
    f.sequence = fittedSequence(untimed, plan, f.fitting);
    return f;
}
