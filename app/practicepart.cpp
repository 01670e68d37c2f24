/*
 * Connects the practice menu and the panel labels to the sequence player. Menu handlers change the
 * player's loop and tempo, or this part's key shift and session capo, then refresh the labels.
 * When the player part reads a header, headerRead loads the song from the file, restores the kept
 * tempo and shift for a new path, and transposes the song into m_moved. Every chord line the
 * player shows then passes through adjust, which keeps the raw line and rewrites it from m_moved.
 * Kept settings are read from the store on the first new file, and save writes them back only
 * after that read.
 */
#include "practicepart.h"

#include "apperror.h"
#include "capo.h"
#include "chordsymbol.h"
#include "controls.h"
#include "dialogs.h"
#include "formstorage.h"
#include "guitar.h"
#include "keyspelling.h"
#include "namelist.h"
#include "playerpart.h"
#include "shapefile.h"
#include "simplify.h"
#include "soundcompanion.h"
#include "windowhost.h"

#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {

const QString kNames = QStringLiteral("cnamshrt.crd");
const QString kShapes = QStringLiteral("01.crd");
const QString kKeptKey = QStringLiteral("Practice%1");
const QString kNoSong = QStringLiteral("Последовательность не прочитана: подобрать каподастр не для чего.");

} // namespace

// Labels sit at fixed pixel positions on the panel. The player hooks make every shown chord line
// pass through adjust before display, and the destructor undoes each hook.
PracticePart::PracticePart(QWidget *panel, QWidget *window, WindowHost &host, Dialogs &dialogs, PlayerPart &player,
                           SoundCompanion &sound, std::function<FormStorage &()> store)
    : m_host(host), m_dialogs(dialogs), m_playerPart(player), m_player(player.player()), m_sound(sound),
      m_store(std::move(store))
{
    lbPractice = new QLabel(panel);
    lbPractice->setGeometry(8, 4, 280, 20);
    lbChord = new QLabel(panel);
    lbChord->setGeometry(336, 4, 321, 20);
    lbNext = new QLabel(panel);
    lbNext->setGeometry(8, 116, 215, 20);
    for (QLabel *l : {lbPractice, lbChord, lbNext})
        l->setTextInteractionFlags(Qt::NoTextInteraction);
    buildMenu(window);

    m_player.addListener(this);
    m_player.setChordAdjust([this](ChordLine &line, int chord) { adjust(line, chord); });
    m_playerPart.onHeaderRead = [this] { headerRead(); };
    // A refusal from the sound companion is shown through the host's guarded call, like every menu
    // handler.
    m_sound.onRefused = [this](const QString &message) {
        m_host.guarded([this, message] { m_dialogs.message(message); });
    };
    // The music shifted as the chords are, also when the sound is ticked later.
    connect(m_playerPart.cbSound, &QAbstractButton::toggled, this, [this](bool on) {
        // A zero shift is not sent when the sound is ticked.
        if (on && m_shift != 0)
            m_sound.setKeyShift(m_shift);
    });
    refreshTexts();
}

PracticePart::~PracticePart()
{
    // Each hook set in the constructor is cleared, so the player, player part and sound companion
    // keep no callback into a destroyed part.
    m_player.removeListener(this);
    m_player.setChordAdjust(nullptr);
    m_playerPart.onHeaderRead = nullptr;
    m_sound.onRefused = nullptr;
}

// ================================================================== menu

MenuItem *PracticePart::item(QWidget *window, const QString &caption, const QKeySequence &key,
                             const std::function<void()> &handler)
{
    // The handler is captured by value and runs inside m_host.guarded. An empty key sequence
    // leaves the item without a shortcut.
    auto *mi = new MenuItem(window, caption);
    if (!key.isEmpty())
        mi->setShortcut(key);
    menu->addAction(mi);
    mi->OnClick = [this, handler] { m_host.guarded(handler); };
    return mi;
}

