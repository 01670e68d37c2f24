// Hearing chords in the main window:
//
//   "Слушать" (F5) / Shift+click, Shift+F5 → btListenClick → the shape on the
//        board (the shown variant with the capo, or the shape being named)
//        → sound::planStrum (strings 6→1, or 1→6 upward) → ChordSounder
//   player: a chord line drawn → chordOnset → the same strum, when
//        "Озвучивать аккорды" is ticked and no recording plays
//   player: a count-in caption "5" … "1" → countInStep → the clicks of one
//        second (sound::planCountInSecond: a high click, then one on each beat)
//   "Вид → Гитара: нейлон / металл" → the sounder's instrument
//
// The sounder is a seam: the program's is sound::FluidSounder, made at the
// first sound (the synthesizer and its soundfont load then, not at start-up);
// its one message about a missing sound goes to the general error handler.
// Kept in sp.ini, section Main: "Instrument" (0 nylon, 1 steel), "VoiceChords"
// and "CountInClicks" (0/1), each written once it was changed from 0.

#include "tfmmain.h"

#include "boardpanel.h"
#include "chordnamer.h"
#include "chordsounder.h"
#include "controls.h"
#include "fluidsounder.h"
#include "formstorage.h"
#include "sequenceplayer.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

struct HearPart {
    sound::ChordSounder *sounder = nullptr;        // the one in use
    std::unique_ptr<sound::FluidSounder> own;      // the program's, made on first use
    bool problemShown = false;
};

namespace {

const QString kInstrument = QStringLiteral("Instrument");
const QString kVoiceChords = QStringLiteral("VoiceChords");
const QString kCountInClicks = QStringLiteral("CountInClicks");

MenuItem *toggleItem(QObject *parent, const QString &caption)
{
    auto *item = new MenuItem(parent, caption);
    item->setCheckable(true);
    return item;
}

bool isCountInDigit(const QString &caption)
{
    bool ok = false;
    const int n = caption.toInt(&ok);
    return ok && n >= 1 && n <= 9;
}

} // namespace

void TfmMain::buildHearMenu(QMenu *view)
{
    hearPart = std::make_shared<HearPart>();
    view->addSeparator();
    miName = toggleItem(this, QStringLiteral("Назвать аккорд"));
    miName->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    miName->OnClick = [this] { miNameClick(); };
    view->addAction(miName);

    view->addSeparator();
    miNylon = new MenuItem(this, QStringLiteral("Гитара: нейлон"), 2);
    miSteel = new MenuItem(this, QStringLiteral("Гитара: металл"), 2);
    miNylon->assignChecked(true);
    for (MenuItem *item : {miNylon, miSteel}) {
        view->addAction(item);
        item->OnClick = [this] {
            chordSounder().setInstrument(miSteel->isChecked() ? sound::Instrument::Steel : sound::Instrument::Nylon);
        };
    }
    miVoiceChords = toggleItem(this, QStringLiteral("Озвучивать аккорды"));
    miVoiceChords->setToolTip(QStringLiteral("В проигрывателе без записи каждый аккорд звучит в свой момент"));
    miCountClicks = toggleItem(this, QStringLiteral("Щелчки отсчёта"));
    view->addAction(miVoiceChords);
    view->addAction(miCountClicks);
}

void TfmMain::buildHearControls(QWidget *client)
{
    btListen = new QPushButton(QStringLiteral("Слушать"), client);
    btListen->setGeometry(626, 200, 52, 25);
    btListen->setToolTip(QStringLiteral("Слушать аккорд (F5; с Shift — удар вверх)"));
    btListen->setFocusPolicy(Qt::TabFocus);
    connect(btListen, &QPushButton::clicked, this, [this] {
        const bool upward = QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
        guarded([this, upward] { btListenClick(upward); });
    });
    auto *down = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(down, &QShortcut::activated, this, [this] { guarded([this] { btListenClick(false); }); });
    auto *up = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5), this);
    connect(up, &QShortcut::activated, this, [this] { guarded([this] { btListenClick(true); }); });

    // The naming list lies over the identify panel's controls while naming.
    lbNames = new QListWidget(pnlDef);
    lbNames->setGeometry(0, 0, 665, 202);
    lbNames->setAccessibleName(QStringLiteral("Названия аккорда"));
    lbNames->hide();
    connect(lbNames, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const int row = lbNames->row(item);
        guarded([this, row] { nameChosen(row); });
    });
    connect(pnlGriff, &BoardPanel::cellClicked, this, [this](int s, int c) {
        guarded([this, s, c] { nameCellClick(s, c); });
    });
}

