#include "playerpart.h"

#include "apperror.h"
#include "controls.h"
#include "dialogs.h"
#include "floatspinedit.h"
#include "formstorage.h"
#include "mpvcompanion.h"
#include "sequence.h"
#include "soundcompanion.h"
#include "tempotext.h"
#include "windowhost.h"

#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

namespace {

const QString kFilter = QStringLiteral("Файлы последовательностей аккордов (*.ply);;Все файлы (*)");
const QString kDefaultSuffix = QStringLiteral("ply");
const QString kDefaultSequence = QStringLiteral("01.ply");
const QString kStart = QStringLiteral("Пуск!");
const QString kNotFound = QStringLiteral("Файл не найден или неверный формат файла!");
const QString kPlayerClosed =
    QStringLiteral("Проигрыватель закрыт. Музыка зазвучит снова при следующем «Пуск!».");

PlayMode playMode(const RadioGroup *rg)
{
    return rg->itemIndex() == 1 ? PlayMode::OneByOne : PlayMode::Sequential;
}

} // namespace

PlayerPart::PlayerPart(QWidget *panel, QWidget *window, WindowHost &host, Dialogs &dialogs, TimerFactory &timers,
                       SoundCompanion &sound)
    : m_host(host), m_dialogs(dialogs), m_sound(sound), m_panel(panel), m_window(window)
{
    buildPanel(panel);
    PlayerView &view = *this;
    m_player = std::make_unique<SequencePlayer>(timers, view, sound, [this](std::exception_ptr error) {
        m_host.guarded([error] { std::rethrow_exception(error); });
    });
    connectSound();
}

PlayerPart::~PlayerPart()
{
    // Let go before the window's widgets are: the media player's reports, and
    // the interval field, which ends its editing when the closing window takes
    // the focus away.
    m_sound.onMusic = nullptr;
    m_sound.onFailure = nullptr;
    m_sound.onClosed = nullptr;
    seTempo->OnChange = nullptr;
}

// ================================================================== panel

void PlayerPart::buildPanel(QWidget *panel)
{
    l0 = new QLabel(QStringLiteral("*****************"), panel);
    l0->setGeometry(8, 16, 249, 25);
    l0->setFixedSize(249, 25);
    l0->hide(); // never shown: it only keeps a path

    lInt = new QLabel(QStringLiteral("Интервал \nмежду аккордами"), panel);
    lInt->setGeometry(168, 32, 92, 26);
    lInt->setAlignment(Qt::AlignCenter);

    seTempo = new FloatSpinEdit(panel);
    seTempo->setGeometry(182, 64, 65, 21);
    seTempo->setToolTip(QStringLiteral("Время между аккордами"));

    btPlay = new QPushButton(kStart, panel);
    btPlay->setGeometry(272, 80, 75, 25);
    btPlay->setToolTip(QStringLiteral("Запустить последовательность"));

    rgPlChoice = new RadioGroup(panel, QStringLiteral("Играть аккорды"),
                                {QStringLiteral("Последовательно"), QStringLiteral("По одному")}, 1);
    rgPlChoice->setGeometry(368, 32, 129, 57);
    rgPlChoice->assignIndex(0);

    btStop = new QPushButton(QStringLiteral("Стоп"), panel);
    btStop->setGeometry(312, 112, 75, 25);

    btRev = new QPushButton(QStringLiteral("Сначала"), panel);
    btRev->setGeometry(232, 112, 75, 25);

    cbSound = new CheckBox(panel, QStringLiteral("Подключить звук"));
    cbSound->setGeometry(32, 80, 121, 17);

    QWidget::setTabOrder(seTempo, btPlay);
    QWidget::setTabOrder(btPlay, rgPlChoice);
    QWidget::setTabOrder(rgPlChoice, btStop);
    QWidget::setTabOrder(btStop, btRev);
    QWidget::setTabOrder(btRev, cbSound);

    // Hands-free: foot pedals for musicians send PageDown or the Right arrow.
    // The shortcuts belong to the player panel, so they are live only while
    // it is shown; a field that uses the key itself (the interval field's
    // cursor) keeps it.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Right)}) {
        auto *shortcut = new QShortcut(key, panel);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_panel->isVisible() && btPlay->isEnabled())
                btPlay->click();
        });
    }
}

void PlayerPart::addMenuItems(QMenu *file)
{
    miOpen = new MenuItem(m_window, QStringLiteral("Открыть"));
    miOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    miOpen->setVisible(false);
    file->addAction(miOpen);
    miOpen->OnClick = [this] { miOpenClick(); };
}

void PlayerPart::connectSound()
{
    m_sound.onMusic = [this](const MusicState &state) {
        m_host.guarded([this, state] { m_player->musicChanged(state); });
    };
    m_sound.onFailure = [this](const QString &message) {
        m_host.guarded([this, message] {
            m_player->musicChanged(MusicState{});
            m_soundClosed = false;
            if (cbSound->isChecked())
                cbSound->assignChecked(false); // its handler runs: the player goes on on the timers
            throw AppError(message);
        });
    };
    m_sound.onClosed = [this] {
        m_host.guarded([this] {
            if (!cbSound->isChecked() || m_sessionEnding || m_soundClosed)
                return;
            m_soundClosed = true;
            m_dialogs.message(kPlayerClosed);
        });
    };
    // Before the player's own handler of the press: the media player closed
    // meanwhile is started again and lists the music while the count-in runs.
    connect(btPlay, &QPushButton::clicked, this, [this] {
        m_host.guarded([this] {
            if (!m_soundClosed || !cbSound->isChecked())
                return;
            m_soundClosed = false;
            m_sound.open(l0->text());
        });
    });

    seTempo->OnChange = [this] { seTempoChange(); };
    rgPlChoice->OnClick = [this] { rgPlChoiceClick(); };
    cbSound->OnClick = [this] { cbSoundClick(); };
    connect(btPlay, &QPushButton::clicked, this, [this] { m_host.guarded([this] { btPlayClick(); }); });
    connect(btStop, &QPushButton::clicked, this, [this] { m_host.guarded([this] { btStopClick(); }); });
    connect(btRev, &QPushButton::clicked, this, [this] { m_host.guarded([this] { btRevClick(); }); });
}

