// Player mode of the real main window, offscreen, on a clock that moves only
// when the test moves it: opening sequences, the count-in, the chord timing,
// the end, stop, rewind, the interval field and what bad files do.

#include "controls.h"
#include "floatspinedit.h"
#include "marksgrid.h"
#include "sequence.h"
#include "testsupport.h"
#include "tfmmain.h"
#include "timer.h"
#include "virtualclock.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRadioButton>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Entries in the scripted dialogs' log carry their kind as a prefix ("message: ", "error: ",
// "open: "), so this constant and kEnd match whole log entries, while BoxWatch::whileOpen is
// handed the bare text without the prefix.
const QString kNotFound = QStringLiteral("message: Файл не найден или неверный формат файла!");
// The entry that closes a sequential play-through, and the one a press after the last chord gives
// in one-by-one mode; the tests expect it at the moment the last chord's hold time runs out.
const QString kEnd = QStringLiteral("message: Последовательность закончена!");

// The timing example: interval 500, first delay 1500, capo 2, chords of 1, 2
// and 4 beats without extra time.
const QByteArray kExample("500\r\n1500\r\n2\r\nDP0111R\r\nGP0112R\r\nAP0114R\r\n");

// A clock whose events come late: each is delivered lag ms after it was due,
// and each handler takes cost ms. Stands for a busy event loop and slow
// drawing.
class LateClock final : public TimerFactory {
public:
    // Both values are in ms and fixed for the clock's life; lag 0 with cost 0 makes it deliver
    // exactly at the due times, which is the "on-time" row.
    LateClock(long long lag, long long cost) : m_lag(lag), m_cost(cost) {}
    // A timer the window still owns may outlive the clock, so each one is cut loose here.
    // Afterwards its destructor skips the erase from a vector that no longer exists, and its now()
    // returns 0.
    ~LateClock() override
    {
        for (auto *t : m_timers)
            t->clock = nullptr;
    }
    // Copying is refused because every LateTimer holds a raw pointer to this object and is listed
    // in its m_timers; a copy would share those timers without owning them.
    LateClock(const LateClock &) = delete;
    LateClock &operator=(const LateClock &) = delete;

    // The new timer enters m_timers in its constructor, so it is visible to next() before the
    // caller first arms it; the caller owns it.
    std::unique_ptr<Timer> create() override { return std::make_unique<LateTimer>(this); }
    [[nodiscard]] long long now() const override { return m_now; }

    // When the next event will be delivered, or −1.
    [[nodiscard]] long long nextDue() const
    {
        // next() picks the pending timer that is due first, and on equal due times the one armed
        // earlier.
        const LateTimer *t = next();
        // Delivery is the due time plus the lag, but never earlier than now: due 1000 with lag 7
        // and now 900 gives 1007, while after advance() has moved now to 1100 it gives 1100. A
        // result of −1 stops Timeline::run's loop.
        return t != nullptr ? std::max(m_now, t->at + m_lag) : -1;
    }
    // Returns false when nothing is pending, which ends the bounded step loop in
    // anyFileNeitherCrashesNorHangs.
    bool advanceToNext()
    {
        LateTimer *t = next();
        if (t == nullptr)
            return false;
        // The delivery moment is kept apart from now so that Timeline can stamp the event when it
        // arrived, before the handler's cost is added.
        m_delivered = std::max(m_now, t->at + m_lag);
        // The handler's work takes cost ms before it arms what follows.
        m_now = m_delivered + m_cost;
        // pending is cleared before fire() so that a handler which re-arms this same timer leaves
        // it pending; clearing it afterwards would drop the re-arm.
        t->pending = false;
        // A handler may create, arm or cancel other timers here; next() scans again on every call,
        // so those changes take effect at once.
        t->deliver();
        return true;
    }
    // Only moves time, with no delivery; anything due in between becomes due at once, because
    // nextDue() then returns now.
    void advance(long long ms) { m_now += ms; }
    // The moment the last event was delivered, before its handler ran.
    [[nodiscard]] long long delivered() const { return m_delivered; }

private:
    // Schedules on absolute ms and is listed in the clock it was made by; pending, at and order
    // are read only by LateClock::next().
    class LateTimer final : public Timer {
    public:
        // Registration happens here rather than in create(), so every LateTimer made with a clock
        // is listed in it.
        explicit LateTimer(LateClock *c) : clock(c) { clock->m_timers.push_back(this); }
        // Unlisting keeps next() from touching a destroyed timer; a null clock means the clock
        // went first and cleared this pointer.
        ~LateTimer() override
        {
            if (clock != nullptr)
                std::erase(clock->m_timers, this);
        }
        // Public wrapper so the clock can run the protected fire() of Timer.
        void deliver() { fire(); }

        // Nulled by ~LateClock; while it is non-null it points at the clock that lists this timer.
        LateClock *clock;
        // True between schedule() and either cancel() or delivery.
        bool pending = false;
        // The absolute due time in ms of the clock's timeline, not an offset from now.
        long long at = 0;
        // A per-clock sequence number, unique for each arming, that breaks ties between equal due
        // times in arming order.
        unsigned long long order = 0;

    protected:
        // Re-arming replaces the old due time and draws a fresh order number, so a timer re-armed
        // for an occupied moment goes behind those already armed for it.
        void schedule(long long dueMs) override
        {
            pending = true;
            at = dueMs;
            // The counter is 64-bit and only rises, so numbers stay unique even across the
            // 300-chord run.
            order = ++clock->m_order;
        }
        // at and order are left as they are, but next() ignores any timer that is not pending.
        void cancel() override { pending = false; }
        // After the clock is gone the timer reads time 0 rather than dereferencing a dead pointer.
        [[nodiscard]] long long now() const override { return clock != nullptr ? clock->m_now : 0; }
    };

    // A linear scan over all listed timers, pending or not; the result is null when none is
    // pending.
    [[nodiscard]] LateTimer *next() const
    {
        LateTimer *best = nullptr;
        for (auto *t : m_timers) {
            // Earlier due time wins, and on a tie the lower order (armed earlier) wins.
            if (t->pending && (best == nullptr || t->at < best->at || (t->at == best->at && t->order < best->order)))
                best = t;
        }
        return best;
    }

    // Added to each due time to get its delivery time.
    long long m_lag;
    // Added to the delivery time to get the time the handler sees and arms from.
    long long m_cost;
    // Starts at 0, so times the window reads count from the clock's creation.
    long long m_now = 0;
    // Until the first delivery this holds 0.
    long long m_delivered = 0;
    // The last order number handed out to a timer by schedule().
    unsigned long long m_order = 0;
    // Unowned pointers; each timer adds itself on construction and removes itself on destruction.
    std::vector<LateTimer *> m_timers;
};

// These overloads let Timeline<Clock> stamp each delivery at the right moment: the current time
// for VirtualClock, and for LateClock the delivery moment before the handler's cost.
long long deliveredAt(const VirtualClock &c)
{
    return c.now();
}
// With cost 40, an event delivered at 1000 is stamped 1000 even though the clock then reads 1040.
long long deliveredAt(const LateClock &c)
{
    return c.delivered();
}

// Writes down what the user sees change, with the time since the press:
// boxes, the media player's play / pause / rewind, the start button's caption,
// and the board ("line N" when line N of the file was the last one read,
// "empty" when the board is empty).
template <class Clock>
class Timeline {
public:
    // Takes snapshots of the dialog-log length, the sound-call count, the caption and the board,
    // so note() reports only what changes after construction, even with entries logged before.
    Timeline(Clock &clock, TfmMain &w, ScriptedDialogs &dialogs, RecordingSound &sound)
        : m_clock(clock), m_w(w), m_dialogs(dialogs), m_sound(sound)
    {
        // Indexes into dialogs.log; the log must only grow while the Timeline lives, or entries
        // would be skipped.
        m_boxes = static_cast<int>(dialogs.log.size());
        m_calls = static_cast<int>(sound.calls.size());
        m_caption = w.btPlay->text();
        // Taken at construction, so a board that is already empty does not produce an event until
        // it changes.
        m_board = board();
    }

    // A user's action now; the times that follow count from the first one.
    template <class F>
    void act(F action)
    {
        // The origin is fixed by the first act only, so a later press is stamped from the first
        // one; in stopAndPlayOn the second press shows as 12200.
        if (!m_started) {
            m_origin = m_clock.now();
            m_started = true;
        }
        // The action runs before the note, so what a click changes at once (caption "5", empty
        // board) is stamped at the press time.
        action();
        // Immediate effects are stamped with now, because no timer delivery was involved.
        note(m_clock.now());
    }

    // Delivers every event that comes within ms from now.
    void run(long long ms)
    {
        // The window is measured from the clock's current time, which may already lie past the
        // previous until when a handler's cost overran it.
        const long long until = m_clock.now() + ms;
        // nextDue() is asked again on each pass because a handler may arm new timers that fall
        // inside the window.
        while (m_clock.nextDue() >= 0 && m_clock.nextDue() <= until) {
            // Handlers may open boxes whose hooks move the clock, so now can jump during this
            // call.
            m_clock.advanceToNext();
            // Each delivery is noted on its own, so changes made by different timers at the same
            // time keep their delivery order.
            note(deliveredAt(m_clock));
        }
        // The clock is topped up to exactly until, so the next act lands at the sum of the runs:
        // run(6600) and then an act stamps 6600. When a LateClock handler's cost already passed
        // until, nothing is added.
        if (m_clock.now() < until)
            m_clock.advance(until - m_clock.now());
    }

    // Each entry is "T text", where T is ms since the first act; within one note the order is
    // boxes, sound, caption, board.
    QStringList events;

private:
    QString board() const
    {
        return QStringLiteral("line %1%2")
            .arg(m_w.plyFile->isOpen() ? m_w.plyFile->lineNumber() : -1)
            .arg(m_w.marks().isEmpty() ? QStringLiteral(" empty") : QString());
    }

    void note(long long at)
    {
        // The stamp is the time relative to the origin, so every moment before the first act would
        // be negative.
        const QString t = QString::number(at - m_origin) + QLatin1Char(' ');
        // Every log entry since the last note is taken, each with the same stamp.
        for (; m_boxes < m_dialogs.log.size(); ++m_boxes)
            events.append(t + m_dialogs.log.at(m_boxes));
        // Only play, pause and rewind are recorded; any other sound call is counted past without
        // an entry.
        for (; m_calls < m_sound.calls.size(); ++m_calls) {
            const QString &c = m_sound.calls.at(m_calls);
            if (c == QLatin1String("play") || c == QLatin1String("pause") || c == QLatin1String("rewind"))
                events.append(t + QStringLiteral("sound ") + c);
        }
        // Only a change against the last recorded caption is written, so a caption that changes
        // and changes back between two notes leaves no trace.
        if (m_w.btPlay->text() != m_caption) {
            m_caption = m_w.btPlay->text();
            events.append(t + QStringLiteral("caption ") + m_caption);
        }
        // Compared as text, so a change of line number alone, or of emptiness alone, counts.
        if (board() != m_board) {
            m_board = board();
            events.append(t + m_board);
        }
    }