void TfmMain::setChordSounder(sound::ChordSounder *sounder)
{
    hearPart->sounder = sounder;
}

sound::ChordSounder &TfmMain::chordSounder()
{
    HearPart &h = *hearPart;
    if (!h.sounder) {
        h.own = std::make_unique<sound::FluidSounder>();
        h.own->onProblem = [this](const QString &message) {
            if (hearPart->problemShown)
                return;
            hearPart->problemShown = true;
            showError(message);
        };
        h.own->setInstrument(miSteel->isChecked() ? sound::Instrument::Steel : sound::Instrument::Nylon);
        h.sounder = h.own.get();
    }
    return *h.sounder;
}

void TfmMain::btListenClick(bool upward)
{
    chords::ShapeFrets frets{};
    if (namingActive()) {
        // The shape being named sounds as the board shows it.
        for (int s = 1; s <= 6; ++s) {
            const Mark m = marks().at(s, 0);
            frets[static_cast<std::size_t>(s - 1)] = m == Mark::Cross ? -1 : 0;
            for (int c = 1; c < MarksGrid::Columns; ++c) {
                if (marks().at(s, c) == Mark::Black)
                    frets[static_cast<std::size_t>(s - 1)] = c;
            }
        }
    } else {
        if (marks().isEmpty())
            return; // nothing shown, nothing to hear
        frets = chords::variantFrets(m_browser.curVariant(), m_browser.cap());
    }
    chordSounder().strum(
        sound::planStrum(frets, m_browser.cap(), upward ? sound::StrumDirection::Up : sound::StrumDirection::Down));
}

void TfmMain::chordOnset()
{
    // The recording carries the song when it plays; the strums would only
    // get in its way.
    if (!miVoiceChords->isChecked() || cbSound->isChecked() || marks().isEmpty())
        return;
    const int cap = m_browser.cap();
    chordSounder().strum(sound::planStrum(chords::variantFrets(m_browser.curVariant(), cap), cap));
}

void TfmMain::countInStep(const QString &caption)
{
    if (!miCountClicks->isChecked() || !isCountInDigit(caption))
        return;
    chordSounder().clicks(sound::planCountInSecond(player->interval()));
}

void TfmMain::restoreSoundSettings()
{
    const bool steel = FS1->ReadIntValue(kInstrument, 0) == 1;
    (steel ? miSteel : miNylon)->assignChecked(true);
    // A sounder starts with the nylon guitar.
    if (hearPart->sounder && steel)
        hearPart->sounder->setInstrument(sound::Instrument::Steel);
    miVoiceChords->setChecked(FS1->ReadIntValue(kVoiceChords, 0) != 0);
    miCountClicks->setChecked(FS1->ReadIntValue(kCountInClicks, 0) != 0);
}

void TfmMain::saveSoundSettings()
{
    // A key is written once it leaves its default (0), and kept up to date
    // from then on: the file of a user who never changes these stays as the
    // program always wrote it.
    constexpr int Absent = -0x7FFF;
    const auto keep = [this](const QString &key, bool on) {
        if (on || FS1->ReadIntValue(key, Absent) != Absent)
            FS1->WriteIntValue(key, on ? 1 : 0);
    };
    keep(kInstrument, miSteel->isChecked());
    keep(kVoiceChords, miVoiceChords->isChecked());
    keep(kCountInClicks, miCountClicks->isChecked());
}
