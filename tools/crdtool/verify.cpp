/*
 * Checks a chord library against the rules of the shape file and collects every fault it finds.
 * Checker walks the chords in library order, and checkChord sets the shared state m_chord,
 * m_chordNo and m_type, which add, inChord, degree and notInChord read; so every per-slot check
 * runs only after checkChord has set them. For each chord the slot layout is checked first, then
 * each present variant in slot order: its string values, sounding tones, marks, hand and, for all
 * forty roots, whether it stays on the fretboard. The free functions count fingers, run the
 * checker, and turn a fault into a line of text with its rule name.
 */
#include "verify.h"

#include "chordtypes.h"
#include "roots.h"

#include <QStringList>

namespace {

QString text(std::string_view s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// The type's degrees in order, optional ones in parentheses: required "1" and "3" with an optional
// "5" give "1 3 (5)".
QString formula(const ChordType &type)
{
    QStringList tones;
    for (const ChordTone &tone : type.tones)
        tones.append(tone.required ? text(tone.degree) : QStringLiteral("(%1)").arg(text(tone.degree)));
    return tones.join(QLatin1Char(' '));
}

// The letter from letterOf followed by the sheet signs of the accidental; a '\0' letter leaves
// only the signs.
QString rootName(const guitar::Shift &shift)
{
    const char letter = guitar::letterOf(shift.note);
    const QString name = letter == '\0' ? QString() : QString(QLatin1Char(letter));
    const std::string_view signs = guitar::sheetSigns(shift.accidental);
    return name + QLatin1StringView(signs.data(), static_cast<qsizetype>(signs.size()));
}

class Checker {
public:
    Checker(const ChordLibrary &library, const VerifyOptions &options)
        : m_library(library), m_options(options) {}

    // Faults come in chord order and, within a chord, in the order the checks below run.
    std::vector<Fault> run()
    {
        for (std::size_t k = 0; k < m_library.chords.size(); ++k)
            checkChord(k);
        return std::move(m_faults);
    }

private:
    // A fault points at its slot's own source line when that slot has one (nonzero), else at the
    // chord's line; slot 0 means the chord as a whole. For example, slot 3 with slotLines[2] == 0
    // reports chord.line.
    void add(Rule rule, int slot, const QString &message)
    {
        const ChordEntry &chord = *m_chord;
        const int line = slot > 0 && chord.slotLines[static_cast<std::size_t>(slot - 1)] != 0
                             ? chord.slotLines[static_cast<std::size_t>(slot - 1)]
                             : chord.line;
        m_faults.push_back({rule, m_chordNo, slot, line, message});
    }

    // With an unknown type every pitch class counts as a chord tone, so no tone fault is raised
    // for a chord whose type is not found.
    [[nodiscard]] bool inChord(int pc) const { return !m_type || m_type->tone(pc) != nullptr; }

    // Falls back to plainDegree when the type is unknown or does not contain the pitch class.
    [[nodiscard]] QString degree(int pc) const
    {
        const ChordTone *tone = m_type ? m_type->tone(pc) : nullptr;
        return tone ? text(tone->degree) : text(plainDegree(pc));
    }

    // Dereferences m_type; it is called only after inChord returned false, which can happen only
    // when m_type is set.
    [[nodiscard]] QString notInChord() const
    {
        return QStringLiteral("not a tone of %1 (%2)").arg(m_chord->shortName, formula(*m_type));
    }

    void checkChord(std::size_t k);
    void checkSlots();
    void checkVariant(int slot, const ChordVariant &v, bool stretch);
    void checkTones(int slot, const ChordVariant &v);
    void checkMarks(int slot, const ChordVariant &v);
    void checkHand(int slot, const ChordVariant &v, bool stretch);
    void checkBoard(int slot, const ChordVariant &v);

    const ChordLibrary &m_library;
    VerifyOptions m_options;
    std::vector<Fault> m_faults;
    // The chord being checked, its type (null when unknown) and its 1-based number; checkChord
    // sets all three for each chord.
    const ChordEntry *m_chord = nullptr;
    const ChordType *m_type = nullptr;
    int m_chordNo = 0;
};

// Chords are numbered from 1. An unknown type is a fault unless allowUnknownTypes is set, but in
// both cases the remaining checks still run with m_type null.
void Checker::checkChord(std::size_t k)
{
    m_chord = &m_library.chords[k];
    m_chordNo = static_cast<int>(k) + 1;
    m_type = findChordType(m_chord->shortName);
    if (!m_type && !m_options.allowUnknownTypes) {
        add(Rule::UnknownChordType, 0,
            QStringLiteral("\"%1\" is not a chord type whose tones are known").arg(m_chord->shortName));
    }
    checkSlots();
    for (int s = 1; s <= 8; ++s) {
        const auto i = static_cast<std::size_t>(s - 1);
        if (m_chord->variants[i].present != 0)
            checkVariant(s, m_chord->variants[i], m_chord->stretch[i]);
    }
}

void Checker::checkSlots()
{
    const auto &variants = m_chord->variants;
    if (variants[0].present == 0)
        add(Rule::NoVariants, 0, QStringLiteral("the chord has no variant in slot 1"));
    // Every present slot after the first empty one is reported, each naming that empty slot: slots
    // 1, 2, 4 and 5 present with 3 empty give faults for 4 and 5.
    int firstEmpty = 0;
    for (int s = 1; s <= 8; ++s) {
        const bool present = variants[static_cast<std::size_t>(s - 1)].present != 0;
        if (!present && firstEmpty == 0)
            firstEmpty = s;
        else if (present && firstEmpty != 0) {
            add(Rule::SlotAfterGap, s,
                QStringLiteral("slot %1 is empty, so stepping forward never reaches this variant").arg(firstEmpty));
        }
    }
    // Slots 1..6 are sorted by their transposed base fret, empty or not; the
    // sort keeps the file order of equal base frets.
    for (int e = 1; e <= 6; ++e) {
        // Only empty slots among 1..6 are checked, since only those are sorted; each empty slot is
        // reported at most once, for the first root and present slot it sorts ahead of.
        const ChordVariant &empty = variants[static_cast<std::size_t>(e - 1)];
        if (empty.present != 0)
            continue;
        bool reported = false;
        for (const guitar::Shift &shift : guitar::allShifts()) {
            const int be = guitar::transposedBase(empty.baseFret, shift.semitones());
            for (int p = 1; p <= 6 && !reported; ++p) {
                const ChordVariant &v = variants[static_cast<std::size_t>(p - 1)];
                if (v.present == 0)
                    continue;
                const int bp = guitar::transposedBase(v.baseFret, shift.semitones());
                // At equal transposed base frets the file order decides, so an empty slot earlier
                // in the file also comes first.
                if (be < bp || (be == bp && e < p)) {
                    add(Rule::EmptySlotSortsFirst, e,
                        QStringLiteral("for the root %1 this empty slot (base fret %2) is sorted in front of "
                                       "the variant in slot %3; an empty slot needs a base fret from 27 to 240")
                            .arg(rootName(shift))
                            .arg(empty.baseFret)
                            .arg(p));
                    reported = true;
                }
            }
            if (reported)
                break;
        }
    }
}

// Each string must hold a played fret or the Muted value; the aspect checks run even when a string
// fails here.
void Checker::checkVariant(int slot, const ChordVariant &v, bool stretch)
{
    for (int s = 1; s <= 6; ++s) {
        const std::uint8_t f = v.fret(s);
        if (!isPlayed(f) && f != ChordVariant::Muted)
            add(Rule::NoFret, slot, QStringLiteral("string %1 has the value %2: neither a fret nor muted").arg(s).arg(f));
    }
    checkTones(slot, v);
    checkMarks(slot, v);
    checkHand(slot, v, stretch);
    checkBoard(slot, v);

    // Only the first earlier slot with the same baseFret and stringFret is reported.
    for (int earlier = 1; earlier < slot; ++earlier) {
        const ChordVariant &w = m_chord->variants[static_cast<std::size_t>(earlier - 1)];
        if (w.present != 0 && w.baseFret == v.baseFret && w.stringFret == v.stringFret) {
            add(Rule::DuplicateShape, slot, QStringLiteral("the same shape as slot %1").arg(earlier));
            break;
        }
    }
}

// The shape is stored for the root C. The program moves it by adding the same
// number of frets to every string and mark (the base fret changes, the offsets
// stay), so every pitch and the root move by the same interval: a shape whose
// strings sound the right degrees for C sounds them for every root.
void Checker::checkTones(int slot, const ChordVariant &v)
{
    // Pitch classes are taken from the base fret plus each string's offset: string 5 (open pitch
    // 9) at base fret 3 with offset 0 sounds (9 + 3) % 12 = 0, the root.
    std::array<bool, 12> sounding{};
    for (int s = 1; s <= 6; ++s) {
        if (!isPlayed(v.fret(s)))
            continue;
        const int pc = guitar::pitchClass(s, v.baseFret + v.fret(s));
        sounding[static_cast<std::size_t>(pc)] = true;
        if (!inChord(pc)) {
            add(Rule::WrongNote, slot,
                QStringLiteral("string %1 sounds %2 above the root, %3").arg(s).arg(degree(pc), notInChord()));
        }
    }
    if (!m_type)
        return;
    // All missing required tones go into one fault rather than one fault each.
    QStringList missing;
    for (const ChordTone &tone : m_type->tones) {
        if (tone.required && !sounding[static_cast<std::size_t>(tone.semitones)])
            missing.append(text(tone.degree));
    }
    if (!missing.isEmpty()) {
        add(Rule::MissingTone, slot,
            QStringLiteral("%1 must sound in %2 (%3)")
                .arg(missing.join(QStringLiteral(", ")), m_chord->shortName, formula(*m_type)));
    }
}

void Checker::checkMarks(int slot, const ChordVariant &v)
{
    // The green mark must sound pitch class 0, the root of C, on a played string, and no
    // higher-numbered (lower) string may sound the root: green on string 4 while string 5 sounds
    // the root is reported.
    const int g = v.greenString;
    if (!isStringNumber(g) || !isPlayed(v.fret(g))) {
        add(Rule::GreenString, slot, QStringLiteral("the green mark must be on a played string, not on %1").arg(g));
    } else if (guitar::pitchClass(g, v.baseFret + v.fret(g)) != 0) {
        add(Rule::GreenNotRoot, slot,
            QStringLiteral("the green string %1 sounds %2, not the root")
                .arg(g)
                .arg(degree(guitar::pitchClass(g, v.baseFret + v.fret(g)))));
    } else {
        for (int s = g + 1; s <= 6; ++s) {
            if (isPlayed(v.fret(s)) && guitar::pitchClass(s, v.baseFret + v.fret(s)) == 0) {
                add(Rule::GreenNotLowestRoot, slot,
                    QStringLiteral("string %1 sounds the root below the green string %2").arg(s).arg(g));
                break;
            }
        }
    }

    const std::vector<RingMark> rings = ringMarks(v);
    const int r = v.redString;
    if (isStringNumber(r)) {
        // A played red string takes the pitch of its fret; a red string that is not played takes
        // the pitch of a ring on it, the last such ring if several; pc stays -1 when neither
        // exists.
        int pc = -1;
        if (isPlayed(v.fret(r))) {
            pc = guitar::pitchClass(r, v.baseFret + v.fret(r));
        } else {
            for (const RingMark &ring : rings) {
                if (ring.string == r)
                    pc = guitar::pitchClass(r, v.baseFret + ring.offset);
            }
        }
        // Red on the green string is reported before the red pitch is checked, and then it is not
        // checked further.
        if (r == g) {
            add(Rule::RedIsGreen, slot, QStringLiteral("the red mark would hide the green mark on string %1").arg(r));
        } else if (pc < 0) {
            add(Rule::RedSilent, slot,
                QStringLiteral("the red string %1 is muted and has no ring to show its fret").arg(r));
        } else if (!inChord(pc)) {
            add(Rule::RedNotChordTone, slot,
                QStringLiteral("the red string %1 sounds %2, %3").arg(r).arg(degree(pc), notInChord()));
        }
    }

    for (std::size_t i = 0; i < rings.size(); ++i) {
        const RingMark &ring = rings[i];
        const int pc = guitar::pitchClass(ring.string, v.baseFret + ring.offset);
        if (!inChord(pc)) {
            add(Rule::RingNotChordTone, slot,
                QStringLiteral("the ring on string %1 marks %2, %3").arg(ring.string).arg(degree(pc), notInChord()));
        }
        const std::uint8_t own = v.fret(ring.string);
        QString hidden;
        // A ring is hidden on the string's own fret, when the second ring repeats the first, or at
        // offset 0 when its string carries a column-zero mark and some root moves the base fret to
        // 0.
        if (isPlayed(own) && own == ring.offset)
            hidden = QStringLiteral("the string's own fret");
        else if (i == 1 && rings[0].string == ring.string && rings[0].offset == ring.offset)
            hidden = QStringLiteral("the first ring");
        else if (ring.offset == 0) {
            // In front of the nut the ring would replace the cross, the green
            // or the red mark of its string whenever the shape is moved to
            // base fret 0.
            const bool columnZeroMark = own == ChordVariant::Muted || ring.string == g || ring.string == r;
            for (const guitar::Shift &shift : guitar::allShifts()) {
                if (columnZeroMark && guitar::transposedBase(v.baseFret, shift.semitones()) == 0) {
                    hidden = QStringLiteral("the mark in front of the nut for the root %1").arg(rootName(shift));
                    break;
                }
            }
        }
        if (!hidden.isEmpty())
            add(Rule::RingHidesMark, slot, QStringLiteral("the ring on string %1 covers %2").arg(ring.string).arg(hidden));
    }
}

void Checker::checkHand(int slot, const ChordVariant &v, bool stretch)
{
    // A positive low offset means no played string sits on the base fret itself.
    const OffsetRange played = playedRange(v);
    if (played.low > 0) {
        add(Rule::ShapeAboveBase, slot,
            QStringLiteral("the lowest fret %1 lies above the base fret %2; the base fret places the variant "
                           "on the neck")
                .arg(v.baseFret + played.low)
                .arg(v.baseFret));
    }
    const int reach = reachRange(v).frets();
    // Four frets, or five when the slot is marked stretch; a stretch that fits in four is reported
    // too, so a reach of 5 is the only one a stretch may have.
    const int limit = stretch ? 5 : 4;
    if (reach > limit) {
        add(Rule::SpanTooWide, slot,
            stretch ? QStringLiteral("the shape spans %1 frets, more than 5").arg(reach)
                    : QStringLiteral("the shape spans %1 frets; mark it \"stretch\" or keep it within 4").arg(reach));
    } else if (stretch && reach <= 4) {
        add(Rule::NeedlessStretch, slot, QStringLiteral("marked as a stretch but spans %1 frets").arg(reach));
    }
    const int fingers = fingersNeeded(v);
    if (fingers > 4)
        add(Rule::TooManyFingers, slot, QStringLiteral("the shape needs %1 fingers").arg(fingers));
}

void Checker::checkBoard(int slot, const ChordVariant &v)
{
    // For every root the transposed base fret plus each played offset, then each ring offset, must
    // stay within column 16; within a root a ring is looked at only when no string overflows.
    for (const guitar::Shift &shift : guitar::allShifts()) {
        const int base = guitar::transposedBase(v.baseFret, shift.semitones());
        QString where;
        int column = 0;
        for (int s = 1; s <= 6 && where.isEmpty(); ++s) {
            if (isPlayed(v.fret(s)) && base + v.fret(s) > guitar::LastColumn) {
                where = QStringLiteral("string %1").arg(s);
                column = base + v.fret(s);
            }
        }
        for (const RingMark &ring : ringMarks(v)) {
            if (where.isEmpty() && base + ring.offset > guitar::LastColumn) {
                where = QStringLiteral("the ring on string %1").arg(ring.string);
                column = base + ring.offset;
            }
        }
        if (!where.isEmpty()) {
            add(Rule::OffBoard, slot,
                QStringLiteral("for the root %1 %2 lands in fret column %3, beyond 16")
                    .arg(rootName(shift), where)
                    .arg(column));
            // Only the first root that runs off the board is reported, so a variant gets at most
            // one OffBoard fault.
            return;
        }
    }
}

} // namespace

// Strings at range.low share one barre, counted once; every other played string needs a finger
// unless the string handled just before it holds the same offset with a finger. With range.low 1
// and offsets 1,3,3,2,1,1 on strings 6..1 this gives two fingers plus the barre, 3.
int fingersNeeded(const ChordVariant &v)
{
    const OffsetRange range = playedRange(v);
    // A negative low offset gives 0 fingers.
    if (range.low < 0)
        return 0;
    int fingers = 0;
    bool barre = false;
    int previous = -1; // offset of the string above, when held by a finger
    for (int s = 6; s >= 1; --s) {
        const std::uint8_t f = v.fret(s);
        if (!isPlayed(f)) {
            // A string that is not played breaks the sharing of one finger between its neighbours.
            previous = -1;
            continue;
        }
        if (f == range.low) {
            barre = true;
            previous = -1;
        } else {
            if (f != previous)
                ++fingers;
            previous = f;
        }
    }
    return fingers + (barre ? 1 : 0);
}

std::vector<Fault> verifyLibrary(const ChordLibrary &library, const VerifyOptions &options)
{
    return Checker(library, options).run();
}

QString describe(const Fault &fault, const ChordLibrary &library)
{
    // The quoted short name is added only for a chord number within the library and the slot only
    // when it is above 0, e.g. chord 3 "7", slot 2: message [wrong-note].
    QString out = QStringLiteral("chord %1").arg(fault.chord);
    if (fault.chord >= 1 && static_cast<std::size_t>(fault.chord) <= library.chords.size())
        out += QStringLiteral(" \"%1\"").arg(library.chords[static_cast<std::size_t>(fault.chord - 1)].shortName);
    if (fault.slot > 0)
        out += QStringLiteral(", slot %1").arg(fault.slot);
    return out + QStringLiteral(": ") + fault.message + QStringLiteral(" [%1]").arg(QLatin1StringView(ruleName(fault.rule)));
}

const char *ruleName(Rule rule)
{
    // These names are the tags shown in brackets by describe and by the generator's
    // dropped-voicing reasons.
    switch (rule) {
    case Rule::UnknownChordType: return "unknown-chord-type";
    case Rule::NoVariants: return "no-variants";
    case Rule::SlotAfterGap: return "slot-after-gap";
    case Rule::EmptySlotSortsFirst: return "empty-slot-sorts-first";
    case Rule::NoFret: return "no-fret";
    case Rule::WrongNote: return "wrong-note";
    case Rule::MissingTone: return "missing-tone";
    case Rule::GreenString: return "green-string";
    case Rule::GreenNotRoot: return "green-not-root";
    case Rule::GreenNotLowestRoot: return "green-not-lowest-root";
    case Rule::RedSilent: return "red-silent";
    case Rule::RedIsGreen: return "red-is-green";
    case Rule::RedNotChordTone: return "red-not-chord-tone";
    case Rule::RingNotChordTone: return "ring-not-chord-tone";
    case Rule::RingHidesMark: return "ring-hides-mark";
    case Rule::ShapeAboveBase: return "shape-above-base";
    case Rule::SpanTooWide: return "span-too-wide";
    case Rule::NeedlessStretch: return "needless-stretch";
    case Rule::TooManyFingers: return "too-many-fingers";
    case Rule::OffBoard: return "off-board";
    case Rule::DuplicateShape: return "duplicate-shape";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown";
}
