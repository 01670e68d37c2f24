// Вирсалон: a chord dictionary and chord-sequence player for six-string guitar.
#include "boardpanel.h"
#include "commandline.h"
#include "commandrun.h"
#include "datafolder.h"
#include "mpvcompanion.h"
#include "qtdialogs.h"
#include "programfont.h"
#include "programstyle.h"
#include "signalbridge.h"
#include "tfmmain.h"
#include "timer.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QScreen>
#include <QSessionManager>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <variant>

namespace {

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The installed entries that were not copied into the data folder, and why.
void reportSkipped(const DataFolderChoice &folder)
{
    for (const QString &entry : folder.skipped)
        print(stderr, QStringLiteral("virsalon: не скопировано из %1: %2\n").arg(folder.source, entry));
}

// The folder of the chord library for a command: the one the program would
// run in (--data DIR, or the one chosen at start); file names are taken from
// the current folder.
QString commandFolder(const CommandLine &line)
{
    const DataFolderChoice folder =
        prepareDataFolder(dataFolderSetupFromProcess(QCoreApplication::applicationDirPath(), line.dataDir));
    reportSkipped(folder);
    if (!folder.error.isEmpty()) {
        print(stderr, QStringLiteral("virsalon: %1\n").arg(folder.error));
        return {};
    }
    return folder.folder;
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line is read once, before Qt starts. Help, version and the
    // commands need no display: they are answered without Qt's GUI. (Qt's own
    // options, which its GUI takes, are known to the reading and left alone.)
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = parseCommandLine(arguments);
    if (!std::holds_alternative<RunWindow>(line.command)) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return runCommand(line, arguments.constFirst(), [&line] { return commandFolder(line); }, out, err);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Вирсалон"));
    QApplication::setDesktopFileName(QStringLiteral("ru.virsalon.Virsalon"));
    QApplication::setFont(programFont());
    QApplication::setStyle(new ProgramStyle);

    // The data files are read from the current folder: go to the one chosen.
    const DataFolderChoice folder =
        prepareDataFolder(dataFolderSetupFromProcess(QApplication::applicationDirPath(), line.dataDir));
    reportSkipped(folder);
    if (!folder.error.isEmpty())
        print(stderr, QStringLiteral("virsalon: %1\n").arg(folder.error));
    // A folder that is not ours alone is never run in; a folder named on the
    // command line that cannot be had neither.
    if ((line.dataDir || folder.refused) && !folder.error.isEmpty())
        return 1;
    if (!QDir::setCurrent(folder.folder))
        print(stderr, QStringLiteral("virsalon: cannot change to folder %1\n").arg(folder.folder));

    // The end of the desktop session and the termination signals save the
    // settings as closing the window does, ask nothing and end the program.
    // They are taken from here on, before anything can show a box: a box of
    // the start-up (the user's own broken 01.crd) must not keep them waiting
    // or let them end the program unsaved.
    TfmMain *window = nullptr; // set once the window is made; a window never shown saves nothing
    bool ended = false;
    const auto endSession = [&window, &ended] {
        if (ended)
            return;
        ended = true;
        if (window)
            window->sessionEnd();
        // Every event loop ends, a box's included, and no new one waits.
        QCoreApplication::exit(0);
    };
    SignalBridge signalBridge({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&signalBridge, &SignalBridge::received, &app, endSession);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&endSession](QSessionManager &) {
        endSession();
    });

    QtDialogs dialogs;
    auto timers = makeQtTimerFactory();
    MpvCompanion sound; // the media player that plays the sequences' music

    TfmMain fmMain(dialogs, *timers, sound);
    window = &fmMain;
    if (qEnvironmentVariableIsSet("VIRSALON_BENCH_SHOWN")) {
        // For the start-up benchmark only: say when the window first shows a chord.
        QObject::connect(fmMain.ui.pnlGriff, &BoardPanel::marksPainted, &fmMain, [reported = false]() mutable {
            if (reported)
                return;
            reported = true;
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
        });
    }
    dialogs.setParent(&fmMain);
    if (ended)
        return 0;

    // Centred on the desktop when first shown.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = fmMain.frameGeometry().size();
        fmMain.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    fmMain.show();
    if (ended)
        return 0;
    return QApplication::exec();
}