    // All four references must outlive the Timeline; Player::timeline() hands out one tied to the
    // Player's fixture.
    Clock &m_clock;
    TfmMain &m_w;
    ScriptedDialogs &m_dialogs;
    RecordingSound &m_sound;
    // Set by the first act; until then it is 0.
    long long m_origin = 0;
    bool m_started = false;
    // The number of log entries already turned into events.
    int m_boxes = 0;
    // The number of sound calls already looked at.
    int m_calls = 0;
    QString m_caption;
    QString m_board;
};

// Passes every box on and lets the test look at the window while a plain
// message box is open.
class BoxWatch final : public Dialogs {
public:
    // Keeps a reference to the wrapped Dialogs, which must outlive this object; the window is
    // given the BoxWatch in place of the fixture's dialogs.
    explicit BoxWatch(Dialogs &inner) : m_inner(inner) {}
    // The wrapped dialogs log the box first, so when the hook runs the entry is already in the
    // log. The hook runs inside the window's call, while the box counts as open, and moving the
    // clock there models time passing with the box on screen.
    void message(const QString &text) override
    {
        m_inner.message(text);
        // An unset hook is skipped, so a BoxWatch with no hook only passes boxes on.
        if (whileOpen)
            whileOpen(text);
    }
    // Errors, confirmations and file dialogs go straight through; only message() calls the hook.
    void error(const QString &text) override { m_inner.error(text); }
    bool confirm(const QString &text) override { return m_inner.confirm(text); }
    std::optional<QString> openFile(const QString &startDir, const QString &filter,
                                    const QString &defaultSuffix) override
    {
        return m_inner.openFile(startDir, filter, defaultSuffix);
    }

    // Given the bare message text, without the "message: " prefix of the log.
    std::function<void(const QString &)> whileOpen;

private:
    Dialogs &m_inner;
};

// A chord line of the format, with a random note, accidental, chord type,
// variant, beat count and extra time.
QByteArray chordLine(QRandomGenerator &rng)
{
    // A chord line is note, sign, two-digit type, variant digit, beat digit, 'R', then extra time;
    // this builds one with each field drawn at random.
    static const QByteArray notes("CDEFGABH");
    static const QByteArray signs("+#Pb-");
    QByteArray line;
    line += notes[static_cast<int>(rng.bounded(notes.size()))];
    line += signs[static_cast<int>(rng.bounded(signs.size()))];
    // The type is 1 to 3, padded to two digits, such as "02".
    line += QByteArray::number(1 + rng.bounded(3)).rightJustified(2, '0');
    // The variant is 1 to 8, within the range whose violation chordLineErrorsStopAtTheLine
    // reports.
    line += QByteArray::number(1 + rng.bounded(8));
    // The beat count is 0 to 9; a 0 can give a hold time of 0 when the extra time is 0 too.
    line += QByteArray::number(rng.bounded(10));
    line += 'R';
    // The extra time is a multiple of 10 from 0 to 9990, padded to four digits: a draw of 37 gives
    // "0370".
    line += QByteArray::number(rng.bounded(1000) * 10).rightJustified(4, '0');
    return line;
}

// A real mouse click through QTest, so the button's signals fire as for the user.
void click(QAbstractButton *b)
{
    QTest::mouseClick(b, Qt::LeftButton);
}

// Presses the k-th radio button 6 px from its left edge, at half its height.
void clickItem(RadioGroup *g, int k)
{
    QTest::mouseClick(g->button(k), Qt::LeftButton, {}, QPoint(6, g->button(k)->height() / 2));
}

// The spin edit's inner QLineEdit; tests type into it and send keys to it directly.
QLineEdit *editOf(FloatSpinEdit *e)
{
    return e->findChild<QLineEdit *>();
}

// Types text into the interval field as the user would, replacing what it held.
void typeInterval(TfmMain &w, const QString &text)
{
    // Every keystroke passes through the field, so each intermediate text is seen too. Typing "12"
    // first shows "1", which is taken as 1000 ms before "12" is held back, as the table rows show.
    QLineEdit *edit = editOf(w.seTempo);
    edit->setFocus();
    // Select-all then Delete empties the field first; the empty text leaves the interval as it was
    // ("empty-keeps-interval").
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// The main window in player mode with "01.ply" holding the given text.
struct Player {
    // 01.ply is written before the window appears, because entering player mode opens it at once.
    explicit Player(const QByteArray &sequence)
    {
        f.data.write(QStringLiteral("01.ply"), sequence);
        // w points into f, so it is valid only while this Player lives.
        w = &f.shown();
        // Entering player mode opens the file, so boxes from opening are already in the log before
        // a test looks.
        w->miPlayer->trigger();
    }
    // The Timeline holds references into f and *w, so it must not outlive this Player.
    Timeline<VirtualClock> timeline() { return Timeline<VirtualClock>(*f.clock, *w, f.dialogs, f.sound); }

    // Declared before w so the fixture exists before the pointer into it is taken.
    WindowFixture f;
    TfmMain *w = nullptr;
};

} // namespace

class TestPlayerWindow : public QObject {
    Q_OBJECT

private slots:
    // Some rows switch the default locale to Russian, which turns the decimal point into a comma
    // in the interval field; resetting it around every test keeps rows apart.
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void panelLayout_data();
    void panelLayout();
    void panelTextsHintsAndOrder();
    void timersAtCreation();

    void enteringPlayerModeOpensTheSequence();
    void enteringWithoutTheFileReportsIt();
    void storedSequencePathIsUsed();
    void sequencePathSurvivesModeSwitchesAndIdentifyOnlyRuns();
    void timingExample();
    void timingStaysInStepWhenEventsComeLate_data();
    void timingStaysInStepWhenEventsComeLate();
    void longSequenceKeepsItsSchedule();
    void endMessageComesWhileTheLastChordIsShown();
    void oneByOneShowsAChordPerPress();
    void pedalKeysPressStart_data();
    void pedalKeysPressStart();
    void switchingPlayModes();
    void stopAndPlayOn();
    void stopDuringCountInOrLeadInCancelsIt_data();
    void stopDuringCountInOrLeadInCancelsIt();
    void rewindStartsFromTheFirstChord();
    void pressWhilePlayingStartsANewCountIn();
    void soundIsStartedAtEachCountInEnd();
    void firstDelayZeroBringsTheFirstChordAtTheCountInEnd();
    void holdTimeZeroStaysOnTheChord();
    void leavingPlayerModeStopsNothing();

    void intervalFieldShowsTheHeaderInterval_data();
    void intervalFieldShowsTheHeaderInterval();
    void typedIntervalTakesEffectFromTheNextChord();
    void intervalFieldTyping_data();
    void intervalFieldTyping();
    void intervalFieldArrows();
    void intervalFieldKeepsItsRangeWhenEditingEnds_data();
    void intervalFieldKeepsItsRangeWhenEditingEnds();

    void headerErrors_data();
    void headerErrors();
    void playingAfterAFailedOpenReportsTheClosedFile();
    void capoFromTheHeader_data();
    void capoFromTheHeader();
    void chordLineErrorsStopAtTheLine_data();
    void chordLineErrorsStopAtTheLine();
    void chordTypesTheLibraryLacksPlayOn_data();
    void chordTypesTheLibraryLacksPlayOn();
    void fileDeletedWhilePlayingIsReportedAtTheEnd();

    void openDialog();
    void cancelledOpenDialogKeepsThePosition();

    void chordsWhoseTimePassedWhileABoxWasOpenAreSkipped();
    void lineEndsOfEveryKindPlay_data();
    void lineEndsOfEveryKindPlay();
    void anyFileNeitherCrashesNorHangs();

    void bundledSequencesPlayThrough_data();
    void bundledSequencesPlayThrough();
    void bundledShapesOneByOne();
};

// ------------------------------------------------------------------ panel

void TestPlayerWindow::panelLayout_data()
{
    // Geometries are in the parent's coordinates: pnPlayer's in the window, and every other
    // control's in pnPlayer.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("pnPlayer") << "pnPlayer" << QRect(8, 248, 665, 202);
    QTest::newRow("l0") << "l0" << QRect(8, 16, 249, 25);
    QTest::newRow("lInt") << "lInt" << QRect(168, 32, 92, 26);
    QTest::newRow("seTempo") << "seTempo" << QRect(182, 64, 65, 21);
    QTest::newRow("btPlay") << "btPlay" << QRect(272, 80, 75, 25);
    QTest::newRow("rgPlChoice") << "rgPlChoice" << QRect(368, 32, 129, 57);
    QTest::newRow("btStop") << "btStop" << QRect(312, 112, 75, 25);
    QTest::newRow("btRev") << "btRev" << QRect(232, 112, 75, 25);
    QTest::newRow("cbSound") << "cbSound" << QRect(32, 80, 121, 17);
}

void TestPlayerWindow::panelLayout()
{
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    Player p(kExample);
    // Maps each row's name to the widget, since the controls are reached through members rather
    // than object names.
    const QHash<QString, QWidget *> byName{
        {QStringLiteral("pnPlayer"), p.w->pnPlayer}, {QStringLiteral("l0"), p.w->l0},
        {QStringLiteral("lInt"), p.w->lInt},         {QStringLiteral("seTempo"), p.w->seTempo},
        {QStringLiteral("btPlay"), p.w->btPlay},     {QStringLiteral("rgPlChoice"), p.w->rgPlChoice},
        {QStringLiteral("btStop"), p.w->btStop},     {QStringLiteral("btRev"), p.w->btRev},
        {QStringLiteral("cbSound"), p.w->cbSound},
    };
    // value() gives null for a name not in the map; every row's name is listed.
    QWidget *widget = byName.value(control);
    QCOMPARE(widget->geometry(), geometry);
    // Each control other than the panel must sit directly in it, or its geometry would be in other
    // coordinates.
    if (widget != p.w->pnPlayer)
        QCOMPARE(widget->parentWidget(), p.w->pnPlayer);
}

