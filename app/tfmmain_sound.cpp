// The main window's side of the sound companion: the box "Подключить звук",
// the media player's reports, and the question about the media player when
// the window closes.
//
//   tick    → StartWinampAndWait → DeleteList → AddFileToListNow(companion path)
//             → AmpVisible → PlayListWindow; l0 keeps the companion path
//   untick  → l0 keeps FPlay; the media player is left alone and may play on
//   close   → with the box ticked: "Закрыть WinAmp?"; Yes → CloseWinAmp
//
// The player sends Play at the end of a count-in, Pause on "Стоп" and Stop on
// "Сначала" (player/sequenceplayer.cpp). The media player reports where its
// music stands; the player follows it while the box is ticked. A media player
// that stops answering unticks the box, with one message, and the chords go
// on on the timers. The companion file is the sequence path with
// "mp3" in place of its last three characters, worked out anew at each tick;
// the media player is never asked whether it exists.

#include "tfmmain.h"

#include "controls.h"
#include "dialogs.h"
#include "floatspinedit.h"
#include "mpvcompanion.h"
#include "sequenceplayer.h"
#include "soundcompanion.h"

#include "apperror.h"

#include <QFile>
#include <QLabel>

void TfmMain::connectSound()
{
    sound.onMusic = [this](const MusicState &state) { guarded([this, state] { player->musicChanged(state); }); };
    sound.onNotAnswering = [this](const QString &message) {
        guarded([this, message] {
            player->musicChanged(MusicState{});
            if (cbSound->isChecked())
                cbSound->assignChecked(false); // its handler runs: the player goes on on the timers
            throw AppError(message);
        });
    };
    // Let go before the window's widgets are: the media player's reports, and
    // the interval field, which ends its editing when the closing window takes
    // the focus away.
    SoundCompanion *companion = &sound;
    FloatSpinEdit *field = seTempo;
    m_soundLink = std::shared_ptr<void>(nullptr, [companion, field](void *) {
        companion->onMusic = nullptr;
        companion->onNotAnswering = nullptr;
        field->OnChange = nullptr;
    });
}

void TfmMain::cbSoundClick()
{
    if (!cbSound->isChecked()) {
        player->setSoundOn(false);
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
    const QString path = companionRecording(FPlay);
    sound.DeleteList();
    sound.AddFileToListNow(QFile::encodeName(path));
    sound.AmpVisible();
    sound.PlayListWindow();
    l0->setText(path);
    player->setSoundOn(true);
}

void TfmMain::FormClose()
{
    // Asked also from identify mode, where the box is out of sight.
    if (cbSound && cbSound->isChecked() && dialogs.confirm(QStringLiteral("Закрыть WinAmp?")))
        sound.CloseWinAmp();
}