void PracticePart::buildMenu(QWidget *window)
{
    menu = new QMenu(QStringLiteral("Практика"), window);
    // The loop handlers refresh the labels because the status line shows the loop range.
    miLoopStart = item(window, QStringLiteral("Повторять с этого аккорда"), QKeySequence(Qt::Key_BracketLeft), [this] {
        m_player.markLoopStart();
        refreshTexts();
    });
    miLoopEnd = item(window, QStringLiteral("Повторять до этого аккорда"), QKeySequence(Qt::Key_BracketRight), [this] {
        m_player.markLoopEnd();
        refreshTexts();
    });
    miLoopClear = item(window, QStringLiteral("Не повторять"), QKeySequence(Qt::Key_Backslash), [this] {
        m_player.clearLoop();
        refreshTexts();
    });
    menu->addSeparator();
    // Tempo moves by TempoStep percent, for example 100 to 95 or 105. setTempo passes the value to
    // the player unchecked.
    miSlower = item(window, QStringLiteral("Медленнее"), QKeySequence(Qt::Key_Minus),
                    [this] { setTempo(m_player.tempoPercent() - TempoStep); });
    miFaster = item(window, QStringLiteral("Быстрее"), QKeySequence(Qt::Key_Equal),
                    [this] { setTempo(m_player.tempoPercent() + TempoStep); });
    miNormalTempo = item(window, QStringLiteral("Обычный темп"), QKeySequence(Qt::Key_0),
                         [this] { setTempo(SequencePlayer::NormalTempoPercent); });
    menu->addSeparator();
    // setKeyShift clamps the new value. At +6, Ctrl+Up asks for 7, which clamps back to 6, equals
    // m_shift and changes nothing.
    miKeyUp = item(window, QStringLiteral("Выше на полтона"), QKeySequence(Qt::CTRL | Qt::Key_Up),
                   [this] { setKeyShift(m_shift + 1); });
    miKeyDown = item(window, QStringLiteral("Ниже на полтона"), QKeySequence(Qt::CTRL | Qt::Key_Down),
                     [this] { setKeyShift(m_shift - 1); });
    miKeyOriginal = item(window, QStringLiteral("Исходная тональность"), QKeySequence(Qt::CTRL | Qt::Key_0),
                         [this] { setKeyShift(0); });
    menu->addSeparator();
    miCapo = item(window, QStringLiteral("Подобрать каподастр…"), QKeySequence(Qt::CTRL | Qt::Key_K),
                  [this] { chooseCapo(); });
    menu->addSeparator();
    // refreshTexts reads this item's check state itself, so toggling it needs only a refresh.
    miShowNext = item(window, QStringLiteral("Показывать следующий аккорд"), QKeySequence(),
                      [this] { refreshTexts(); });
    miShowNext->setCheckable(true);
    miShowNext->setChecked(true);
    // apply reads the check state through displayType, so the chord on the board is rebuilt from
    // its raw line.
    miSimplify = item(window, QStringLiteral("Упростить аккорды"), QKeySequence(), [this] {
        redrawShown();
        refreshTexts();
    });
    miSimplify->setCheckable(true);
}

void PracticePart::addMenu(QMenuBar *bar)
{
    bar->addMenu(menu);
    // The menu starts hidden and disabled until showMenu(true).
    showMenu(false);
}

void PracticePart::showMenu(bool playerMode)
{
    // Disabled actions also ignore their shortcuts, so the single keys do nothing outside player
    // mode.
    menu->menuAction()->setVisible(playerMode);
    for (QAction *a : menu->actions())
        a->setEnabled(playerMode);
}

// ================================================================== tempo and key

void PracticePart::setTempo(int percent)
{
    m_player.setTempoPercent(percent);
    remember();
    refreshTexts();
}

