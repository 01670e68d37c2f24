// The sound companion's part of the main window: the box "Подключить звук"
// and the question about the media player when the window closes.
//
//   tick    → StartWinampAndWait → DeleteList → AddFileToListNow(companion path)
//             → AmpVisible → PlayListWindow; l0 keeps the companion path
//   untick  → l0 keeps FPlay; the media player is left alone and may play on
//   close   → with the box ticked: "Закрыть WinAmp?"; Yes → CloseWinAmp
//
// The player sends Play at the end of a count-in, Pause on "Стоп" and Stop on
// "Сначала" (tfmmain_player.cpp). The companion file is the sequence path with
// "mp3" in place of its last three characters, worked out anew at each tick;
// the media player is never asked whether it exists.

#include "tfmmain.h"

#include "controls.h"
#include "dialogs.h"
#include "mpvcompanion.h"
#include "soundcompanion.h"

#include <QFile>
#include <QLabel>

void TfmMain::cbSoundClick()
{
    if (!cbSound->isChecked()) {
        l0->setText(FPlay);
        return;
    }
    try {
        sound.StartWinampAndWait();
    } catch (...) {
        // A media player that cannot be had must not look switched on: the
        // box goes off (its own handler runs), then the error is shown.
        cbSound->assignChecked(false);
        throw;
    }
    const QString path = companionPath(FPlay);
    sound.DeleteList();
    sound.AddFileToListNow(QFile::encodeName(path));
    sound.AmpVisible();
    sound.PlayListWindow();
    l0->setText(path);
}

void TfmMain::FormClose()
{
    // Asked also from identify mode, where the box is out of sight.
    if (cbSound && cbSound->isChecked() && dialogs.confirm(QStringLiteral("Закрыть WinAmp?")))
        sound.CloseWinAmp();
}
