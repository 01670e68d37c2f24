// Player mode of the main window: the player panel, the sequence file, and
// the handlers of the buttons, each a call into SequencePlayer
// (player/sequenceplayer.h), which owns the timed chain, its timers, the
// sequence's reader and its timing values:
//
//   "Пуск!" / PageDown / Right arrow → btPlayClick → player->play(): count-in
//        "5" … "1" → music started (when "Подключить звук" is ticked) → lead-in
//        → chords, each held for its time → "Последовательность закончена!"
//   The player handles its timers' events itself; an error in one reaches
//   the general error handler through the sink given here (guarded()).
//   It shows through WindowPlayerView: a chord line, as a ChordLine value,
//   goes to showSequenceChord, which hands it to the chord
//   browser and runs RefreshChord.
//
// The media player's reports of its music reach the player through
// tfmmain_sound.cpp, so that the chords follow the music while the sound is on.

#include "tfmmain.h"

#include "apperror.h"
#include "controls.h"
#include "dialogs.h"
#include "floatspinedit.h"
#include "formstorage.h"
#include "sequence.h"
#include "sequenceplayer.h"
#include "soundcompanion.h"
#include "tempotext.h"

#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>

namespace {

const QString kFilter = QStringLiteral("Файлы последовательностей аккордов (*.ply);;Все файлы (*)");
const QString kDefaultSuffix = QStringLiteral("ply");
const QString kDefaultSequence = QStringLiteral("01.ply");
const QString kStart = QStringLiteral("Пуск!");
const QString kNotFound = QStringLiteral("Файл не найден или неверный формат файла!");

PlayMode playMode(const RadioGroup *rg)
{
    return rg->itemIndex() == 1 ? PlayMode::OneByOne : PlayMode::Sequential;
}

} // namespace

// What the player shows, drawn by the window.
class WindowPlayerView final : public PlayerView {
public:
    explicit WindowPlayerView(TfmMain &w) : m_w(w) {}

    void showChord(const ChordLine &chord) override
    {
        m_w.showSequenceChord(chord);
        if (chord.draw)
            m_w.chordOnset();
    }
    void setCaption(const QString &caption) override
    {
        m_w.btPlay->setText(caption);
        m_w.countInStep(caption);
    }
    void message(const QString &text) override { m_w.dialogs.message(text); }
    void clear() override { m_w.ClearMarks(); }

private:
    TfmMain &m_w;
};

// ================================================================== panel

void TfmMain::buildPlayerPanel()
{
    l0 = new QLabel(QStringLiteral("*****************"), pnPlayer);
    l0->setGeometry(8, 16, 249, 25);
    l0->setFixedSize(249, 25);
    l0->hide(); // never shown: it only keeps a path

    lInt = new QLabel(QStringLiteral("Интервал \nмежду аккордами"), pnPlayer);
    lInt->setGeometry(168, 32, 92, 26);
    lInt->setAlignment(Qt::AlignCenter);

    seTempo = new FloatSpinEdit(pnPlayer);
    seTempo->setGeometry(182, 64, 65, 21);
    seTempo->setToolTip(QStringLiteral("Время между аккордами"));

    btPlay = new QPushButton(kStart, pnPlayer);
    btPlay->setGeometry(272, 80, 75, 25);
    btPlay->setToolTip(QStringLiteral("Запустить последовательность"));

    rgPlChoice = new RadioGroup(pnPlayer, QStringLiteral("Играть аккорды"),
                                {QStringLiteral("Последовательно"), QStringLiteral("По одному")}, 1);
    rgPlChoice->setGeometry(368, 32, 129, 57);
    rgPlChoice->assignIndex(0);

    btStop = new QPushButton(QStringLiteral("Стоп"), pnPlayer);
    btStop->setGeometry(312, 112, 75, 25);

    btRev = new QPushButton(QStringLiteral("Сначала"), pnPlayer);
    btRev->setGeometry(232, 112, 75, 25);

    cbSound = new CheckBox(pnPlayer, QStringLiteral("Подключить звук"));
    cbSound->setGeometry(32, 80, 121, 17);

    setTabOrder(seTempo, btPlay);
    setTabOrder(btPlay, rgPlChoice);
    setTabOrder(rgPlChoice, btStop);
    setTabOrder(btStop, btRev);
    setTabOrder(btRev, cbSound);

    m_playerView = std::make_shared<WindowPlayerView>(*this);
    player = std::make_shared<SequencePlayer>(timerFactory, *m_playerView, sound, [this](std::exception_ptr error) {
        guarded([error] { std::rethrow_exception(error); });
    });
    connectSound();

    // Hands-free: foot pedals for musicians send PageDown or the Right arrow.
    // The shortcuts belong to the player panel, so they are live only while
    // it is shown; a field that uses the key itself (the interval field's
    // cursor) keeps it.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Right)}) {
        auto *shortcut = new QShortcut(key, pnPlayer);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (pnPlayer->isVisible() && btPlay->isEnabled())
                btPlay->click();
        });
    }

    seTempo->OnChange = [this] { seTempoChange(); };
    rgPlChoice->OnClick = [this] { rgPlChoiceClick(); };
    cbSound->OnClick = [this] { cbSoundClick(); };
    connect(btPlay, &QPushButton::clicked, this, [this] { guarded([this] { btPlayClick(); }); });
    connect(btStop, &QPushButton::clicked, this, [this] { guarded([this] { btStopClick(); }); });
    connect(btRev, &QPushButton::clicked, this, [this] { guarded([this] { btRevClick(); }); });
}

