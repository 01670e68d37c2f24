// Player mode of the main window: the player panel, the sequence file and the
// three timers.
//
//   "Пуск!" → btPlayClick → CountdownStep: "5" … "1", tmDelayFirst every 1000 ms
//        → at the end: sound Play (when "Подключить звук" is ticked), tmDelayFirst2
//          waits firstDelay (2 ms in one-by-one mode)
//        → NextSequenceLine → ReadSequenceLine → ApplySequenceLine: the chord is
//          drawn and tmDelay holds it → NextSequenceLine … → end of the file:
//          "Последовательность закончена!", rewind, header skipped.
//
// The player has no state variable: its state is which timer runs and where
// the reader stands.
//
// Keeping in step with the music: a timer of the chain that was armed by the
// handler of another timer's event counts from the moment that event was due,
// not from the moment its handler ran. So the k-th chord is due at
// press + 5000 + firstDelay + the hold times of the chords before it, however
// late the events are delivered and however long the handlers take. A timer
// that is already running keeps its phase, and everything armed by a press of
// a button counts from the press.

#include "tfmmain.h"

#include "apperror.h"
#include "controls.h"
#include "dialogs.h"
#include "floatspinedit.h"
#include "formstorage.h"
#include "sequence.h"
#include "soundcompanion.h"
#include "tempotext.h"
#include "timer.h"

#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

namespace {

const QString kFilter = QStringLiteral("Файлы последовательностей аккордов (*.ply);;Все файлы (*)");
const QString kDefaultSuffix = QStringLiteral("ply");
const QString kDefaultSequence = QStringLiteral("01.ply");
const QString kStart = QStringLiteral("Пуск!");
const QString kNotFound = QStringLiteral("Файл не найден или неверный формат файла!");
const QString kEnd = QStringLiteral("Последовательность закончена!");

// The clock time at which the timer event being handled was due; unset while
// no timer event is being handled (a press of a button, a direct call).
std::optional<long long> g_eventDue;

class EventDue {
public:
    explicit EventDue(std::optional<long long> due) : m_previous(g_eventDue) { g_eventDue = due; }
    ~EventDue() { g_eventDue = m_previous; }
    EventDue(const EventDue &) = delete;
    EventDue &operator=(const EventDue &) = delete;

private:
    std::optional<long long> m_previous;
};

// Inside the delivery of a timer's event its next event is already due one
// interval on, so the event itself was due one interval earlier.
std::optional<long long> dueOfEventInDelivery(const Timer &t)
{
    if (!t.enabled() || t.interval() <= 0)
        return std::nullopt;
    return t.dueTime() - t.interval();
}

// Enables a timer that is off: one full period from the due moment of the
// timer event being handled, or from now when none is. A timer that is on
// keeps its phase.
void enableFromEvent(Timer &t)
{
    if (t.enabled())
        return;
    if (g_eventDue)
        t.armAt(*g_eventDue + t.interval());
    else
        t.setEnabled(true);
}

void onEvent(TfmMain *w, Timer &t, void (TfmMain::*handler)())
{
    t.onTimer = [w, &t, handler] {
        const EventDue due(dueOfEventInDelivery(t));
        w->guarded([w, handler] { (w->*handler)(); });
    };
}

PlayMode playMode(const RadioGroup *rg)
{
    return rg->itemIndex() == 1 ? PlayMode::OneByOne : PlayMode::Sequential;
}

} // namespace

// ================================================================== panel

void TfmMain::buildPlayerPanel()
{
    plyFile = std::make_unique<SequenceReader>();
    plyLine = std::make_unique<PlyLine>();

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

    tmDelayFirst = timerFactory.create();
    tmDelayFirst2 = timerFactory.create();
    tmDelayFirst2->setInterval(1000);
    tmDelay = timerFactory.create();
    onEvent(this, *tmDelayFirst, &TfmMain::tmDelayFirstTimer);
    onEvent(this, *tmDelayFirst2, &TfmMain::tmDelayFirst2Timer);
    onEvent(this, *tmDelay, &TfmMain::tmDelayTimer);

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
    FPlay = FS1 ? FS1->ReadTextValue(QStringLiteral("FPlay"), kDefaultSequence) : kDefaultSequence;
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
    OpenSequence();
}