void TestPlayerWindow::panelTextsHintsAndOrder()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    QVERIFY(w.pnPlayer->isVisible());
    QVERIFY(!w.pnlDef->isVisible());
    QVERIFY(w.miOpen->isVisible());
    // l0 holds its asterisk text while hidden in player mode.
    QVERIFY(!w.l0->isVisible());
    QCOMPARE(w.l0->text(), QStringLiteral("*****************"));
    QCOMPARE(w.lInt->text(), QStringLiteral("Интервал \nмежду аккордами"));
    QVERIFY(w.lInt->alignment() & Qt::AlignHCenter);
    QCOMPARE(w.btPlay->text(), QStringLiteral("Пуск!"));
    QCOMPARE(w.btPlay->toolTip(), QStringLiteral("Запустить последовательность"));
    QCOMPARE(w.seTempo->toolTip(), QStringLiteral("Время между аккордами"));
    QCOMPARE(w.btStop->text(), QStringLiteral("Стоп"));
    QCOMPARE(w.btRev->text(), QStringLiteral("Сначала"));
    QCOMPARE(w.cbSound->text(), QStringLiteral("Подключить звук"));
    QVERIFY(!w.cbSound->isChecked());
    QCOMPARE(w.rgPlChoice->title(), QStringLiteral("Играть аккорды"));
    QCOMPARE(w.rgPlChoice->count(), 2);
    QCOMPARE(w.rgPlChoice->button(0)->text(), QStringLiteral("Последовательно"));
    QCOMPARE(w.rgPlChoice->button(1)->text(), QStringLiteral("По одному"));
    QCOMPARE(w.rgPlChoice->itemIndex(), 0);

    // Keyboard order.
    const QList<QWidget *> order{w.seTempo, w.btPlay, w.rgPlChoice, w.btStop, w.btRev, w.cbSound};
    // Walks the focus chain from seTempo and expects each control of the list in turn.
    QWidget *at = w.seTempo;
    for (int i = 1; i < order.size(); ++i) {
        // Skip the inner parts (the spin box's edit, the radio buttons).
        QWidget *next = at->nextInFocusChain();
        // Widgets inside the current control or the previous one are stepped over, such as the
        // spin box's edit and the radio buttons of rgPlChoice. The walk stops at the expected
        // widget or at the first widget outside both.
        while (next != order[i] && (at->isAncestorOf(next) || order[i - 1]->isAncestorOf(next)))
            next = next->nextInFocusChain();
        QCOMPARE(next, order[i]);
        at = next;
    }
}

void TestPlayerWindow::timersAtCreation()
{
    // Uses window() rather than shown(), so the three timers are checked as construction leaves
    // them.
    WindowFixture f;
    TfmMain &w = f.window();
    QCOMPARE(w.tmDelayFirst->interval(), 0);
    // Of the three timers, only tmDelayFirst2 starts with a non-zero interval, and none of them is
    // enabled.
    QCOMPARE(w.tmDelayFirst2->interval(), 1000);
    QCOMPARE(w.tmDelay->interval(), 0);
    QVERIFY(!w.tmDelayFirst->enabled());
    QVERIFY(!w.tmDelayFirst2->enabled());
    QVERIFY(!w.tmDelay->enabled());
}

// ------------------------------------------------------------------ opening

void TestPlayerWindow::enteringPlayerModeOpensTheSequence()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    // Opening the example raises no box at all.
    QCOMPARE(p.f.dialogs.log, QStringList());
    QCOMPARE(w.FPlay, QStringLiteral("01.ply"));
    QCOMPARE(w.interval, 500);
    QCOMPARE(w.firstDelay, 1500);
    // The header's third line, 2, selects capo item 2, and the browser takes the same capo.
    QCOMPARE(w.rgCap->itemIndex(), 2);
    QCOMPARE(w.browser().cap(), 2);
    // 500 ms in the C locale is shown in seconds as "0.5".
    QCOMPARE(w.seTempo->text(), QStringLiteral("0.5"));
    QCOMPARE(w.plyFile->lineNumber(), 3); // the reader stands at the first chord line
    // rgChoice is back on item 0 in player mode.
    QCOMPARE(w.rgChoice->itemIndex(), 0);
}

void TestPlayerWindow::enteringWithoutTheFileReportsIt()
{
    WindowFixture f;
    TfmMain &w = f.shown();
    // No 01.ply was written, so entering player mode finds no file.
    w.miPlayer->trigger();
    QCOMPARE(f.dialogs.log, QStringList{kNotFound});
    // After the failed open the board stays empty and the reader stays closed.
    QVERIFY(w.marks().isEmpty());
    QVERIFY(!w.plyFile->isOpen());
}

void TestPlayerWindow::storedSequencePathIsUsed()
{
    WindowFixture f;
    f.data.write(QStringLiteral("01.ply"), kExample);
    f.data.write(QStringLiteral("other.ply"), "750\r\n100\r\n0\r\nCP0111R\r\n");
    // The settings file names other.ply, so player mode opens it in place of the default 01.ply.
    f.data.write(QStringLiteral("sp.ini"), "[Main]\r\nFPlay=other.ply\r\n");
    TfmMain &w = f.shown();
    w.miPlayer->trigger();
    QCOMPARE(w.FPlay, QStringLiteral("other.ply"));
    QCOMPARE(w.interval, 750);

    // A stored empty path is used as it is.
    WindowFixture g;
    g.data.write(QStringLiteral("01.ply"), kExample);
    g.data.write(QStringLiteral("sp.ini"), "[Main]\r\nFPlay=\r\n");
    TfmMain &v = g.shown();
    v.miPlayer->trigger();
    // An FPlay key with nothing after it gives an empty path, which then fails like a missing file
    // even though 01.ply exists.
    QCOMPARE(v.FPlay, QString());
    QCOMPARE(g.dialogs.log, QStringList{kNotFound});
}

namespace {

// The "FPlay" line of the settings file, or a note that there is none.
QString storedFPlay(const DataDir &data)
{
    // Reads the settings file raw, not through the window, so it checks what was written to disk.
    QFile ini(data.filePath(QStringLiteral("sp.ini")));
    if (!ini.open(QIODevice::ReadOnly))
        return QStringLiteral("(no sp.ini)");
    // Splitting on '\n' and trimming handles both CRLF and LF endings.
    for (const QByteArray &line : ini.readAll().split('\n')) {
        // The first FPlay line wins; the six characters skipped are "FPlay=".
        if (line.startsWith("FPlay="))
            return QString::fromUtf8(line.mid(6).trimmed());
    }
    // The two marker texts tell a missing settings file apart from a missing key.
    return QStringLiteral("(no FPlay)");
}

} // namespace

void TestPlayerWindow::sequencePathSurvivesModeSwitchesAndIdentifyOnlyRuns()
{
    WindowFixture f;
    f.data.write(QStringLiteral("01.ply"), kExample);
    f.data.write(QStringLiteral("other.ply"), "750\r\n100\r\n0\r\nCP0111R\r\n");
    // The absolute path the scripted open dialog will hand back.
    const QString other = f.data.filePath(QStringLiteral("other.ply"));

    // Run 1: a file chosen with "Открыть" stays through identify mode and back, and is saved.
    {
        // The window is built directly on the fixture, not through shown(), so three windows can
        // be made and destroyed in turn on the same data folder. The stored path is read only
        // after each scope has destroyed its window.
        TfmMain w(f.dialogs, *f.clock, f.sound);
        w.show();
        QCoreApplication::processEvents();
        w.miPlayer->trigger();
        QCOMPARE(w.FPlay, QStringLiteral("01.ply"));
        // openAnswers is queued, and the next open dialog takes this path as the user's choice.
        f.dialogs.openAnswers.push_back(other);
        w.miOpen->trigger();
        // Going to identify mode and back must keep the chosen file, not fall back to 01.ply.
        w.miDef->trigger();
        w.miPlayer->trigger();
        QCOMPARE(w.FPlay, other);
        QCOMPARE(w.interval, 750);
        w.miDef->trigger(); // the run ends in identify mode
        w.close();
    }
    QCOMPARE(storedFPlay(f.data), other);

    // Run 2: wholly in identify mode; the stored path is kept, not blanked.
    {
        TfmMain w(f.dialogs, *f.clock, f.sound);
        w.show();
        QCoreApplication::processEvents();
        // A new window starts in identify mode; this run never enters player mode.
        QVERIFY(w.miDef->isChecked());
        w.close();
    }
    QCOMPARE(storedFPlay(f.data), other);

    // Run 3: player mode opens the file chosen in run 1.
    {
        TfmMain w(f.dialogs, *f.clock, f.sound);
        w.show();
        QCoreApplication::processEvents();
        w.miPlayer->trigger();
        QCOMPARE(w.FPlay, other);
        QCOMPARE(w.interval, 750);
        w.close();
    }
    // Only "message:" entries are counted, so run 1's "open: " entry does not fail this check.
    QCOMPARE(f.dialogs.log.filter(QStringLiteral("message:")), QStringList());
}

// ------------------------------------------------------------------ timing

void TestPlayerWindow::timingExample()
{
    Player p(kExample);
    auto t = p.timeline();
    // The example traced: the press starts a count-in shown as captions 5 to 1, one per 1000 ms,
    // and the caption returns at 5000. The first chord follows the header's first delay of 1500,
    // at 6500. Its 1 beat at interval 500 holds it to 7000; 2 beats hold the next to 8000; 4 beats
    // hold the last to 10000, where the end message comes and the board empties.
    t.act([&] { click(p.w->btPlay); });
    t.run(20000);
    QCOMPARE(t.events, (QStringList{
                           u"0 caption 5"_s,
                           u"0 line 3 empty"_s,
                           u"1000 caption 4"_s,
                           u"2000 caption 3"_s,
                           u"3000 caption 2"_s,
                           u"4000 caption 1"_s,
                           u"5000 caption Пуск!"_s,
                           u"6500 line 4"_s,
                           u"7000 line 5"_s,
                           u"8000 line 6"_s,
                           u"10000 "_s + kEnd,
                           u"10000 line 3 empty"_s,
                       }));
    // Nothing is left running.
    QCOMPARE(p.f.clock->nextDue(), -1);
}

void TestPlayerWindow::timingStaysInStepWhenEventsComeLate_data()
{
    QTest::addColumn<int>("lag");
    QTest::addColumn<int>("cost");
    QTest::newRow("on-time") << 0 << 0;
    QTest::newRow("each-event-7-ms-late") << 7 << 0;
    QTest::newRow("each-handler-takes-40-ms") << 0 << 40;
    QTest::newRow("late-and-slow") << 12 << 30;
}

void TestPlayerWindow::timingStaysInStepWhenEventsComeLate()
{
    QFETCH(int, lag);
    QFETCH(int, cost);
    WindowFixture f;
    f.data.write(QStringLiteral("01.ply"), kExample);
    // The window gets this clock instead of the fixture's, so it is built by hand rather than
    // through Player.
    LateClock clock(lag, cost);
    TfmMain w(f.dialogs, clock, f.sound);
    w.show();
    QCoreApplication::processEvents();
    w.miPlayer->trigger();

    // The LateClock Timeline stamps deliveries before the handler cost, so the expected times hold
    // the lag only.
    Timeline<LateClock> t(clock, w, f.dialogs, f.sound);
    t.act([&] { click(w.btPlay); });
    t.run(20000);
    // Every event is exactly as late as one event is: lateness never adds up.
    const auto at = [lag](int ideal) { return QString::number(ideal + lag) + QLatin1Char(' '); };
    // For the "late-and-slow" row, caption 4 is delivered at 1012 and its handler sees 1042.
    // Caption 3 is still expected at 2012, not 2042, so each next time has to count from the due
    // time rather than from when the handler ran.
    QCOMPARE(t.events, (QStringList{
                           u"0 caption 5"_s,
                           u"0 line 3 empty"_s,
                           at(1000) + u"caption 4"_s,
                           at(2000) + u"caption 3"_s,
                           at(3000) + u"caption 2"_s,
                           at(4000) + u"caption 1"_s,
                           at(5000) + u"caption Пуск!"_s,
                           at(6500) + u"line 4"_s,
                           at(7000) + u"line 5"_s,
                           at(8000) + u"line 6"_s,
                           at(10000) + kEnd,
                           at(10000) + u"line 3 empty"_s,
                       }));
}

