// Вирсалон: a chord dictionary and chord-sequence player for six-string guitar.
#include "qtdialogs.h"
#include "soundcompanion.h"
#include "programfont.h"
#include "tfmmain.h"
#include "timer.h"

#include <QApplication>
#include <QFont>
#include <QScreen>

namespace {

// Until a media player is connected, the sound calls go nowhere.
class SilentCompanion final : public SoundCompanion {
public:
    void StartWinampAndWait() override {}
    void DeleteList() override {}
    void AddFileToListNow(const QByteArray &) override {}
    void AmpVisible() override {}
    void PlayListWindow() override {}
    void Play() override {}
    void Pause() override {}
    void Stop() override {}
    void CloseWinAmp() override {}
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Вирсалон"));
    QApplication::setApplicationDisplayName(QStringLiteral("Вирсалон"));
    QApplication::setFont(programFont());

    QtDialogs dialogs;
    auto timers = makeQtTimerFactory();
    SilentCompanion sound;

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
