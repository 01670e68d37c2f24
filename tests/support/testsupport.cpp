/*
 * Implements the window-test fixtures. ScriptedDialogs logs each dialog, then answers it from the
 * front of the matching queue. FullDisk lets a set number of bytes through its write and refuses
 * every later write. chordSlots and shapeFileBytes build chord shape files, and DataDir writes
 * them into the temporary folder. WindowFixture creates the main window lazily, on the fixture's
 * dialogs, clock and sound.
 */
#include "testsupport.h"

#include "namelist.h"
#include "tfmmain.h"
#include "virtualclock.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <cerrno>

bool ScriptedDialogs::confirm(const QString &text)
{
    // The question is logged before the queue is checked, so it appears in the log even when it is
    // answered No.
    record(QStringLiteral("confirm: ") + text);
    if (confirmAnswers.empty())
        return false;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::openFile(const QString &startDir, const QString &filter, const QString &)
{
    record(QStringLiteral("open: ") + startDir + QStringLiteral(" | ") + filter);
    if (openAnswers.empty())
        return std::nullopt;
    // Taken apart rather than copied: g++ 12 at -O2 takes a copied
    // std::optional<QString> for uninitialised.
    const bool chosen = openAnswers.front().has_value();
    const QString path = chosen ? openAnswers.front().value() : QString();
    openAnswers.pop_front();
    // A queued nullopt also cancels the dialog, but unlike an empty queue it uses up one entry.
    if (!chosen)
        return std::nullopt;
    return path;
}

std::optional<QString> ScriptedDialogs::saveFile(const QString &suggestedPath, const QString &filter, const QString &)
{
    record(QStringLiteral("save: ") + suggestedPath + QStringLiteral(" | ") + filter);
    if (saveAnswers.empty())
        return std::nullopt;
    const bool chosen = saveAnswers.front().has_value();
    const QString path = chosen ? saveAnswers.front().value() : QString();
    saveAnswers.pop_front();
    if (!chosen)
        return std::nullopt;
    return path;
}

std::optional<int> ScriptedDialogs::chooseItem(const QString &text, const QStringList &items)
{
    record(QStringLiteral("choose: ") + text + QStringLiteral(" | ") + items.join(QStringLiteral(" | ")));
    if (chooseAnswers.empty())
        return std::nullopt;
    const std::optional<int> answer = chooseAnswers.front();
    chooseAnswers.pop_front();
    return answer;
}

void ScriptedDialogs::record(const QString &entry)
{
    // The entry goes into the log before whileOpen runs, so the callback already finds it there.
    log.append(entry);
    if (whileOpen)
        whileOpen(entry);
}

ssize_t FullDisk::write(int fd, const void *data, std::size_t size)
{
    if (m_room <= 0) {
        ++refused;
        errno = ENOSPC;
        return -1;
    }
    // A write is clipped to the room that is left. With room 10 and size 16, ten bytes are
    // written, room falls to 0, and the next write is refused.
    const auto n = std::min<std::size_t>(size, static_cast<std::size_t>(m_room));
    const ssize_t done = SaveSystem::write(fd, data, n);
    // A failed write (negative result) leaves the room unchanged.
    if (done > 0)
        m_room -= done;
    return done;
}

ChordSlots chordSlots(std::initializer_list<ChordVariant> present)
{
    ChordSlots s{};
    // Empty slots carry a base fret that sorts behind every shape after any
    // transposition, as the shipped shape file does.
    for (auto &v : s)
        v.baseFret = 99;
    std::size_t i = 0;
    for (const auto &v : present) {
        // Any variant past the eighth is dropped.
        if (i < s.size())
            s[i++] = v;
    }
    return s;
}

QByteArray shapeFileBytes(const std::vector<ChordSlots> &chords)
{
    // A zeroed 16-byte record 0 comes first, then 16 bytes per slot, so each chord takes 128
    // bytes. Three chords give 16 + 3 × 128 = 400 bytes.
    QByteArray out(16, '\0');
    for (const auto &chord : chords) {
        for (const auto &v : chord) {
            const auto bytes = v.toBytes();
            out.append(reinterpret_cast<const char *>(bytes.data()), 16);
        }
    }
    return out;
}

void DataDir::writeChords(const std::vector<ChordSlots> &chords, const QStringList &longNames,
                          const QStringList &shortNames) const
{
    write(QStringLiteral("01.crd"), shapeFileBytes(chords));
    write(QStringLiteral("cnamlong.crd"), formatNameList(longNames));
    write(QStringLiteral("cnamshrt.crd"), formatNameList(shortNames));
}

void DataDir::writeSampleChords() const
{
    // Chord 0, major: open C, A-shape barre at 3, E-shape barre at 8.
    // Chord 1, minor: A-shape barre at 3, E-shape barre at 8 (no open shape).
    // Chord 2, seventh: open C7, A-shape barre at 3.
    writeChords(
        {
            chordSlots({shape(0, {0, 1, 0, 2, 3, -1}, 5, 4),
                   shape(3, {0, 2, 2, 2, 0, -1}, 5, 4, 6, 0),
                   shape(8, {0, 0, 1, 2, 2, 0}, 6, 5)}),
            chordSlots({shape(3, {0, 1, 2, 2, 0, -1}, 5, 4), shape(8, {0, 0, 0, 2, 2, 0}, 6, 5)}),
            chordSlots({shape(0, {0, 1, 3, 2, 3, -1}, 5, 4), shape(3, {0, 2, 0, 2, 0, -1}, 5, 4)}),
        },
        {QStringLiteral("Мажорное трезвучие"), QStringLiteral("Минорное трезвучие"),
         QStringLiteral("Малый мажорный септаккорд")},
        {QStringLiteral("C"), QStringLiteral("Cm"), QStringLiteral("C7")});
}

// The window is not created here; window() or shown() creates it on first use.
WindowFixture::WindowFixture(bool sampleChords) : clock(std::make_unique<VirtualClock>())
{
    if (sampleChords)
        data.writeSampleChords();
}

WindowFixture::~WindowFixture() = default;

TfmMain &WindowFixture::window()
{
    // The window is created once and then reused, until destroyWindow clears it.
    if (!m_window)
        m_window = std::make_unique<TfmMain>(dialogs, *clock, sound);
    return *m_window;
}

void WindowFixture::destroyWindow()
{
    m_window.reset();
}

TfmMain &WindowFixture::shown()
{
    TfmMain &w = window();
    // It is shown only while hidden, and processEvents lets the queued show handling run before
    // the test goes on.
    if (!w.isVisible()) {
        w.show();
        QCoreApplication::processEvents();
    }
    return w;
}