void TestPlayerWindow::longSequenceKeepsItsSchedule()
{
    // 300 chords of varied lengths, each event 9 ms late and each handler
    // 25 ms long: chord k still comes at its ideal time plus one lag.
    QByteArray text("250\r\n700\r\n0\r\n");
    QList<long long> ideal;
    // The first chord is due 5000 ms of count-in plus the 700 ms first delay after the press.
    long long due = 5000 + 700;
    const QByteArray notes("CDEFGAH");
    for (int k = 0; k < 300; ++k) {
        // The beats run through 1 to 4 and the extra time through 0, 10 and 20, so the hold times
        // vary and seldom repeat together.
        const int beats = 1 + k % 4;
        const int extra = (k % 3) * 10;
        text += notes[k % notes.size()];
        text += "P01";
        // The variant is 1 to 3, then the beats, 'R' and the padded extra time: chord 1 reads
        // "DP0122R0010".
        text += QByteArray::number(1 + k % 3) + QByteArray::number(beats) + "R" +
                QByteArray::number(extra).rightJustified(4, '0') + "\r\n";
        ideal.append(due);
        // Chord k is held beats × 250 + extra. Chord 0 lasts 250, so chord 1 is due at 5950; chord
        // 1 lasts 510, so chord 2 is due at 6460.
        due += 250LL * beats + extra;
    }
    WindowFixture f;
    f.data.write(QStringLiteral("01.ply"), text);
    // Lag 9 and cost 25 on every event; over 300 chords, summed cost alone would shift the last
    // one by 7500 ms.
    LateClock clock(9, 25);
    TfmMain w(f.dialogs, clock, f.sound);
    w.show();
    QCoreApplication::processEvents();
    w.miPlayer->trigger();
    Timeline<LateClock> t(clock, w, f.dialogs, f.sound);
    t.act([&] { click(w.btPlay); });
    // Runs 10000 ms past the ideal end, so even a schedule that had drifted would still deliver
    // everything.
    t.run(due + 10000);
    QStringList chords;
    for (const QString &e : t.events) {
        if (e.contains(QLatin1String(" line ")) && !e.endsWith(QLatin1String("empty")))
            chords.append(e);
    }
    QCOMPARE(chords.size(), 300);
    for (int k = 0; k < 300; ++k)
        QCOMPARE(chords[k], QStringLiteral("%1 line %2").arg(ideal[k] + 9).arg(k + 4));
    // The end message is due when the last chord's hold runs out, again one lag late.
    QVERIFY(t.events.contains(QString::number(due + 9) + QLatin1Char(' ') + kEnd));
}

void TestPlayerWindow::endMessageComesWhileTheLastChordIsShown()
{
    WindowFixture f;
    f.data.write(QStringLiteral("01.ply"), kExample);
    // The window gets the BoxWatch, so the hook can inspect it while the end box is open.
    BoxWatch boxes(f.dialogs);
    TfmMain w(boxes, *f.clock, f.sound);
    w.show();
    QCoreApplication::processEvents();
    w.miPlayer->trigger();
    bool checked = false;
    // The hook runs while the box is open, before the window returns from showing it.
    boxes.whileOpen = [&](const QString &text) {
        if (text != QStringLiteral("Последовательность закончена!"))
            return;
        checked = true;
        // The last chord is still on the board while the box shows, and the chord timer is already
        // off.
        QVERIFY(!w.marks().isEmpty());
        QVERIFY(!w.tmDelay->enabled());
        QCOMPARE(w.plyFile->lineNumber(), 6);
    };
    click(w.btPlay);
    // The fixture's clock delivers what falls due while it moves, as the checks below require.
    f.clock->advance(20000);
    QVERIFY(checked);
    QVERIFY(w.marks().isEmpty());
    // The reader stands at the first chord again: the next start plays it.
    QCOMPARE(w.plyFile->lineNumber(), 3);
    // A new Timeline takes its origin from this second press.
    Timeline<VirtualClock> t(*f.clock, w, f.dialogs, f.sound);
    t.act([&] { click(w.btPlay); });
    // 6500 is the 5000 ms count-in plus the 1500 ms first delay.
    t.run(6500);
    QCOMPARE(t.events.last(), QStringLiteral("6500 line 4"));
}

void TestPlayerWindow::oneByOneShowsAChordPerPress()
{
    Player p("tempo\r\nignored\r\n0\r\nCP0111R0500\r\nAP0212R\r\n");
    TfmMain &w = *p.w;
    // Line 1 is no number: sequential mode cannot read the file.
    QCOMPARE(p.f.dialogs.log, QStringList{kNotFound});
    p.f.dialogs.log.clear();
    // Switching to one-by-one raises no box even though the file failed to open.
    clickItem(w.rgPlChoice, 1);
    QCOMPARE(w.rgPlChoice->itemIndex(), 1);
    QCOMPARE(p.f.dialogs.log, QStringList());
    auto t = p.timeline();
    // Four presses, each followed by 10000 ms.
    for (int press = 0; press < 4; ++press) {
        t.act([&] { click(w.btPlay); });
        t.run(10000);
    }
    QCOMPARE(t.events, (QStringList{
                           u"2 line 4"_s,
                           u"10000 line 4 empty"_s,
                           u"10002 line 5"_s,
                           u"20000 line 5 empty"_s,
                           u"20002 "_s + kEnd,
                           u"20002 line 3 empty"_s,
                           u"30002 line 4"_s,
                       }));
    // The browser's chordN reads 1 after the fourth press, which shows the first chord line again.
    QCOMPARE(w.browser().chordN(), 1);
    QCOMPARE(w.tmDelay->interval(), 0);
    QVERIFY(w.tmDelay->enabled()); // enabled, and with interval 0 never firing
}

void TestPlayerWindow::pedalKeysPressStart_data()
{
    QTest::addColumn<int>("key");
    // The name of the widget to focus; the test maps some names to their inner widgets.
    QTest::addColumn<QString>("focus"); // the control that has the focus
    QTest::addColumn<bool>("identifyMode");
    QTest::addColumn<bool>("pressed");
    QTest::newRow("page-down") << int(Qt::Key_PageDown) << u"btStop"_s << false << true;
    QTest::newRow("right-arrow") << int(Qt::Key_Right) << u"btStop"_s << false << true;
    QTest::newRow("page-down-on-the-start-button") << int(Qt::Key_PageDown) << u"btPlay"_s << false << true;
    QTest::newRow("right-arrow-moves-the-cursor-in-the-interval-field")
        << int(Qt::Key_Right) << u"seTempo"_s << false << false;
    // pnlGriff rows focus the window itself.
    QTest::newRow("page-down-in-identify-mode") << int(Qt::Key_PageDown) << u"pnlGriff"_s << true << false;
    QTest::newRow("right-arrow-in-identify-mode-moves-between-search-modes")
        << int(Qt::Key_Right) << u"rgChoice"_s << true << false;
    QTest::newRow("left-arrow-is-no-pedal") << int(Qt::Key_Left) << u"btStop"_s << false << false;
}

void TestPlayerWindow::pedalKeysPressStart()
{
    QFETCH(int, key);
    QFETCH(QString, focus);
    QFETCH(bool, identifyMode);
    QFETCH(bool, pressed);
    Player p(kExample);
    TfmMain &w = *p.w;
    if (identifyMode)
        w.miDef->trigger();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Looked up by object name first; the checks below replace it for names reached through
    // members.
    QWidget *target = w.findChild<QWidget *>(focus);
    if (focus == u"seTempo")
        target = editOf(w.seTempo);
    if (focus == u"btPlay")
        target = w.btPlay;
    if (focus == u"btStop")
        target = w.btStop;
    if (focus == u"pnlGriff")
        target = &w;
    if (focus == u"rgChoice")
        target = w.rgChoice->button(0);
    QVERIFY(target != nullptr);
    target->setFocus();
    // The key goes to the focused widget, as the user's keyboard would send it.
    QTest::keyClick(target, static_cast<Qt::Key>(key));
    // A pedal key that counts as a press starts the count-in, whose first caption is "5".
    QCOMPARE(w.btPlay->text(), pressed ? u"5"_s : u"Пуск!"_s);
    // After 6500 ms the first chord shows only if the count-in really started.
    p.f.clock->advance(6500);
    QCOMPARE(w.plyFile->lineNumber(), pressed ? 4 : 3);
    if (identifyMode && key == Qt::Key_Right) {
        // Outside player mode the arrow still moves between the search modes.
        QCOMPARE(QApplication::focusWidget(), w.rgChoice->button(1));
    }
}

void TestPlayerWindow::switchingPlayModes()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    // Sound on; the switch to one-by-one must clear it.
    w.cbSound->assignChecked(true);
    // One-by-one hides the interval, its label and the sound box, and unchecks the sound box.
    clickItem(w.rgPlChoice, 1);
    QCOMPARE(w.btPlay->toolTip(), QStringLiteral("Показать следующий аккорд"));
    QVERIFY(!w.seTempo->isVisible());
    QVERIFY(!w.lInt->isVisible());
    QVERIFY(!w.cbSound->isVisible());
    QVERIFY(!w.cbSound->isChecked());
    QCOMPARE(w.plyFile->lineNumber(), 3);

    // The count-in's digits never show and no sound is started.
    auto t = p.timeline();
    t.act([&] { click(w.btPlay); });
    t.run(100);
    // Within 100 ms of a one-by-one press, no caption change is seen.
    QVERIFY(!t.events.join(QLatin1Char('\n')).contains(QLatin1String("caption")));
    QVERIFY(!p.f.sound.calls.contains(QStringLiteral("play")));

    // Back in sequential mode the controls return but the sound box stays unchecked.
    clickItem(w.rgPlChoice, 0);
    QCOMPARE(w.btPlay->toolTip(), QStringLiteral("Запустить последовательность"));
    QVERIFY(w.seTempo->isVisible());
    QVERIFY(w.lInt->isVisible());
    QVERIFY(w.cbSound->isVisible());
    QVERIFY(!w.cbSound->isChecked());
    QCOMPARE(w.plyFile->lineNumber(), 3);
}

