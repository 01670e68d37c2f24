/*
 * Connects the listen button, its F5 and Shift+F5 shortcuts and the view-menu items to a chord
 * sounder, and answers the player's chord and count-in events with strums and clicks. Every sound
 * goes through chordSounder(), which uses the sounder given to setChordSounder or else makes and
 * keeps a FluidSounder on first use. The frets come from shapeBeingNamed when it yields a shape,
 * otherwise from the browser's current variant and capo. addMenuItems must run before any sound,
 * restore or save, because those read the menu items' checks.
 */
#include "hearpart.h"

#include "chordbrowser.h"
#include "chordsounder.h"
#include "controls.h"
#include "fluidsounder.h"
#include "formstorage.h"
#include "marksgrid.h"
#include "playerpart.h"
#include "windowhost.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

namespace {

// Keys of the settings store; restore and save must use the same three names.
const QString kInstrument = QStringLiteral("Instrument");
const QString kVoiceChords = QStringLiteral("VoiceChords");
const QString kCountInClicks = QStringLiteral("CountInClicks");

MenuItem *toggleItem(QObject *parent, const QString &caption)
{
    auto *item = new MenuItem(parent, caption);
    item->setCheckable(true);
    return item;
}

} // namespace

HearPart::HearPart(QWidget *client, QWidget *window, WindowHost &host, const chords::ChordBrowser &browser,
                   PlayerPart &player)
    : m_host(host), m_browser(browser), m_player(player), m_window(window)
{
    btListen = new QPushButton(QStringLiteral("Слушать"), client);
    // Below the board, at the right: clear of the board's frame, of the
    // identify and player panels' controls and of the naming list.
    btListen->setGeometry(584, 360, 81, 25);
    btListen->setToolTip(QStringLiteral("Слушать аккорд (F5; с Shift — удар вверх)"));
    btListen->setFocusPolicy(Qt::TabFocus);
    // The Shift key is read when the click arrives, so Shift+click strums upward; the button and
    // both shortcuts all run btListenClick inside m_host.guarded.
    connect(btListen, &QPushButton::clicked, this, [this] {
        const bool upward = QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
        m_host.guarded([this, upward] { btListenClick(upward); });
    });
    // The shortcuts belong to the window, not to the button, so F5 works wherever the focus is
    // within the window.
    auto *down = new QShortcut(QKeySequence(Qt::Key_F5), window);
    connect(down, &QShortcut::activated, this, [this] { m_host.guarded([this] { btListenClick(false); }); });
    auto *up = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5), window);
    connect(up, &QShortcut::activated, this, [this] { m_host.guarded([this] { btListenClick(true); }); });
    // Registers for chordShown and countInStep; the destructor removes this listener again.
    m_player.player().addListener(this);
}

HearPart::~HearPart()
{
    m_player.player().removeListener(this);
}

void HearPart::addMenuItems(QMenu *view)
{
    view->addSeparator();
    miNylon = new MenuItem(m_window, QStringLiteral("Гитара: нейлон"), 2);
    miSteel = new MenuItem(m_window, QStringLiteral("Гитара: металл"), 2);
    // Nylon starts checked, the instrument a new sounder starts with; restore may move the check
    // to steel.
    miNylon->assignChecked(true);
    for (MenuItem *item : {miNylon, miSteel}) {
        view->addAction(item);
        // Both items share one handler that reads miSteel after the click, so the sounder follows
        // the steel item's check whichever item was clicked; the first click makes the sounder if
        // none exists yet.
        item->OnClick = [this] {
            chordSounder().setInstrument(miSteel->isChecked() ? sound::Instrument::Steel : sound::Instrument::Nylon);
        };
    }
    miVoiceChords = toggleItem(m_window, QStringLiteral("Озвучивать аккорды"));
    miVoiceChords->setToolTip(QStringLiteral("В проигрывателе без записи каждый аккорд звучит в свой момент"));
    miCountClicks = toggleItem(m_window, QStringLiteral("Щелчки отсчёта"));
    view->addAction(miVoiceChords);
    view->addAction(miCountClicks);
}