// ================================================================== what the player shows

void PlayerPart::showChord(const ChordLine &chord)
{
    m_host.showSequenceChord(chord);
}

void PlayerPart::setCaption(const QString &caption)
{
    btPlay->setText(caption);
}

void PlayerPart::message(const QString &text)
{
    m_dialogs.message(text);
}

void PlayerPart::clear()
{
    m_host.clearBoard();
}

// ================================================================== opening a sequence

void PlayerPart::enter(FormStorage &store, bool firstShowing)
{
    // The stored path is taken once a run; after that the sequence in use
    // (one chosen with "Открыть" included) stays when the mode is left and
    // entered again.
    if (!fplayTaken) {
        FPlay = store.ReadTextValue(QStringLiteral("FPlay"), kDefaultSequence);
        fplayTaken = true;
    }
    if (firstShowing) {
        // Restored into player mode: the sequence is opened once the window
        // is up, so that a big or broken file cannot hold it back; the board
        // stays empty, as the first showing leaves it in player mode.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_host.guarded([this] {
                    if (!m_host.playerMode())
                        return;
                    OpenSequence();
                    m_host.clearBoard();
                });
            },
            Qt::QueuedConnection);
        return;
    }
    OpenSequence();
}

void PlayerPart::useSequence(const QString &path)
{
    // The new file is the one player mode opens: entering the mode opens no
    // other sequence first (a stored one that is gone would show its box).
    FPlay = path;
    fplayTaken = true;
    if (m_host.playerMode())
        OpenSequence();
    else
        m_host.enterPlayerMode();
}

void PlayerPart::miOpenClick()
{
    const QString home = m_host.startFolder();
    const std::optional<QString> chosen = m_dialogs.openFile(home, kFilter, kDefaultSuffix);
    if (!QDir::setCurrent(home))
        throw AppError(QStringLiteral("Cannot change to folder %1").arg(home));
    if (!chosen)
        return;
    FPlay = *chosen;
    fplayTaken = true;
    OpenSequence();
}

void PlayerPart::OpenSequence()
{
    m_player->setSequence(FPlay);
    rgPlChoiceClick();
    if (sequenceOpened)
        sequenceOpened();
}

void PlayerPart::rgPlChoiceClick()
{
    m_host.clearBoard();
    try {
        if (playMode(rgPlChoice) == PlayMode::Sequential) {
            btPlay->setToolTip(QStringLiteral("Запустить последовательность"));
            m_player->readHeaderTimes(PlayMode::Sequential);
            seTempo->show();
            lInt->show();
            cbSound->show();
        } else {
            btPlay->setToolTip(QStringLiteral("Показать следующий аккорд"));
            m_player->readHeaderTimes(PlayMode::OneByOne);
            seTempo->hide();
            lInt->hide();
            cbSound->assignChecked(false);
            cbSound->hide();
        }
        m_host.showCapoItem(m_player->readHeaderCapo());
        seTempo->assignText(secondsText(m_player->interval(), QLocale()));
    } catch (const std::exception &) {
        m_dialogs.message(kNotFound);
    }
    if (sequenceRewound)
        sequenceRewound();
    if (onHeaderRead)
        onHeaderRead();
}

// ================================================================== the buttons

void PlayerPart::btPlayClick()
{
    m_player->play();
}

void PlayerPart::btStopClick()
{
    m_player->stop();
}

void PlayerPart::btRevClick()
{
    m_player->rewind();
    rgPlChoiceClick();
}

void PlayerPart::seTempoChange()
{
    if (const auto ms = millisecondsFromText(seTempo->text(), QLocale()))
        m_player->setInterval(*ms);
}

// ================================================================== the sound companion

void PlayerPart::cbSoundClick()
{
    m_soundClosed = false;
    if (!cbSound->isChecked()) {
        m_player->setSoundOn(false);
        l0->setText(FPlay);
        return;
    }
    const QString path = companionRecording(FPlay);
    m_sound.open(path);
    l0->setText(path);
    m_player->setSoundOn(true);
}

void PlayerPart::windowClosing()
{
    // Asked also from identify mode, where the box is out of sight; not about
    // a media player the user has closed already.
    if (cbSound->isChecked() && !m_soundClosed && m_dialogs.confirm(QStringLiteral("Закрыть WinAmp?")))
        m_sound.quit();
}

bool PlayerPart::soundOn() const
{
    return cbSound->isChecked();
}

void PlayerPart::save(FormStorage &store) const
{
    // A run that never took or set a sequence path (wholly in identify mode)
    // keeps the stored one as it is.
    if (fplayTaken || !FPlay.isEmpty())
        store.WriteTextValue(QStringLiteral("FPlay"), FPlay);
}
