/*
 * Implements the player-mode test helpers. A Timeline compares the dialog log, the sound calls,
 * the start button's caption and the board against what it last saw, and appends a line with the
 * elapsed time for each change. act() fixes the time origin at the first action, and run() steps
 * the virtual clock timer by timer, noting after each step. Player and BundledPlayer write
 * sequence files into a WindowFixture's data folder, show the window and trigger the player menu
 * action.
 */
#include "playerwindow.h"
#include "playerpart.h"

#include "controls.h"
#include "floatspinedit.h"
#include "marksgrid.h"
#include "sequence.h"
#include "sequenceplayer.h"
#include "tfmmain.h"
#include "virtualclock.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

const SequenceReader &sequenceOf(const TfmMain &w)
{
    return w.player().reader();
}

Timeline::Timeline(VirtualClock &clock, TfmMain &w, ScriptedDialogs &dialogs, RecordingSound &sound)
    : m_clock(clock), m_w(w), m_dialogs(dialogs), m_sound(sound)
{
    // The counts and texts present at construction are baselines, so only log entries, calls,
    // captions and boards that change afterwards become events.
    m_boxes = static_cast<int>(dialogs.log.size());
    m_calls = static_cast<int>(sound.calls.size());
    m_caption = w.playerPart().btPlay->text();
    m_board = board();
}

void Timeline::act(const std::function<void()> &action)
{
    // Only the first act sets the origin; a note taken before any act counts from zero.
    if (!m_started) {
        m_origin = m_clock.now();
        m_started = true;
    }
    action();
    note(m_clock.now());
}

void Timeline::run(long long ms)
{
    const long long until = m_clock.now() + ms;
    // The clock is stepped one due timer at a time rather than jumped to the end, so each change
    // is stamped with its own time. With timers due at 500 and 1500, run(1000) from 0 stops at
    // 500, then advances 500 more to reach 1000.
    while (m_clock.nextDue() >= 0 && m_clock.nextDue() <= until) {
        m_clock.advanceToNext();
        note(m_clock.now());
    }
    if (m_clock.now() < until)
        m_clock.advance(until - m_clock.now());
}

QString Timeline::board() const
{
    const SequenceReader &reader = sequenceOf(m_w);
    return QStringLiteral("line %1%2")
        .arg(reader.isOpen() ? reader.lineNumber() : -1)
        .arg(m_w.marks().isEmpty() ? QStringLiteral(" empty") : QString());
}

void Timeline::note(long long at)
{
    // With origin 200 and at 1700, every event noted here starts with "1500 ".
    const QString t = QString::number(at - m_origin) + QLatin1Char(' ');
    // The cursors move past every entry they read, so each log entry and each call is reported
    // exactly once.
    for (; m_boxes < m_dialogs.log.size(); ++m_boxes)
        events.append(t + m_dialogs.log.at(m_boxes));
    for (; m_calls < m_sound.calls.size(); ++m_calls) {
        const QString &c = m_sound.calls.at(m_calls);
        // open and quit calls are passed by the cursor but never reported.
        if (c == QLatin1String("play") || c == QLatin1String("pause") || c == QLatin1String("rewind"))
            events.append(t + QStringLiteral("sound ") + c);
    }
    if (m_w.playerPart().btPlay->text() != m_caption) {
        m_caption = m_w.playerPart().btPlay->text();
        events.append(t + QStringLiteral("caption ") + m_caption);
    }
    // The board is compared as text, so a new line number or a change of the empty flag gives one
    // event.
    if (board() != m_board) {
        m_board = board();
        events.append(t + m_board);
    }
}

void BoxWatch::message(const QString &text)
{
    m_inner.message(text);
    if (whileOpen)
        whileOpen(text);
}

void click(QAbstractButton *b)
{
    QTest::mouseClick(b, Qt::LeftButton);
}

void clickItem(RadioGroup *g, int k)
{
    QTest::mouseClick(g->button(k), Qt::LeftButton, {}, QPoint(6, g->button(k)->height() / 2));
}

QLineEdit *editOf(FloatSpinEdit *e)
{
    return e->findChild<QLineEdit *>();
}

void typeInterval(TfmMain &w, const QString &text)
{
    QLineEdit *edit = editOf(w.playerPart().seTempo);
    edit->setFocus();
    edit->selectAll();
    // Selecting all and deleting empties the field first, so the typed text replaces the old value
    // instead of joining it.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

Player::Player(const QByteArray &sequence)
{
    f.data.write(QStringLiteral("01.ply"), sequence);
    w = &f.shown();
    w->ui.miPlayer->trigger();
}

// The sample chords are not written, since the bundle's own .crd files are copied in.
BundledPlayer::BundledPlayer(const QString &dataDir, const QString &sequence) : f(false)
{
    const QDir bundle(dataDir);
    for (const QString &name : bundle.entryList({QStringLiteral("*.crd"), QStringLiteral("*.ply")}, QDir::Files)) {
        QFile in(bundle.filePath(name));
        // A bundle file that cannot be opened is skipped without notice.
        if (in.open(QIODevice::ReadOnly))
            f.data.write(name, in.readAll());
    }
    w = &f.shown();
    w->ui.miPlayer->trigger();
    if (sequence != QLatin1String("01.ply")) {
        // The answer is queued before Open is triggered, because ScriptedDialogs cancels an open
        // dialog that has no queued answer.
        f.dialogs.openAnswers.push_back(f.data.filePath(sequence));
        w->playerPart().miOpen->trigger();
    }
}