void PracticePart::setKeyShift(int semitones)
{
    // moveSong must run before redrawShown, because apply reads m_moved.
    semitones = std::clamp(semitones, -MaxKeyShift, MaxKeyShift);
    if (semitones == m_shift)
        return;
    m_shift = semitones;
    moveSong();
    if (m_playerPart.soundOn())
        m_sound.setKeyShift(m_shift);
    remember();
    redrawShown();
    refreshTexts();
}

void PracticePart::remember()
{
    // Nothing is kept before a sequence file has been read.
    if (m_path.isEmpty())
        return;
    m_kept.remember({m_path, m_player.tempoPercent(), m_shift});
}

// ================================================================== the sequence

void PracticePart::headerRead()
{
    // The path is made absolute so that one file reached by different relative names counts as the
    // same.
    const QString path = QFileInfo(m_playerPart.FPlay).absoluteFilePath();
    if (path == m_path) {
        // The same file read again ("Сначала", the play mode, or written anew
        // by an import): its chords are read again; the loop, the key and the
        // capo chosen for this session stay.
        loadSong();
        moveSong();
        m_slots.clear();
        if (m_sessionCapo)
            m_host.showCapoFret(*m_sessionCapo);
        refreshTexts();
        return;
    }
    // The stored lines are read once, at the first new file, stopping at the first empty value or
    // after MaxKeptFiles.
    if (!m_keptRead) {
        QStringList lines;
        FormStorage &store = m_store();
        for (int k = 1; k <= practice::KeptPractice::MaxKeptFiles; ++k) {
            const QString line = store.ReadTextValue(kKeptKey.arg(k), QString());
            if (line.isEmpty())
                break;
            lines << line;
        }
        m_kept = practice::KeptPractice::fromLines(lines);
        // save uses this count to blank lines it no longer writes.
        m_keptLines = static_cast<int>(lines.size());
        m_keptRead = true;
    }
    // For a new file the session capo, slot cache and loop are dropped. Zeroing m_rawChord stops
    // redrawShown until the player passes a chord through adjust.
    m_path = path;
    m_sessionCapo.reset();
    m_slots.clear();
    m_rawChord = 0;
    m_player.clearLoop();
    loadSong();
    const std::optional<practice::KeptSettings> kept = m_kept.find(path);
    // A file with no kept settings starts with no shift at normal tempo.
    const int shift = kept ? kept->keyShift : 0;
    m_player.setTempoPercent(kept ? kept->tempoPercent : SequencePlayer::NormalTempoPercent);
    if (shift != m_shift) {
        m_shift = shift;
        if (m_playerPart.soundOn())
            m_sound.setKeyShift(m_shift);
    }
    // moveSong runs even when the shift did not change, because m_song was just reread.
    moveSong();
    refreshTexts();
}

void PracticePart::loadSong()
{
    // m_song is reset first, so an unopenable or unparsable file leaves no song. shownSongChord
    // then returns null and chords play unchanged.
    m_song.reset();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    try {
        m_song = practice::readSong(file.readAll());
    } catch (const std::exception &) {
        return; // no song to move: the chords play as the file has them
    }
    // The name list is loaded once and shared by all files. A failed load leaves it empty and is
    // tried again at the next load.
    if (m_names.isEmpty()) {
        try {
            m_names = loadNameList(kNames);
        } catch (const std::exception &) {
            // Without the name list the key is found from the roots alone.
        }
    }
}

void PracticePart::moveSong()
{
    if (!m_song)
        return;
    // transposeSong also writes the new key into m_movedKey, which playedChordText uses. keyMoved
    // lets the owner redraw the words.
    m_moved = practice::transposeSong(*m_song, m_shift, m_names, nullptr, &m_movedKey);
    if (keyMoved)
        keyMoved();
}

QString PracticePart::playedChordText(const QString &written, int chord) const
{
    if (m_shift == 0)
        return written;
    const practice::SongChord *c = shownSongChord(chord);
    if (!c)
        return written;
    return practice::movedChordText(written, practice::fromProgramNote(c->letter, c->accidental), m_movedKey);
}