// ================================================================== opening a sequence

void TfmMain::enterPlayer()
{
    // The stored path is taken once a run; after that the sequence in use
    // (one chosen with "Открыть" included) stays when the mode is left and
    // entered again.
    if (!fplayTaken) {
        FPlay = FS1->ReadTextValue(QStringLiteral("FPlay"), kDefaultSequence);
        fplayTaken = true;
    }
    if (m_firstShowing) {
        // Restored into player mode: the sequence is opened once the window
        // is up, so that a big or broken file cannot hold it back; the board
        // stays empty, as the first showing leaves it in player mode.
        QMetaObject::invokeMethod(
            this,
            [this] {
                guarded([this] {
                    if (!miPlayer->isChecked())
                        return;
                    OpenSequence();
                    ClearMarks();
                });
            },
            Qt::QueuedConnection);
        return;
    }
    OpenSequence();
}

void TfmMain::miOpenClick()
{
    const std::optional<QString> chosen = dialogs.openFile(homeDir, kFilter, kDefaultSuffix);
    if (!QDir::setCurrent(homeDir))
        throw AppError(QStringLiteral("Cannot change to folder %1").arg(homeDir));
    if (!chosen)
        return;
    FPlay = *chosen;
    fplayTaken = true;
    OpenSequence();
}

void TfmMain::OpenSequence()
{
    player->setSequence(FPlay);
    rgPlChoiceClick();
}

void TfmMain::rgPlChoiceClick()
{
    ClearMarks();
    try {
        if (playMode(rgPlChoice) == PlayMode::Sequential) {
            btPlay->setToolTip(QStringLiteral("Запустить последовательность"));
            player->readHeaderTimes(PlayMode::Sequential);
            seTempo->show();
            lInt->show();
            cbSound->show();
        } else {
            btPlay->setToolTip(QStringLiteral("Показать следующий аккорд"));
            player->readHeaderTimes(PlayMode::OneByOne);
            seTempo->hide();
            lInt->hide();
            cbSound->assignChecked(false);
            cbSound->hide();
        }
        rgCap->assignIndex(player->readHeaderCapo());
        PlaceCapo();
        seTempo->assignText(secondsText(player->interval(), QLocale()));
    } catch (const std::exception &) {
        dialogs.message(kNotFound);
    }
}

// ================================================================== a sequence's chords

void TfmMain::showSequenceChord(const ChordLine &chord)
{
    m_browser.choose(ChordChoice{chord.note, chord.accidental, chord.firstRecord, chord.variant});
    if (chord.draw)
        RefreshChord();
}

// ================================================================== the timed chain

void TfmMain::btPlayClick()
{
    player->play();
}

// ================================================================== stop, rewind, interval

void TfmMain::btStopClick()
{
    player->stop();
}

void TfmMain::btRevClick()
{
    player->rewind();
    rgPlChoiceClick();
}

void TfmMain::seTempoChange()
{
    if (const auto ms = millisecondsFromText(seTempo->text(), QLocale()))
        player->setInterval(*ms);
}
