// The main window's side of the sound companion: the box "Подключить звук",
// the media player's reports, and the question about the media player when
// the window closes.
//
//   tick    → open(companion path): the media player is started if need be
//             (in the background) and lists that file alone; l0 keeps the path
//   untick  → l0 keeps FPlay; the media player is left alone and may play on
//   close   → with the box ticked: "Закрыть WinAmp?"; Yes → quit. At the end
//             of the session nothing is asked and the media player is left.
//
// The player sends play at the end of a count-in, pause on "Стоп" and rewind
// on "Сначала" (player/sequenceplayer.cpp). The media player reports where
// its music stands; the player follows it while the box is ticked.
//  - A media player that cannot be had (it would not start, or stops
//    answering) unticks the box, with one message; the chords go on on the
//    timers.
//  - A media player closed by the user (or one that died) is said once,
//    "Проигрыватель закрыт…"; the box stays ticked as the user chose, the
//    chords go on on the timers, and the next "Пуск!" opens the companion
//    file again, so that the media player is up and listed by the end of the
//    count-in and the music comes back in step.
// The companion file is the sequence path with "mp3" in place of its last
// three characters, worked out anew at each tick; the media player is never
// asked whether it exists.

#include "tfmmain.h"

#include "controls.h"
#include "dialogs.h"
#include "floatspinedit.h"
#include "mpvcompanion.h"
#include "sequenceplayer.h"
#include "soundcompanion.h"

#include "apperror.h"

#include <QLabel>
#include <QPushButton>

namespace {

const QString kPlayerClosed =
    QStringLiteral("Проигрыватель закрыт. Музыка зазвучит снова при следующем «Пуск!».");

} // namespace

void TfmMain::connectSound()
{
    sound.onMusic = [this](const MusicState &state) { guarded([this, state] { player->musicChanged(state); }); };
    sound.onFailure = [this](const QString &message) {
        guarded([this, message] {
            player->musicChanged(MusicState{});
            m_soundClosed = false;
            if (cbSound->isChecked())
                cbSound->assignChecked(false); // its handler runs: the player goes on on the timers
            throw AppError(message);
        });
    };
    sound.onClosed = [this] {
        guarded([this] {
            if (!cbSound->isChecked() || m_sessionEnding || m_soundClosed)
                return;
            m_soundClosed = true;
            dialogs.message(kPlayerClosed);
        });
    };
    // Before the player's own handler of the press: the media player closed
    // meanwhile is started again and lists the music while the count-in runs.
    connect(btPlay, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (!m_soundClosed || !cbSound->isChecked())
                return;
            m_soundClosed = false;
            sound.open(l0->text());
        });
    });
    // Let go before the window's widgets are: the media player's reports, and
    // the interval field, which ends its editing when the closing window takes
    // the focus away.
    SoundCompanion *companion = &sound;
    FloatSpinEdit *field = seTempo;
    m_soundLink = std::shared_ptr<void>(nullptr, [companion, field](void *) {
        companion->onMusic = nullptr;
        companion->onFailure = nullptr;
        companion->onClosed = nullptr;
        field->OnChange = nullptr;
    });
}

void TfmMain::cbSoundClick()
{
    m_soundClosed = false;
    if (!cbSound->isChecked()) {
        player->setSoundOn(false);
        l0->setText(FPlay);
        return;
    }
    const QString path = companionPath(FPlay);
    sound.open(path);
    l0->setText(path);
    player->setSoundOn(true);
}

void TfmMain::FormClose()
{
    // Asked also from identify mode, where the box is out of sight; not about
    // a media player the user has closed already.
    if (cbSound && cbSound->isChecked() && !m_soundClosed && dialogs.confirm(QStringLiteral("Закрыть WinAmp?")))
        sound.quit();
}