const practice::SongChord *PracticePart::shownSongChord(int chord) const
{
    if (!m_song || chord < 1 || chord > static_cast<int>(m_moved.chords.size()))
        return nullptr;
    const practice::SongChord &c = m_moved.chords[static_cast<std::size_t>(chord - 1)];
    return c.line == chord + 3 ? &c : nullptr;
}

int PracticePart::displayType(const practice::SongChord &c) const
{
    // Without a name list the type stays as written.
    if (miSimplify->isChecked() && !m_names.isEmpty())
        return practice::simplifiedType(m_names, c.type);
    return c.type;
}

QString PracticePart::nameOf(const practice::SongChord &c) const
{
    const int type = displayType(c);
    // Types count from 1 into the name list. A type beyond the list gets an empty name from
    // value().
    return practice::chordName(c.letter, c.accidental, m_names.value(type - 1));
}

int PracticePart::capo() const
{
    // A session capo overrides the file's capo; with no song the capo is 0.
    return m_sessionCapo.value_or(m_song ? m_song->capo : 0);
}

// With 12 chords and a loop of 5–8, chord 8 gives 5. Without a loop, chord 12 gives 0, which
// shownSongChord rejects. An open loop start defaults to 1 and an open end to the chord count.
int PracticePart::nextChord(int chord) const
{
    const int count = m_song ? static_cast<int>(m_moved.chords.size()) : 0;
    if (m_player.looping()) {
        const int first = std::min(m_player.loop().first.value_or(1), std::max(count, 1));
        const int last = std::min(m_player.loop().last.value_or(count), count);
        if (chord >= last)
            return first;
    }
    return chord < count ? chord + 1 : 0;
}

// ================================================================== the chords shown

void PracticePart::adjust(ChordLine &line, int chord)
{
    // The unmodified line is kept so that redrawShown can reapply a new shift, capo or
    // simplification to it.
    m_rawLine = line;
    m_rawChord = chord;
    apply(line, chord);
}

void PracticePart::apply(ChordLine &line, int chord)
{
    const practice::SongChord *c = shownSongChord(chord);
    if (!c)
        return;
    // Unshifted, the file's line already holds the right root.
    if (m_shift != 0) {
        line.note = guitar::semitonesOf(c->letter).value_or(0);
        line.accidental = c->accidental;
    }
    const int type = displayType(*c);
    // The type record is replaced only when simplification changed the type.
    if (type != c->type)
        line.firstRecord = guitar::typeRecord(type);
    // Slots are cached under "root type capo", so the shape file is read only on a miss. An empty
    // result is cached too, and then the file's variant stays.
    if (m_sessionCapo && *m_sessionCapo > 0) {
        // The board prefers the open shape relative to the capo.
        const QString key = QStringLiteral("%1 %2 %3").arg(c->root()).arg(type).arg(*m_sessionCapo);
        if (!m_slots.contains(key)) {
            ShapeFile shapes(kShapes);
            m_slots.insert(key, practice::easiestSlot(shapes, c->root(), type, *m_sessionCapo));
        }
        if (const std::optional<int> slot = m_slots.value(key))
            line.variant = *slot;
    }
}

void PracticePart::redrawShown()
{
    const int chord = m_player.shownChord();
    // Only the chord last passed through adjust can be redrawn, since m_rawLine belongs to it.
    if (chord < 1 || chord != m_rawChord)
        return;
    ChordLine line = m_rawLine;
    apply(line, chord);
    m_host.showSequenceChord(line);
}

// ================================================================== the capo