void HearPart::setChordSounder(sound::ChordSounder *sounder)
{
    m_sounder = sounder;
}

sound::ChordSounder &HearPart::chordSounder()
{
    // Made lazily: the first call builds the FluidSounder, wires its problem report and sets the
    // instrument from the menu, so miSteel must already exist.
    if (!m_sounder) {
        m_own = std::make_unique<sound::FluidSounder>();
        m_own->onProblem = [this](const QString &message) {
            // Only the first problem reaches the error handler; later ones are dropped for the
            // life of this part.
            if (m_problemShown)
                return;
            m_problemShown = true;
            m_host.showError(message);
        };
        m_own->setInstrument(miSteel->isChecked() ? sound::Instrument::Steel : sound::Instrument::Nylon);
        m_sounder = m_own.get();
    }
    return *m_sounder;
}

void HearPart::btListenClick(bool upward)
{
    chords::ShapeFrets frets{};
    // A named shape wins over the browser; when shapeBeingNamed is unset or yields nothing, the
    // browser's variant is used, unless no marks are shown.
    if (const std::optional<chords::ShapeFrets> named = shapeBeingNamed ? shapeBeingNamed() : std::nullopt) {
        frets = *named; // the shape being named sounds as the board shows it
    } else {
        if (m_host.marks().isEmpty())
            return; // nothing shown, nothing to hear
        frets = chords::variantFrets(m_browser.curVariant(), m_browser.cap());
    }
    // Shift+F5 or Shift+click gives StrumDirection::Up, plain F5 or click Down; the capo goes to
    // planStrum as well.
    chordSounder().strum(
        sound::planStrum(frets, m_browser.cap(), upward ? sound::StrumDirection::Up : sound::StrumDirection::Down));
}

// Strums only when "Озвучивать аккорды" is ticked, the player's sound is off and the board shows
// marks.
void HearPart::chordShown(const ChordLine &)
{
    // The recording carries the song when it plays; the strums would only
    // get in its way.
    if (!miVoiceChords->isChecked() || m_player.soundOn() || m_host.marks().isEmpty())
        return;
    // The capo is read once and used both for the frets and for the strum, which is planned
    // without a direction argument.
    const int cap = m_browser.cap();
    chordSounder().strum(sound::planStrum(chords::variantFrets(m_browser.curVariant(), cap), cap));
}

void HearPart::countInStep(int)
{
    if (!miCountClicks->isChecked())
        return;
    // One second of clicks per count-in step, planned from the player's current interval.
    chordSounder().clicks(sound::planCountInSecond(m_player.player().interval()));
}

void HearPart::restore(FormStorage &store)
{
    // Any stored value other than 1, or a missing key (read as 0), means nylon.
    const bool steel = store.ReadIntValue(kInstrument, 0) == 1;
    (steel ? miSteel : miNylon)->assignChecked(true);
    // A sounder starts with the nylon guitar.
    if (m_sounder && steel)
        m_sounder->setInstrument(sound::Instrument::Steel);
    miVoiceChords->setChecked(store.ReadIntValue(kVoiceChords, 0) != 0);
    miCountClicks->setChecked(store.ReadIntValue(kCountInClicks, 0) != 0);
}

void HearPart::save(FormStorage &store) const
{
    // A key is written once it leaves its default (0), and kept up to date
    // from then on: the file of a user who never changes these stays as the
    // program always wrote it.
    constexpr int Absent = -0x7FFF;
    // Absent serves as the missing-key default. Example: a user who picks steel once gets
    // Instrument=1; switching back writes 0, because the key no longer reads Absent; a user who
    // never picks steel leaves no key at all.
    const auto keep = [&store](const QString &key, bool on) {
        if (on || store.ReadIntValue(key, Absent) != Absent)
            store.WriteIntValue(key, on ? 1 : 0);
    };
    keep(kInstrument, miSteel->isChecked());
    keep(kVoiceChords, miVoiceChords->isChecked());
    keep(kCountInClicks, miCountClicks->isChecked());
}