void TestPlayerWindow::stopAndPlayOn()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    auto t = p.timeline();
    t.act([&] { click(w.btPlay); });
    t.run(7200); // the second chord is shown
    t.act([&] { click(w.btStop); });
    t.run(5000);
    t.act([&] { click(w.btPlay); });
    t.run(20000);
    QCOMPARE(t.events.mid(9), (QStringList{
                                  u"7200 sound pause"_s,
                                  u"12200 caption 5"_s,
                                  u"12200 line 5 empty"_s,
                                  u"13200 caption 4"_s,
                                  u"14200 caption 3"_s,
                                  u"15200 caption 2"_s,
                                  u"16200 caption 1"_s,
                                  u"17200 caption Пуск!"_s,
                                  u"18700 line 6"_s,
                                  u"20700 "_s + kEnd,
                                  u"20700 line 3 empty"_s,
                              }));
    QCOMPARE(t.events.at(8), QStringLiteral("7000 line 5"));
}

void TestPlayerWindow::stopDuringCountInOrLeadInCancelsIt_data()
{
    // The press of "Стоп" comes this many ms after the start press.
    QTest::addColumn<int>("stopAt"); // ms after the press
    QTest::addColumn<QStringList>("before"); // what came before the press of "Стоп"
    // 2500 falls inside the count-in, between captions 3 and 2.
    QTest::newRow("count-in") << 2500 << QStringList{u"0 caption 5"_s, u"0 line 3 empty"_s, u"1000 caption 4"_s,
                                                      u"2000 caption 3"_s};
    // 5800 falls inside the lead-in, after the count-in ended at 5000 and before the first chord
    // at 6500.
    QTest::newRow("lead-in") << 5800 << QStringList{u"0 caption 5"_s, u"0 line 3 empty"_s, u"1000 caption 4"_s,
                                                     u"2000 caption 3"_s, u"3000 caption 2"_s, u"4000 caption 1"_s,
                                                     u"5000 caption Пуск!"_s};
}

void TestPlayerWindow::stopDuringCountInOrLeadInCancelsIt()
{
    QFETCH(int, stopAt);
    QFETCH(QStringList, before);
    Player p(kExample);
    TfmMain &w = *p.w;
    // Sound on, so the count-in's end logs a play.
    w.cbSound->assignChecked(true);
    // Cleared before the Timeline is made, so its snapshot starts from an empty call list.
    p.f.sound.calls.clear();
    auto t = p.timeline();
    t.act([&] { click(w.btPlay); });
    t.run(stopAt);
    t.act([&] { click(w.btStop); });
    t.run(30000);
    // Nothing comes after "Стоп": no Play, no chord; the button reads "Пуск!".
    QStringList expected = before;
    // Stopped in the count-in, the sound is paused and the caption goes back to "Пуск!".
    if (stopAt < 5000)
        expected << QString::number(stopAt) + u" sound pause"_s << QString::number(stopAt) + u" caption Пуск!"_s;
    else
        expected.insert(expected.size() - 1, u"5000 sound play"_s), expected << QString::number(stopAt) + u" sound pause"_s;
    QCOMPARE(t.events, expected);
    QCOMPARE(w.btPlay->text(), QStringLiteral("Пуск!"));
    // Nothing is left armed, so no chord appears later.
    QCOMPARE(p.f.clock->nextDue(), -1);
    QCOMPARE(w.plyFile->lineNumber(), 3);

    // The next "Пуск!" plays the first chord after a whole count-in.
    t.act([&] { click(w.btPlay); });
    t.run(6500);
    // The next press falls at stopAt + 30000, and its first chord comes 6500 ms after that.
    QCOMPARE(t.events.last(), QString::number(stopAt + 30000 + 6500) + u" line 4"_s);
}

void TestPlayerWindow::rewindStartsFromTheFirstChord()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    // Typing "1" sets the interval to 1000 ms.
    typeInterval(w, QStringLiteral("1"));
    QCOMPARE(w.interval, 1000);
    auto t = p.timeline();
    t.act([&] { click(w.btPlay); });
    t.run(7600); // chords 1 and 2 shown, with the typed interval
    QCOMPARE(w.plyFile->lineNumber(), 5);
    // Rewind logs a sound rewind and empties the board at once.
    t.act([&] { click(w.btRev); });
    // The header's interval is back, the reader stands at the first chord.
    QCOMPARE(w.interval, 500);
    QCOMPARE(w.seTempo->text(), QStringLiteral("0.5"));
    QCOMPARE(w.plyFile->lineNumber(), 3);
    // The chord timer is off after rewind, so no further chord comes without a press.
    QVERIFY(!w.tmDelay->enabled());
    // The press falls 1000 ms later, at 8600; its first chord comes at 8600 + 6500 = 15100.
    t.run(1000);
    t.act([&] { click(w.btPlay); });
    t.run(6500);
    // The slice starts at the rewind entry, so the earlier run with the typed interval is left
    // out.
    QCOMPARE(t.events.mid(t.events.indexOf(QStringLiteral("7600 sound rewind"))),
             (QStringList{
                 u"7600 sound rewind"_s,
                 u"7600 line 3 empty"_s,
                 u"8600 caption 5"_s,
                 u"9600 caption 4"_s,
                 u"10600 caption 3"_s,
                 u"11600 caption 2"_s,
                 u"12600 caption 1"_s,
                 u"13600 caption Пуск!"_s,
                 u"15100 line 4"_s,
             }));
}

void TestPlayerWindow::pressWhilePlayingStartsANewCountIn()
{
    // Chords keep coming during the new count-in; at its end the lead-in
    // reads one more line.
    Player p("500\r\n1500\r\n0\r\nCP0111R\r\nDP0111R\r\nEP0111R\r\nFP0111R\r\nGP0111R\r\nAP0111R\r\n"
             "HP0111R\r\nCP0111R\r\nDP0111R\r\nEP0111R\r\nFP0111R\r\nGP0111R\r\nAP0111R\r\nHP0111R\r\n"
             "CP0111R\r\nDP0111R\r\nEP0111R\r\nFP0111R\r\n");
    // 21 one-beat chords of 500 ms, so chords keep coming right through the second count-in.
    TfmMain &w = *p.w;
    auto t = p.timeline();
    t.act([&] { click(w.btPlay); });
    t.run(6700);
    t.act([&] { click(w.btPlay); });
    t.run(6700);
    // indexOf returns −1 if the entry is absent; the check after it requires a real position.
    const int from = static_cast<int>(t.events.indexOf(QStringLiteral("6700 caption 5")));
    QVERIFY(from > 0);
    QCOMPARE(t.events.mid(from), (QStringList{
                                     u"6700 caption 5"_s,
                                     u"6700 line 4 empty"_s,
                                     u"7000 line 5"_s,
                                     u"7500 line 6"_s,
                                     u"7700 caption 4"_s,
                                     u"8000 line 7"_s,
                                     u"8500 line 8"_s,
                                     u"8700 caption 3"_s,
                                     u"9000 line 9"_s,
                                     u"9500 line 10"_s,
                                     u"9700 caption 2"_s,
                                     u"10000 line 11"_s,
                                     u"10500 line 12"_s,
                                     u"10700 caption 1"_s,
                                     u"11000 line 13"_s,
                                     u"11500 line 14"_s,
                                     u"11700 caption Пуск!"_s,
                                     u"12000 line 15"_s,
                                     u"12500 line 16"_s,
                                     u"13000 line 17"_s,
                                     u"13200 line 18"_s,
                                 }));
    // The lead-in's chord came with the same hold time, which changes
    // nothing on the running chord timer: it keeps its phase.
    QCOMPARE(p.f.clock->nextDue(), 13500);
}

void TestPlayerWindow::soundIsStartedAtEachCountInEnd()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    // Sound on, so each count-in end logs a play.
    w.cbSound->assignChecked(true);
    auto t = p.timeline();
    t.act([&] { click(w.btPlay); });
    t.run(6600);
    t.act([&] { click(w.btPlay); });
    t.run(6600);
    QStringList sound;
    for (const QString &e : t.events) {
        if (e.contains(QLatin1String("sound")))
            sound.append(e);
    }
    // Plays come at 5000 and at 6600 + 5000 = 11600.
    QCOMPARE(sound, (QStringList{u"5000 sound play"_s, u"11600 sound play"_s}));
}

void TestPlayerWindow::firstDelayZeroBringsTheFirstChordAtTheCountInEnd()
{
    // A first delay of 0: the chords start with the music.
    Player p("500\r\n0\r\n0\r\nCP0111R\r\nDP0112R\r\n");
    auto t = p.timeline();
    t.act([&] { click(p.w->btPlay); });
    t.run(60000);
    QCOMPARE(t.events.mid(5), (QStringList{
                                  u"5000 caption Пуск!"_s,
                                  u"5000 line 4"_s,
                                  u"5500 line 5"_s,
                                  u"6500 "_s + kEnd,
                                  u"6500 line 3 empty"_s,
                              }));
    QCOMPARE(p.f.clock->nextDue(), -1);
}

void TestPlayerWindow::holdTimeZeroStaysOnTheChord()
{
    // "CP0110R0000" has 0 beats and 0 extra time, so its hold time is 0.
    Player p("500\r\n100\r\n0\r\nCP0110R0000\r\nDP0111R\r\n");
    auto t = p.timeline();
    t.act([&] { click(p.w->btPlay); });
    t.run(60000);
    // The chord shows at 5000 + 100 and no later event follows.
    QCOMPARE(t.events.last(), QStringLiteral("5100 line 4"));
    QCOMPARE(p.f.clock->nextDue(), -1);
    // The chord timer stays enabled with nothing pending, the same state that holdTimeZero and
    // one-by-one mode leave.
    QVERIFY(p.w->tmDelay->enabled());
}

void TestPlayerWindow::leavingPlayerModeStopsNothing()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    auto t = p.timeline();
    t.act([&] { click(w.btPlay); });
    t.run(6600);
    // Switching to identify mode at 6600, after the first chord.
    t.act([&] { w.miDef->trigger(); });
    t.run(5000);
    // Chords at 7000 and 8000 and the end at 10000 still come after the switch.
    QVERIFY(t.events.contains(QStringLiteral("7000 line 5")));
    QVERIFY(t.events.contains(QStringLiteral("8000 line 6")));
    QVERIFY(t.events.contains(QStringLiteral("10000 ") + kEnd));
}

// ------------------------------------------------------------------ interval field

void TestPlayerWindow::intervalFieldShowsTheHeaderInterval_data()
{
    QTest::addColumn<QByteArray>("interval");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ms");
    // Each row gives the header's first line, the locale, the field text expected and the interval
    // in ms.
    QTest::newRow("1500") << QByteArray("1500") << "C" << "1.5" << 1500;
    QTest::newRow("2000") << QByteArray("2000") << "C" << "2" << 2000;
    QTest::newRow("comma-locale") << QByteArray("1500") << "ru_RU" << "1,5" << 1500;
    // 1005 ms shows with three decimals, as "1.005".
    QTest::newRow("read-back-whole") << QByteArray("1005") << "C" << "1.005" << 1005;
    // The header may set more than a typed value would keep; 25000 shows as "25".
    QTest::newRow("beyond-the-field-maximum") << QByteArray("25000") << "C" << "25" << 25000;
}