void PracticePart::chooseCapo()
{
    if (!m_song) {
        m_dialogs.message(kNoSong);
        return;
    }
    ShapeFile shapes(kShapes);
    // Suggestions come from the moved song, so they fit the key being played.
    const std::vector<practice::CapoChoice> choices = practice::suggestCapo(m_moved, m_names, shapes);
    QStringList items;
    for (const practice::CapoChoice &c : choices) {
        items << QStringLiteral("Каподастр %1 · %2 · %3")
                     .arg(c.capo)
                     .arg(QString::number(c.figure, 'f', 2), c.shapes.join(QStringLiteral(", ")));
    }
    const std::optional<int> chosen = m_dialogs.chooseItem(
        QStringLiteral("Каподастр, от самого удобного (меньше — легче):"), items);
    // Cancelling, or an index outside the choices, leaves the capo as it was.
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(choices.size()))
        return;
    m_sessionCapo = choices[static_cast<std::size_t>(*chosen)].capo;
    m_host.showCapoFret(*m_sessionCapo);
    redrawShown();
    refreshTexts();
}

// ================================================================== what the player does

void PracticePart::chordShown(const ChordLine &)
{
    // The beat count resets on each new chord, so the next-chord label stays empty until its first
    // beat.
    m_beatsLeft = 0;
    refreshTexts();
}

void PracticePart::beat(int beatsLeft)
{
    m_beatsLeft = beatsLeft;
    refreshTexts();
}

void PracticePart::halted()
{
    m_beatsLeft = 0;
    lbNext->clear();
}

void PracticePart::countInStep(int)
{
    m_beatsLeft = 0;
    lbNext->clear();
}

void PracticePart::refreshTexts()
{
    practice::StatusParts parts;
    parts.tempoPercent = m_player.tempoPercent();
    parts.keyShift = m_shift;
    if (m_player.looping()) {
        // An open-ended loop shows as running to the last chord: with only a start of 5 on a
        // 12-chord song, the range is 5–12.
        parts.loopFirst = m_player.loop().first.value_or(1);
        parts.loopLast = m_player.loop().last;
        if (!parts.loopLast && m_song)
            parts.loopLast = static_cast<int>(m_song->chords.size());
    }
    parts.simplified = miSimplify->isChecked();
    parts.showNext = miShowNext->isChecked();
    lbPractice->setText(practice::statusLine(parts));

    const int chord = m_player.shownChord();
    const practice::SongChord *c = shownSongChord(chord);
    if (!c) {
        lbChord->clear();
        lbNext->clear();
        return;
    }
    const int cap = capo();
    QString shape;
    if (cap > 0) {
        char letter = 'C';
        int accidental = 0;
        // The shape's root is the sounding root lowered by the capo's frets, wrapped by
        // pitchClassOf and spelled without the flat preference. It keeps the chord's type, so
        // nameOf names the shape fingered.
        programNote(guitar::pitchClassOf(c->root() - cap), false, letter, accidental);
        practice::SongChord played = *c;
        played.letter = letter;
        played.accidental = accidental;
        shape = nameOf(played);
    }
    lbChord->setText(practice::chordCaption(nameOf(*c), shape, cap));
    const practice::SongChord *next = shownSongChord(nextChord(chord));
    // The next chord is named only when the item is checked, a next chord exists and at least one
    // beat is counted.
    if (!miShowNext->isChecked() || !next || m_beatsLeft <= 0)
        lbNext->clear();
    else
        lbNext->setText(practice::nextChordText(nameOf(*next), m_beatsLeft));
}

// ================================================================== settings

void PracticePart::save(FormStorage &store)
{
    // Without a read, the stored lines are left untouched.
    if (!m_keptRead)
        return; // nothing was read, nothing changed
    const QStringList lines = m_kept.toLines();
    // Lines are written as Practice1 onward, in the order toLines gives.
    for (int k = 0; k < static_cast<int>(lines.size()); ++k)
        store.WriteTextValue(kKeptKey.arg(k + 1), lines.at(k));
    // Lines read that did not read as settings (or named a file twice) go.
    for (int k = static_cast<int>(lines.size()); k < m_keptLines; ++k)
        store.WriteTextValue(kKeptKey.arg(k + 1), QString());
}