void TfmMain::OpenSequence()
{
    plyFile->bind(FPlay);
    rgPlChoiceClick();
}

void TfmMain::rgPlChoiceClick()
{
    ClearMarks();
    try {
        if (playMode(rgPlChoice) == PlayMode::Sequential) {
            btPlay->setToolTip(QStringLiteral("Запустить последовательность"));
            readHeaderTimes(*plyFile, *plyLine, PlayMode::Sequential, interval, firstDelay);
            seTempo->show();
            lInt->show();
            cbSound->show();
        } else {
            btPlay->setToolTip(QStringLiteral("Показать следующий аккорд"));
            readHeaderTimes(*plyFile, *plyLine, PlayMode::OneByOne, interval, firstDelay);
            seTempo->hide();
            lInt->hide();
            cbSound->assignChecked(false);
            cbSound->hide();
        }
        rgCap->assignIndex(readHeaderCapo(*plyFile, *plyLine));
        PlaceCapo();
        seTempo->assignText(secondsText(interval, QLocale()));
    } catch (const std::exception &) {
        dialogs.message(kNotFound);
    }
}

// ================================================================== the timed chain

void TfmMain::btPlayClick()
{
    const EventDue pressed(std::nullopt);
    ClearMarks();
    if (playMode(rgPlChoice) == PlayMode::Sequential) {
        tmDelayFirst->setInterval(1000);
        countdown = 5;
        tmDelayFirst2->setInterval(firstDelay);
    } else {
        countdown = 0;
        tmDelayFirst2->setInterval(2);
    }
    CountdownStep();
}

void TfmMain::CountdownStep()
{
    if (countdown >= 1) {
        btPlay->setText(QString::number(countdown));
        enableFromEvent(*tmDelayFirst);
    } else {
        btPlay->setText(kStart);
        if (cbSound->isChecked())
            sound.Play();
        enableFromEvent(*tmDelayFirst2);
    }
}

void TfmMain::tmDelayFirstTimer()
{
    tmDelayFirst->setEnabled(false);
    countdown = countdown - 1;
    CountdownStep();
}

void TfmMain::tmDelayFirst2Timer()
{
    tmDelayFirst2->setEnabled(false);
    NextSequenceLine();
}

void TfmMain::tmDelayTimer()
{
    tmDelay->setEnabled(false);
    if (playMode(rgPlChoice) == PlayMode::Sequential)
        NextSequenceLine();
}

void TfmMain::NextSequenceLine()
{
    if (plyFile->atEnd()) {
        tmDelay->setEnabled(false);
        dialogs.message(kEnd);
        plyFile->rewind();
        ClearMarks();
        for (int i = 0; i < 3; ++i)
            plyFile->readLine(*plyLine);
        return;
    }
    ReadSequenceLine();
}

void TfmMain::ReadSequenceLine()
{
    plyFile->readLine(*plyLine);
    prepareChordLine(*plyLine, plyFile->lineNumber());
    ApplySequenceLine();
}

void TfmMain::ApplySequenceLine()
{
    const int lineNumber = plyFile->lineNumber();
    const DecodedChordLine d = decodeChordLine(*plyLine, lineNumber);
    if (d.shift1)
        shift1 = *d.shift1;
    if (d.shift2)
        shift2 = *d.shift2;
    if (d.chordN)
        chordN = *d.chordN;
    if (d.locchordN)
        locchordN = *d.locchordN;
    if (d.beats)
        beats = *d.beats;
    if (d.extraTime)
        extraTime = *d.extraTime;
    if (d.error)
        throw SequenceLineError(*d.error, lineNumber);

    tmDelay->setInterval(holdTime(playMode(rgPlChoice), interval, beats, extraTime, lineNumber));
    RefreshChord();
    enableFromEvent(*tmDelay);
}

// ================================================================== stop, rewind, interval

void TfmMain::btStopClick()
{
    tmDelay->setEnabled(false);
    sound.Pause();
}

void TfmMain::btRevClick()
{
    tmDelay->setEnabled(false);
    sound.Stop();
    rgPlChoiceClick();
}

void TfmMain::seTempoChange()
{
    if (const auto ms = millisecondsFromText(seTempo->text(), QLocale()))
        interval = *ms;
}