void TestPlayerWindow::intervalFieldShowsTheHeaderInterval()
{
    QFETCH(QByteArray, interval);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(int, ms);
    // Set before the Player, because the field's text is formatted when the file opens.
    QLocale::setDefault(QLocale(locale));
    Player p(interval + "\r\n1000\r\n0\r\nCP0111R\r\n");
    QCOMPARE(p.w->seTempo->text(), text);
    QCOMPARE(p.w->interval, ms);
}

void TestPlayerWindow::typedIntervalTakesEffectFromTheNextChord()
{
    // In this locale the field shows a comma.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    Player p("500\r\n1500\r\n0\r\nCP0112R\r\nDP0112R\r\nEP0112R\r\n");
    TfmMain &w = *p.w;
    QCOMPARE(w.seTempo->text(), QStringLiteral("0,5"));
    auto t = p.timeline();
    t.act([&] { click(w.btPlay); });
    // Chord 1 comes at 6500 and, with 2 beats at 500, is held to 7500.
    t.run(6600); // chord 1 at 6500, held 1000
    // The typed 0.75 at 6600 does not touch chord 1's hold, which was fixed when the chord was
    // shown.
    t.act([&] { typeInterval(w, QStringLiteral("0,75")); });
    QCOMPARE(w.interval, 750);
    t.run(10000);
    QCOMPARE(t.events.mid(6), (QStringList{
                                  u"6500 line 4"_s,
                                  u"7500 line 5"_s,
                                  u"9000 line 6"_s,
                                  u"10500 "_s + kEnd,
                                  u"10500 line 3 empty"_s,
                              }));
}

void TestPlayerWindow::intervalFieldTyping_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("interval");
    QTest::newRow("comma") << "ru_RU" << "0,75" << "0,75" << 750;
    QTest::newRow("point") << "C" << "1.25" << "1.25" << 1250;
    // Only five characters are kept: "1.23456" stops at "1.234".
    QTest::newRow("at-most-5-characters") << "C" << "1.23456" << "1.234" << 1234;
    // The letter is refused, so "2" stays and gives 2000 ms.
    QTest::newRow("letters-refused") << "C" << "2x" << "2" << 2000;
    // "15" is above 10: it waits for the end of editing; the "1" before it was taken.
    QTest::newRow("point-in-comma-locale-refused") << "ru_RU" << "1.5" << "15" << 1000;
    QTest::newRow("minus-refused") << "C" << "-1" << "1" << 1000;
    // The second point is refused and its digits join the first number.
    QTest::newRow("second-separator-refused") << "C" << "1.2.3" << "1.23" << 1230;
    // A lone separator is no number and leaves the interval at the header's 500.
    QTest::newRow("lone-separator-keeps-interval") << "C" << "." << "." << 500;
    QTest::newRow("empty-keeps-interval") << "C" << "" << "" << 500;
    // A typed value above 10 is not taken while it is typed (the "1" before it was).
    QTest::newRow("beyond-the-field-maximum-waits") << "C" << "12" << "12" << 1000;
    QTest::newRow("five-digits-wait") << "C" << "12345" << "12345" << 1000;
}

void TestPlayerWindow::intervalFieldTyping()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, interval);
    QLocale::setDefault(QLocale(locale));
    // The header interval of 500 is the value the refusing rows expect to keep.
    Player p("500\r\n1500\r\n0\r\nCP0111R\r\n");
    typeInterval(*p.w, typed);
    QCOMPARE(p.w->seTempo->text(), shown);
    QCOMPARE(p.w->interval, interval);
    // Typing never raises a box, even for refused characters.
    QCOMPARE(p.f.dialogs.log, QStringList());
}

void TestPlayerWindow::intervalFieldKeepsItsRangeWhenEditingEnds_data()
{
    QTest::addColumn<QByteArray>("header"); // header line 1
    QTest::addColumn<QString>("typed");     // empty: nothing typed, the focus only passes
    QTest::addColumn<bool>("enter");        // Enter ends editing; else the focus leaves
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("interval");
    // Ending the edit with Enter clamps 12 to the maximum, "10.000", 10000 ms.
    QTest::newRow("12-enter") << QByteArray("500") << "12" << true << "10.000" << 10000;
    QTest::newRow("12345-enter") << QByteArray("500") << "12345" << true << "10.000" << 10000;
    // Focus leaving clamps the same way as Enter.
    QTest::newRow("99-focus-leaves") << QByteArray("500") << "99" << false << "10.000" << 10000;
    QTest::newRow("10-stays") << QByteArray("500") << "10" << true << "10" << 10000;
    // In range, the typed text stays as typed.
    QTest::newRow("9.5-stays") << QByteArray("500") << "9.5" << true << "9.5" << 9500;
    // With nothing typed and only the focus passing, the header's 25000 stays above the range.
    QTest::newRow("header-value-above-10-untouched") << QByteArray("25000") << QString() << false << "25" << 25000;
}

void TestPlayerWindow::intervalFieldKeepsItsRangeWhenEditingEnds()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(QString, shown);
    QFETCH(int, interval);
    Player p(header + "\r\n1500\r\n0\r\nCP0111R\r\nDP0111R\r\n");
    TfmMain &w = *p.w;
    // Keys and focus go to the inner edit, the widget that really takes typing.
    QLineEdit *edit = editOf(w.seTempo);
    // An empty typed value means only focusing the field, with no typing.
    if (!typed.isEmpty())
        typeInterval(w, typed);
    else
        edit->setFocus();
    if (enter) {
        QTest::keyClick(edit, Qt::Key_Return);
    } else {
        // The focus leaves the field (sent as such: an offscreen window need not be active).
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        // The focus-out goes to the spin edit itself, not to its inner edit.
        QApplication::sendEvent(w.seTempo, &out);
    }
    QCOMPARE(w.seTempo->text(), shown);
    QCOMPARE(w.interval, interval);
    // The next chord is held for the field's value.
    auto t = p.timeline();
    t.act([&] { click(w.btPlay); });
    t.run(6500 + interval);
    // On failure, the whole event list is printed.
    QVERIFY2(t.events.last().endsWith(u"line 5"_s), qPrintable(t.events.join(u'\n')));
    QCOMPARE(t.events.last(), QString::number(6500 + interval) + u" line 5"_s);
}

void TestPlayerWindow::intervalFieldArrows()
{
    // Header interval 1500 ms.
    Player p("1500\r\n1500\r\n0\r\nCP0111R\r\n");
    TfmMain &w = *p.w;
    // One step is 10 ms, and after a step the field shows three decimals: 1500 becomes 1510,
    // "1.510".
    w.seTempo->stepBy(1);
    QCOMPARE(w.seTempo->text(), QStringLiteral("1.510"));
    QCOMPARE(w.interval, 1510);
    // Three steps down from 1510 give 1480.
    w.seTempo->stepBy(-3);
    QCOMPARE(w.seTempo->text(), QStringLiteral("1.480"));
    QCOMPARE(w.interval, 1480);
    w.seTempo->assignText(QStringLiteral("9.995"));
    // 9.995 + 0.010 is clamped to the top, "10.000".
    w.seTempo->stepBy(1);
    QCOMPARE(w.seTempo->text(), QStringLiteral("10.000"));
    QCOMPARE(w.interval, 10000);
    w.seTempo->assignText(QStringLiteral("0.004"));
    // 0.004 − 0.010 is clamped to the bottom, "0.000", interval 0.
    w.seTempo->stepBy(-1);
    QCOMPARE(w.seTempo->text(), QStringLiteral("0.000"));
    QCOMPARE(w.interval, 0);
}

// ------------------------------------------------------------------ bad files

void TestPlayerWindow::headerErrors_data()
{
    // 01.ply's header is all zeros, so each expected value is either what the bad file's lines
    // before the failing one gave, or 0.
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("interval");   // after the error
    QTest::addColumn<int>("firstDelay"); // after the error

    QTest::newRow("trailing-blank") << QByteArray("500 \r\n1500\r\n2\r\nCP0111R\r\n") << 0 << 0 << 0;
    // The interval line read fine, so 600 is kept although the first delay fails.
    QTest::newRow("first-delay-bad-interval-kept") << QByteArray("600\r\nsoon\r\n2\r\nCP0111R\r\n") << 0 << 600 << 0;
    QTest::newRow("negative-interval") << QByteArray("-500\r\n1500\r\n2\r\nCP0111R\r\n") << 0 << 0 << 0;
    QTest::newRow("negative-first-delay") << QByteArray("500\r\n-1\r\n2\r\nCP0111R\r\n") << 0 << 500 << 0;
    // Only capo fails, so both interval 500 and first delay 1500 are kept.
    QTest::newRow("negative-capo") << QByteArray("500\r\n1500\r\n-1\r\nCP0111R\r\n") << 0 << 500 << 1500;
    QTest::newRow("empty-file") << QByteArray() << 0 << 0 << 0;
    // The length is given as 8, so the bytes after the embedded NULs are written too.
    QTest::newRow("binary") << QByteArray("\x01\x02\x03\xff\r\n\0\0", 8) << 0 << 0 << 0;
}

void TestPlayerWindow::headerErrors()
{
    QFETCH(QByteArray, sequence);
    QFETCH(int, mode);
    QFETCH(int, interval);
    QFETCH(int, firstDelay);
    WindowFixture f;
    // All-zero 01.ply, so interval 0 is the known baseline before the bad open.
    f.data.write(QStringLiteral("01.ply"), "0\r\n0\r\n0\r\nCP0111R\r\n");
    f.data.write(QStringLiteral("bad.ply"), sequence);
    TfmMain &w = f.shown();
    w.miPlayer->trigger();
    // The mode is set before the bad file is opened.
    w.rgPlChoice->assignIndex(mode);
    // The baseline from the all-zero 01.ply.
    QCOMPARE(w.interval, 0);
    // Cleared so the log holds only the open dialog's entry and what the bad file causes.
    f.dialogs.log.clear();
    f.dialogs.openAnswers.push_back(f.data.filePath(QStringLiteral("bad.ply")));
    w.miOpen->trigger();
    // mid(1) skips the "open: " entry the dialog logged.
    QCOMPARE(f.dialogs.log.mid(1), QStringList{kNotFound});
    QCOMPARE(w.interval, interval);
    QCOMPARE(w.firstDelay, firstDelay);
    // A failed header leaves no chord on the board.
    QVERIFY(w.marks().isEmpty());
    // One-by-one mode hides its controls even when line 3 then fails.
    QCOMPARE(w.seTempo->isVisible(), mode == 0);
}

