#pragma once

// Hearing chords in the main window:
//
//   "Слушать" (F5) / Shift+click, Shift+F5 → btListenClick → the shape on the
//        board (the shown variant with the capo, or the shape being named)
//        → sound::planStrum (strings 6→1, or 1→6 upward) → ChordSounder
//   player: a chord drawn (PlayerListener::chordShown) → the same strum, when
//        "Озвучивать аккорды" is ticked and no recording plays
//   player: a count-in step (PlayerListener::countInStep) → the clicks of one
//        second (sound::planCountInSecond: a high click, then one on each beat)
//   "Вид → Гитара: нейлон / металл" → the sounder's instrument
//
// The sounder is a seam: the program's is sound::FluidSounder, made at the
// first sound (the synthesizer and its soundfont load then, not at start-up);
// its one message about a missing sound goes to the general error handler.
// Kept in sp.ini, section Main: "Instrument" (0 nylon, 1 steel), "VoiceChords"
// and "CountInClicks" (0/1), each written once it was changed from 0.

#include "chordnamer.h"
#include "sequenceplayer.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class FormStorage;
class MenuItem;
class PlayerPart;
class QMenu;
class QPushButton;
class QWidget;
class WindowHost;
namespace chords {
class ChordBrowser;
}
namespace sound {
class ChordSounder;
class FluidSounder;
}

class HearPart final : public QObject, private PlayerListener {
public:
    // "Слушать" goes on client, its keys on window.
    HearPart(QWidget *client, QWidget *window, WindowHost &host, const chords::ChordBrowser &browser,
             PlayerPart &player);
    ~HearPart() override;
    HearPart(const HearPart &) = delete;
    HearPart &operator=(const HearPart &) = delete;

    // The instrument and the player's sounds into the view menu.
    void addMenuItems(QMenu *view);

    QPushButton *btListen = nullptr;
    MenuItem *miNylon = nullptr;
    MenuItem *miSteel = nullptr;
    MenuItem *miVoiceChords = nullptr;
    MenuItem *miCountClicks = nullptr;

    void btListenClick(bool upward); // "Слушать" (F5; with Shift, or Shift+F5, upward)

    // The shape being named, as the board shows it; unset when no shape is being named.
    std::function<std::optional<chords::ShapeFrets>()> shapeBeingNamed;

    // The sound seam; by default the FluidSynth sounder, made on first use.
    void setChordSounder(sound::ChordSounder *sounder);
    [[nodiscard]] sound::ChordSounder &chordSounder();

    void restore(FormStorage &store); // before the mode switch
    void save(FormStorage &store) const;

private:
    // PlayerListener: the player's count-in and chords.
    void countInStep(int stepsLeft) override;
    void chordShown(const ChordLine &chord) override;

    WindowHost &m_host;
    const chords::ChordBrowser &m_browser;
    PlayerPart &m_player;
    QWidget *m_window;
    sound::ChordSounder *m_sounder = nullptr;     // the one in use
    std::unique_ptr<sound::FluidSounder> m_own;   // the program's, made on first use
    bool m_problemShown = false;
};
