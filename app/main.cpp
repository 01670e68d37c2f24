// Вирсалон: a chord dictionary and chord-sequence player for six-string guitar.
#include "mpvcompanion.h"
#include "qtdialogs.h"
#include "programfont.h"
#include "tfmmain.h"
#include "timer.h"

#include <QApplication>
#include <QFont>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Вирсалон"));
    QApplication::setFont(programFont());

    QtDialogs dialogs;
    auto timers = makeQtTimerFactory();
    MpvCompanion sound; // the media player that plays the sequences' music

    TfmMain fmMain(dialogs, *timers, sound);
    dialogs.setParent(&fmMain);

    // Centred on the desktop when first shown.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = fmMain.frameGeometry().size();
        fmMain.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    fmMain.show();
    return QApplication::exec();
}