void TestPlayerWindow::playingAfterAFailedOpenReportsTheClosedFile()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    const QString missing = p.f.data.filePath(QStringLiteral("missing.ply"));
    p.f.dialogs.openAnswers.push_back(missing);
    w.miOpen->trigger();
    // The failed open leaves the reader closed, though the first delay of the file before it is
    // still in use.
    QCOMPARE(p.f.dialogs.log.mid(1), QStringList{kNotFound});
    QVERIFY(!w.plyFile->isOpen());
    p.f.dialogs.log.clear();
    auto t = p.timeline();
    t.act([&] { click(w.btPlay); });
    t.run(60000);
    // Count-in and lead-in as usual (first delay of the file before), then
    // the end test finds no open file.
    QCOMPARE(t.events.mid(5), (QStringList{u"5000 caption Пуск!"_s,
                                           u"6500 error: File not open: "_s + missing + u"."_s}));
    QVERIFY(w.marks().isEmpty());
    // After the error nothing is left armed.
    QCOMPARE(p.f.clock->nextDue(), -1);
}

void TestPlayerWindow::capoFromTheHeader_data()
{
    QTest::addColumn<QByteArray>("capo");
    QTest::addColumn<int>("index");
    QTest::newRow("none") << QByteArray("0") << 0;
    QTest::newRow("fret-3") << QByteArray("3") << 3;
    // A leading blank still reads as 5.
    QTest::newRow("leading-blank") << QByteArray(" 5") << 5;
    // Any capo above 7 is held at 7.
    QTest::newRow("above-7-is-7") << QByteArray("12") << 7;
}

void TestPlayerWindow::capoFromTheHeader()
{
    QFETCH(QByteArray, capo);
    QFETCH(int, index);
    Player p("500\r\n1500\r\n" + capo + "\r\nCP0111R\r\n");
    // A capo in range or above it raises no box.
    QCOMPARE(p.f.dialogs.log, QStringList());
    QCOMPARE(p.w->rgCap->itemIndex(), index);
    QCOMPARE(p.w->browser().cap(), index);
}

void TestPlayerWindow::chordLineErrorsStopAtTheLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("shift1"); // after the error
    QTest::addColumn<int>("shift2");

    QTest::newRow("blank-line") << QByteArray("") << "Строка 5 последовательности пуста." << 2 << 0;
    QTest::newRow("variant-0") << QByteArray("E#0101R") << "Строка 5 последовательности: номер варианта 0 вне "
                                                          "пределов от 1 до 8."
                               << 4 << 1;
    QTest::newRow("variant-9") << QByteArray("E#0191R") << "Строка 5 последовательности: номер варианта 9 вне "
                                                          "пределов от 1 до 8."
                               << 4 << 1;
    QTest::newRow("blanks-only") << QByteArray("    ") << "Строка 5 последовательности пуста." << 2 << 0;
    QTest::newRow("negative-extra-time") << QByteArray("E+0111R-500")
                                         << "Строка 5 последовательности: отрицательное добавочное время -500."
                                         << 4 << 2;
    QTest::newRow("not-an-integer") << QByteArray("E-0x11R") << "'0x' is not a valid integer value." << 4 << -2;
    // Raw bytes that are not valid text; their error is compared as the window reports it.
    QTest::newRow("garbage") << QByteArray("\xff\xfe") << "'ю0' is not a valid integer value." << 2 << 0;
}

void TestPlayerWindow::chordLineErrorsStopAtTheLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, error);
    QFETCH(int, shift1);
    QFETCH(int, shift2);
    Player p("500\r\n1000\r\n0\r\nDP0111R\r\n" + line + "\r\nGP0111R\r\n");
    TfmMain &w = *p.w;
    auto t = p.timeline();
    t.act([&] { click(w.btPlay); });
    t.run(30000);
    QCOMPARE(t.events.mid(6), (QStringList{
                                  u"6000 line 4"_s,
                                  u"6500 error: "_s + error,
                                  u"6500 line 5"_s,
                              }));
    // Nothing is left armed after the error.
    QCOMPARE(p.f.clock->nextDue(), -1); // playback stopped at the bad line
    QVERIFY(!w.tmDelay->enabled());
    QCOMPARE(w.browser().shift1(), shift1);
    QCOMPARE(w.browser().shift2(), shift2);
    // The chord before the bad line stays on the board.
    QVERIFY(!w.marks().isEmpty()); // the board keeps the chord before

    // The next start goes on with the line after the bad one.
    t.act([&] { click(w.btPlay); });
    t.run(6000);
    QCOMPARE(t.events.last(), QStringLiteral("36000 line 6"));
}

void TestPlayerWindow::chordTypesTheLibraryLacksPlayOn_data()
{
    QTest::addColumn<QByteArray>("line");
    // Each row is a chord type the library lacks.
    QTest::newRow("beyond-the-library") << QByteArray("CP4711R");
    QTest::newRow("type-99") << QByteArray("CP9911R");
    QTest::newRow("type-00") << QByteArray("Eb0011R");
    QTest::newRow("negative-type") << QByteArray("E#-111R");
    QTest::newRow("type-minus-9") << QByteArray("E#-911R");
}

void TestPlayerWindow::chordTypesTheLibraryLacksPlayOn()
{
    QFETCH(QByteArray, line);
    Player p("500\r\n1000\r\n0\r\nCP0111R\r\n" + line + "\r\nDP0111R\r\n");
    auto t = p.timeline();
    t.act([&] { click(p.w->btPlay); });
    t.run(30000);
    // The missing type shows a message and an empty board, but its 1 beat still runs out at 7000,
    // and the play ends at 7500.
    QCOMPARE(t.events.mid(6), (QStringList{
                                  u"6000 line 4"_s,
                                  u"6500 message: Такого аккорда пока нет!"_s,
                                  u"6500 line 5 empty"_s, // a chord the library lacks leaves the board empty
                                  u"7000 line 6"_s,
                                  u"7500 "_s + kEnd,
                                  u"7500 line 3 empty"_s,
                              }));
}

void TestPlayerWindow::fileDeletedWhilePlayingIsReportedAtTheEnd()
{
    Player p(kExample);
    auto t = p.timeline();
    t.act([&] { click(p.w->btPlay); });
    t.run(8000);
    // The file is removed while the last chord is held.
    p.f.data.remove(QStringLiteral("01.ply"));
    t.run(20000);
    // The reader could not reopen the file and is closed ("line -1").
    QCOMPARE(t.events.mid(t.events.size() - 3),
             (QStringList{u"10000 "_s + kEnd, u"10000 error: Cannot open file 01.ply."_s, u"10000 line -1"_s}));
    QCOMPARE(p.f.clock->nextDue(), -1);
}

void TestPlayerWindow::chordsWhoseTimePassedWhileABoxWasOpenAreSkipped()
{
    // A chord type the library lacks is reported while the chord is being
    // drawn, and the music goes on while the box is open. When it is closed,
    // the chord due now is shown for the rest of its time, the chords whose
    // time passed meanwhile are skipped, and the rest come at their own times.
    WindowFixture f;
    f.data.write(QStringLiteral("01.ply"),
                 "500\r\n1000\r\n0\r\nCP0111R\r\nCP4711R\r\nDP0111R\r\nEP0111R\r\nFP0111R\r\nGP0111R\r\n");
    // The window gets the BoxWatch, so the hook can move the clock while the box is open.
    BoxWatch boxes(f.dialogs);
    TfmMain w(boxes, *f.clock, f.sound);
    w.show();
    QCoreApplication::processEvents();
    w.miPlayer->trigger();
    // The box opens at 6500 and the hook moves the clock 1200 ms, to 7700, before the box returns.
    boxes.whileOpen = [&](const QString &text) {
        if (text == QStringLiteral("Такого аккорда пока нет!"))
            f.clock->advance(1200);
    };
    Timeline<VirtualClock> t(*f.clock, w, f.dialogs, f.sound);
    t.act([&] { click(w.btPlay); });
    t.run(20000);
    QCOMPARE(t.events.mid(6), (QStringList{
                                  u"6000 line 4"_s,
                                  u"7700 message: Такого аккорда пока нет!"_s,
                                  u"7700 line 7"_s, // lines 5 and 6 had their time while the box was open
                                  u"8000 line 8"_s,
                                  u"8500 line 9"_s,
                                  u"9000 "_s + kEnd,
                                  u"9000 line 3 empty"_s,
                              }));
}

void TestPlayerWindow::lineEndsOfEveryKindPlay_data()
{
    // The same example with different line endings.
    QTest::addColumn<QByteArray>("sequence");
    QTest::newRow("cr-lf") << QByteArray("500\r\n1500\r\n2\r\nDP0111R\r\nGP0112R\r\nAP0114R\r\n");
    QTest::newRow("lf-only") << QByteArray("500\n1500\n2\nDP0111R\nGP0112R\nAP0114R\n");
    QTest::newRow("cr-only") << QByteArray("500\r1500\r2\rDP0111R\rGP0112R\rAP0114R\r");
    // The last line has no ending at all.
    QTest::newRow("mixed-cr-lf-and-lf") << QByteArray("500\r\n1500\n2\r\nDP0111R\nGP0112R\r\nAP0114R");
}

void TestPlayerWindow::lineEndsOfEveryKindPlay()
{
    QFETCH(QByteArray, sequence);
    Player p(sequence);
    // Each ending reads the same header: 500, 1500, capo 2.
    QCOMPARE(p.f.dialogs.log, QStringList());
    QCOMPARE(p.w->interval, 500);
    QCOMPARE(p.w->firstDelay, 1500);
    QCOMPARE(p.w->browser().cap(), 2);
    auto t = p.timeline();
    t.act([&] { click(p.w->btPlay); });
    t.run(20000);
    // mid(7) skips the count-in's seven entries; the chords come as in timingExample.
    QCOMPARE(t.events.mid(7), (QStringList{
                                  u"6500 line 4"_s,
                                  u"7000 line 5"_s,
                                  u"8000 line 6"_s,
                                  u"10000 "_s + kEnd,
                                  u"10000 line 3 empty"_s,
                              }));
}

void TestPlayerWindow::anyFileNeitherCrashesNorHangs()
{
    // Random files, mostly of the format's own pieces, opened and played in
    // both modes one after another in one window, with whatever the earlier
    // ones left running. Every event is handled within a bounded number of
    // steps and every box is one the player shows.
    QRandomGenerator rng(4711);
    // Header values drawn from ordinary, blank, negative, huge and non-numeric ones, each followed
    // by CRLF.
    const QList<QByteArray> headerValues{"500", "0", "1", "-1", "250", " 2", "7", "12", "abc", "", "99999999999",
                                         "2147483647", "1500 ", "\n"};
    // The random bytes are drawn from this set.
    static const char chars[] = "CDEFGABHP#+-b R0123456789 \n\x1a\x00\xff";
    // sizeof − 1 drops only the closing terminator, so the NUL inside the set stays drawable.
    const QByteArray alphabet(chars, sizeof(chars) - 1);
    Player p(kExample);
    TfmMain &w = *p.w;
    // The 120 files are opened one after another in the same window.
    for (int file = 0; file < 120; ++file) {
        QByteArray bytes;
        for (int h = 0; h < 3; ++h)
            bytes += headerValues[static_cast<int>(rng.bounded(headerValues.size()))] + "\r\n";
        // Each file has 0 to 11 body lines.
        const int lines = static_cast<int>(rng.bounded(12));
        for (int l = 0; l < lines; ++l) {
            // About a third of the body lines are well-formed chord lines.
            if (rng.bounded(3) == 0) {
                bytes += chordLine(rng);
            } else {
                const int n = static_cast<int>(rng.bounded(15));
                for (int i = 0; i < n; ++i)
                    bytes += alphabet[static_cast<int>(rng.bounded(alphabet.size()))];
            }
            // About a fifth of the lines end with a lone CR.
            bytes += rng.bounded(5) == 0 ? "\r" : "\r\n";
        }
        const QString name = QStringLiteral("random%1.ply").arg(file);
        p.f.data.write(name, bytes);
        // Queued as the open dialog's answer.
        p.f.dialogs.openAnswers.push_back(p.f.data.filePath(name));
        w.miOpen->trigger();
        // Both modes run on each file.
        for (int mode = 0; mode < 2; ++mode) {
            w.rgPlChoice->assignIndex(mode);
            for (int press = 0; press < 3; ++press) {
                click(w.btPlay);
                // At most 60 deliveries per press, so a schedule that keeps firing ends the loop
                // instead of hanging it. Timers still pending carry over into the next file.
                for (int step = 0; step < 60 && p.f.clock->advanceToNext(); ++step) {
                }
            }
            // Half the time a rewind follows.
            if (rng.bounded(2) == 0)
                click(w.btRev);
        }
        // The caption must be either the start text or a count-in digit of 1 or more.
        QVERIFY(w.btPlay->text() == QStringLiteral("Пуск!") || w.btPlay->text().toInt() >= 1);
    }
    // Every log entry must begin with one of these known prefixes.
    const QStringList known{QStringLiteral("open: "), QStringLiteral("error: "), kNotFound, kEnd,
                            QStringLiteral("message: Такого аккорда пока нет!")};
    QMap<QString, int> seen;
    for (const QString &entry : p.f.dialogs.log) {
        // The first matching prefix wins; kEnd and the missing-chord message begin with "message:
        // " but are listed whole.
        const auto k = std::find_if(known.begin(), known.end(), [&](const QString &x) { return entry.startsWith(x); });
        QVERIFY2(k != known.end(), qPrintable(entry));
        // Each entry is counted under its prefix.
        ++seen[*k];
    }
    // The files reached every kind of outcome.
    for (const QString &k : known)
        QVERIFY2(seen.value(k) >= 5, qPrintable(k));
}

// ------------------------------------------------------------------ open dialog

void TestPlayerWindow::openDialog()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    // Capo 4 and interval 250; the chord is Hb, type 03, variant 1.
    p.f.data.write(QStringLiteral("second.ply"), "250\r\n100\r\n4\r\nHb0311R\r\n");
    const QString chosen = p.f.data.filePath(QStringLiteral("second.ply"));
    p.f.dialogs.openAnswers.push_back(chosen);
    // The hook moves the working folder while the dialog is open, to check that the window sets it
    // back.
    p.f.dialogs.whileOpen = [](const QString &entry) {
        // The dialog may wander off; the folder is set back afterwards.
        if (entry.startsWith(QLatin1String("open: ")))
            QDir::setCurrent(QDir::tempPath());
    };
    w.miOpen->trigger();
    // The dialog's log entry is the start folder and the filter joined by " | ".
    QCOMPARE(p.f.dialogs.log,
             QStringList{QStringLiteral("open: ") + w.homeDir +
                         QStringLiteral(" | Файлы последовательностей аккордов (*.ply);;Все файлы (*)")});
    // The working folder is back at the home folder after the dialog.
    QCOMPARE(QDir::currentPath(), w.homeDir);
    QCOMPARE(w.FPlay, chosen);
    QCOMPARE(w.interval, 250);
    QCOMPARE(w.rgCap->itemIndex(), 4);
    auto t = p.timeline();
    t.act([&] { click(w.btPlay); });
    // 5100 is the count-in plus the first delay of 100.
    t.run(5100);
    QCOMPARE(t.events.last(), QStringLiteral("5100 line 4"));
    // The browser's shift1, shift2 and chordN are checked for the chord line above.
    QCOMPARE(w.browser().shift1(), 11);
    QCOMPARE(w.browser().shift2(), -1);
    QCOMPARE(w.browser().chordN(), 17);
}

void TestPlayerWindow::cancelledOpenDialogKeepsThePosition()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    auto t = p.timeline();
    t.act([&] { click(w.btPlay); });
    t.run(6600);
    // Chords keep coming while the dialog is open.
    p.f.dialogs.whileOpen = [&](const QString &entry) {
        if (entry.startsWith(QLatin1String("open: ")))
            t.run(500);
    };
    // No answer is queued, so the dialog gives no file and the window keeps 01.ply.
    t.act([&] { w.miOpen->trigger(); });
    QCOMPARE(w.FPlay, QStringLiteral("01.ply"));
    QCOMPARE(w.plyFile->lineNumber(), 5);
    QVERIFY(t.events.contains(QStringLiteral("7000 line 5")));
    t.run(5000);
    QVERIFY(t.events.contains(QStringLiteral("8000 line 6")));
    QVERIFY(t.events.contains(QStringLiteral("10000 ") + kEnd));
}

// ------------------------------------------------------------------ bundled sequences

namespace {

// A window on a copy of the program's data folder (chord library and sequences).
struct BundledPlayer {
    // Copies only the .crd and .ply files of the data folder named by VIRSALON_DATA_DIR into the
    // fixture's folder; files that do not open are skipped.
    explicit BundledPlayer(const QString &sequence) : f(false)
    {
        const QDir bundle(QStringLiteral(VIRSALON_DATA_DIR));
        for (const QString &name : bundle.entryList({QStringLiteral("*.crd"), QStringLiteral("*.ply")}, QDir::Files)) {
            QFile in(bundle.filePath(name));
            if (in.open(QIODevice::ReadOnly))
                f.data.write(name, in.readAll());
        }
        w = &f.shown();
        w->miPlayer->trigger();
        // 01.ply opens on entering player mode; any other sequence is opened through the dialog.
        if (sequence != QLatin1String("01.ply")) {
            f.dialogs.openAnswers.push_back(f.data.filePath(sequence));
            w->miOpen->trigger();
        }
    }
    WindowFixture f;
    TfmMain *w = nullptr;
};

} // namespace

void TestPlayerWindow::bundledSequencesPlayThrough_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("chords");
    QTest::addColumn<int>("capo");
    QTest::addColumn<int>("end"); // ms from the press to the end message

    // Each row gives the chord count, the capo expected after opening, and the end time in ms
    // after the press.
    QTest::newRow("01.ply") << "01.ply" << 17 << 0 << 42000;
    QTest::newRow("blues.ply") << "blues.ply" << 18 << 0 << 47000;
    QTest::newRow("waltz-capo2.ply") << "waltz-capo2.ply" << 12 << 2 << 32000;
    QTest::newRow("shapes.ply") << "shapes.ply" << 20 << 0 << 46000;
}

void TestPlayerWindow::bundledSequencesPlayThrough()
{
    QFETCH(QString, file);
    QFETCH(int, chords);
    QFETCH(int, capo);
    QFETCH(int, end);
    // Without the data folder the test fails outright rather than being skipped.
    if (!QFile::exists(QStringLiteral(VIRSALON_DATA_DIR "/01.crd")))
        QFAIL("the data folder has not been built");
    BundledPlayer p(file);
    TfmMain &w = *p.w;
    // section(…, −1) keeps the part after the last '/': the full path of an opened file, and the
    // bare name for 01.ply.
    QCOMPARE(w.FPlay.section(QLatin1Char('/'), -1), file);
    QCOMPARE(w.browser().cap(), capo);
    // Cleared so only boxes raised during play are compared.
    p.f.dialogs.log.clear();
    Timeline<VirtualClock> t(*p.f.clock, w, p.f.dialogs, p.f.sound);
    t.act([&] { click(w.btPlay); });
    // 60000 ms past the end, so anything late would still appear.
    t.run(end + 60000);
    QStringList shown;
    for (const QString &e : t.events) {
        // Events stamped 0, which are the board emptied by the press, are dropped.
        if (e.contains(QLatin1String(" line ")) && !e.startsWith(QLatin1String("0 ")))
            shown.append(e);
    }
    // Every chord line drew a chord of the library, none left the board empty.
    QCOMPARE(shown.size(), chords + 1);
    // Chord k must be file line k + 4, shown with a chord of the library on the board.
    for (int k = 0; k < chords; ++k)
        QVERIFY2(shown[k].endsWith(QStringLiteral(" line %1").arg(k + 4)), qPrintable(shown[k]));
    // The last board is the end's empty one, at the end time.
    QCOMPARE(shown.last(), QStringLiteral("%1 line 3 empty").arg(end));
    // The end message is the only box.
    QCOMPARE(p.f.dialogs.log, QStringList{kEnd});
}

void TestPlayerWindow::bundledShapesOneByOne()
{
    if (!QFile::exists(QStringLiteral(VIRSALON_DATA_DIR "/01.crd")))
        QFAIL("the data folder has not been built");
    BundledPlayer p(QStringLiteral("shapes.ply"));
    TfmMain &w = *p.w;
    // One-by-one mode: each press shows the next chord.
    clickItem(w.rgPlChoice, 1);
    p.f.dialogs.log.clear();
    QList<ChordVariant> shown;
    for (int press = 0; press < 20; ++press) {
        click(w.btPlay);
        // 2 ms, the delay after which the one-by-one tests see the chord on the board.
        p.f.clock->advance(2);
        QVERIFY(!w.marks().isEmpty());
        // locchordN cycles through 1 to 5, once per chord variant.
        QCOMPARE(w.browser().locchordN(), 1 + press % 5);
        // The variant on the board is recorded for the shape comparison below.
        shown.append(w.browser().curVariant());
    }
    // The five variants of each chord are five different shapes.
    for (int c = 0; c < 4; ++c) {
        // The five variants recorded for each of the four chords are compared pairwise.
        for (int i = 0; i < 5; ++i) {
            for (int j = i + 1; j < 5; ++j)
                QVERIFY(!(shown[c * 5 + i] == shown[c * 5 + j]));
        }
    }
    // The 21st press, after the last chord, brings the end message.
    click(w.btPlay);
    p.f.clock->advance(2);
    QCOMPARE(p.f.dialogs.log, QStringList{kEnd});
}

// QTEST_MAIN creates the application object the offscreen windows need and runs every slot.
QTEST_MAIN(TestPlayerWindow)
#include "tst_player_window.moc"
