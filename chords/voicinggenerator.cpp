/*
 * Builds the guitar voicings of a chord by a depth-first search and ranks them. Search walks the
 * strings from 6 down to 1, trying each one muted and at every allowed fret. It prunes on tone,
 * bass order, inner mutes and span as it goes. Each finished shape reaches leaf, which checks the
 * required tones, asks judgeHand for the hand rules and costs the shape with the request's
 * weights. spreadAlongNeck picks a spaced subset of the ranked list, and toVariant turns one
 * voicing into a shape-file record with its root, fifth and ring marks.
 */
#include "voicinggenerator.h"

#include "guitar.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <tuple>

namespace chords {

namespace {

constexpr int Strings = 6;

int fretOf(const ShapeFrets &frets, int s)
{
    return frets[static_cast<std::size_t>(s - 1)];
}

// A string's note as a number that can be compared across strings; here it is used only to test
// whether a note lies above the bass note.
int keyOf(int s, int fret)
{
    return OpenStringKeys[static_cast<std::size_t>(s - 1)] + fret;
}

// Whether a fret needs a finger. On a movable shape an open string will become the shape's lowest
// fret, so 0 counts as held too; a muted string (−1) never counts.
bool held(int fret, bool movable)
{
    return movable ? fret >= 0 : fret > 0;
}

// The tone bit of an interval of any number of semitones: −8 and 4 both give bit 4.
unsigned toneBit(int semitones)
{
    return 1u << guitar::pitchClassOf(semitones);
}

// The fingers a shape with more than four held strings needs: a barre (or
// one finger per group of the lowest fret's strings that an open string
// splits), and the strings above it.
struct FingerCount {
    int fingers = 0;
    bool barre = false;
};

// Counts the held strings, and four or fewer take a finger each. Otherwise the strings at the
// lowest held fret form barre groups. The strings above that fret are counted one finger each, or,
// if that passes four, as runs of neighbours at the same fret.
FingerCount countFingers(const ShapeFrets &frets, bool movable)
{
    int heldCount = 0;
    int low = 1000;
    for (int s = 1; s <= Strings; ++s) {
        const int f = fretOf(frets, s);
        if (held(f, movable)) {
            ++heldCount;
            low = std::min(low, f);
        }
    }
    if (heldCount <= MaxFingers)
        return {heldCount, false};

    // Groups at the lowest fret, from string 6 to 1; an open string between
    // them lifts the barre.
    int groups = 0;
    // widest records whether some group holds two or more strings, which is what makes the result
    // a real barre. A muted string does not end a group; only an open one on a shape that is not
    // movable does.
    bool widest = false;
    int inGroup = 0;
    for (int s = Strings; s >= 1; --s) {
        const int f = fretOf(frets, s);
        if (held(f, movable) && f == low) {
            if (inGroup == 0)
                ++groups;
            ++inGroup;
            widest = widest || inGroup >= 2;
        } else if (f == 0 && !movable) {
            inGroup = 0;
        }
    }
    int single = 0;
    int runs = 0;
    int previous = -1;
    // single counts each held string above the lowest fret. runs counts stretches of neighbouring
    // such strings at one fret; a different fret, an unheld string or one at the lowest fret
    // breaks a stretch.
    for (int s = Strings; s >= 1; --s) {
        const int f = fretOf(frets, s);
        if (!held(f, movable) || f == low) {
            previous = -1;
            continue;
        }
        ++single;
        if (f != previous)
            ++runs;
        previous = f;
    }
    // Example, an F barre with frets {1,1,2,3,3,1} on strings 1..6: six strings are held and the
    // lowest fret is 1. Strings 6, 2 and 1 form one group, since a higher fret does not split it.
    // Strings 5, 4 and 3 are single, so the shape takes 1 + 3 = 4 fingers with a barre.
    if (groups + single <= MaxFingers)
        return {groups + single, widest};
    // Runs held by one finger lying flat: a partial barre.
    return {groups + runs, true};
}

} // namespace

int stringPitch(int s, int fret)
{
    return guitar::pitchClass(s, fret);
}

// Measures the shape in one pass: the sounding strings, the thickest and thinnest of them, and the
// held fret range. It then sorts each muted string into inner or outer, counts the fingers and
// sets the first fault in the order tested below.
HandShape judgeHand(const ShapeFrets &frets, bool movable, bool allowStretch)
{
    HandShape h;
    int lowest = 0;  // the thickest sounding string
    int highest = 0; // the thinnest
    int low = 1000;
    int high = -1;
    for (int s = 1; s <= Strings; ++s) {
        const int f = fretOf(frets, s);
        if (f < 0)
            continue;
        ++h.sounding;
        lowest = std::max(lowest, s);
        highest = highest == 0 ? s : std::min(highest, s);
        if (held(f, movable)) {
            low = std::min(low, f);
            high = std::max(high, f);
        }
    }
    // With nothing held (all strings open or muted on a shape that is not movable), span and
    // position stay 0.
    if (high >= 0) {
        h.span = high - low + 1;
        h.position = low;
    }
    for (int s = 1; s <= Strings; ++s) {
        if (fretOf(frets, s) >= 0)
            continue;
        // Only a muted string strictly between the thinnest and thickest sounding strings is
        // inner. When no string sounds, every muted string counts as outer.
        if (h.sounding > 0 && s > highest && s < lowest)
            ++h.innerMuted;
        else
            ++h.outerMuted;
    }
    const FingerCount fc = countFingers(frets, movable);
    h.fingers = fc.fingers;
    h.barre = fc.barre;

    // The order of these tests decides which fault a shape with several faults reports: too few
    // strings, then inner mutes, then span, then fingers.
    if (h.sounding < MinSoundingStrings)
        h.fault = HandFault::TooFewStrings;
    else if (h.innerMuted > 1)
        h.fault = HandFault::MutedInside;
    else if (h.span > (allowStretch ? StretchSpan : HandSpan))
        h.fault = HandFault::SpanTooWide;
    else if (h.fingers > MaxFingers)
        h.fault = HandFault::TooManyFingers;
    return h;
}

namespace {

class Search {
public:
    // The root's bit is always in m_tones, and the bass defaults to the root. The third watched
    // for doubling is the major one if the chord has it, else the minor one, else none (0).
    explicit Search(const VoicingRequest &r)
        : m_r(r), m_tones(r.required | r.optional | 1u), m_bass(r.bass.value_or(r.root) % 12),
          m_spanLimit(r.allowStretch ? StretchSpan : HandSpan)
    {
        m_frets.fill(-1);
        if (m_tones & toneBit(4))
            m_third = 4;
        else if (m_tones & toneBit(3))
            m_third = 3;
    }

    std::vector<Voicing> run()
    {
        descend(Strings, -1, 1000, -1, 0);
        // Ties on cost and position fall to the frets, compared from string 6 to 1 with the lowest
        // first. Two different shapes always differ there, so the order is total.
        std::sort(m_out.begin(), m_out.end(), [](const Voicing &a, const Voicing &b) {
            if (a.cost != b.cost)
                return a.cost < b.cost;
            if (a.hand.position != b.hand.position)
                return a.hand.position < b.hand.position;
            for (int s = Strings; s >= 1; --s) {
                if (fretOf(a.frets, s) != fretOf(b.frets, s))
                    return fretOf(a.frets, s) < fretOf(b.frets, s);
            }
            return false;
        });
        // maxCount 0 keeps every voicing. The cut comes after sorting, so it keeps the cheapest
        // ones.
        if (m_r.maxCount > 0 && m_out.size() > m_r.maxCount)
            m_out.resize(m_r.maxCount);
        return std::move(m_out);
    }

private:
    // String s next; bassKey −1 until a string sounds; low/high the held
    // frets so far; pendingMutes the muted strings since the last sounding one.
    void descend(int s, int bassKey, int low, int high, int pendingMutes)
    {
        if (s == 0) {
            leaf();
            return;
        }
        // Every level of the recursion shares m_frets. Each level writes only its own string's
        // slot and sets it back to −1 before returning, so leaf always sees the current path.
        auto &slot = m_frets[static_cast<std::size_t>(s - 1)];
        // Muted.
        slot = -1;
        const int innerSoFar = m_inner;
        // The muted branch runs first. Before the bass sounds, a muted string belongs to the run
        // from string 6 and is not pending. After the bass, each muted string adds one to
        // pendingMutes, and these become inner only if a later string sounds.
        descend(s - 1, bassKey, low, high, bassKey < 0 ? 0 : pendingMutes + 1);

        const bool first = bassKey < 0;
        // A string that sounds after muted ones makes them inner.
        const int inner = innerSoFar + (first ? 0 : pendingMutes);
        // More than one inner mute can never become legal again, so no sounding choice is tried on
        // this string; the muted branch above has already covered the rest.
        if (inner > 1)
            return;
        // A movable shape starts at lowestFret. Otherwise the open string is tried too, and only
        // the held frets must lie in lowestFret..highestFret.
        const int from = m_r.movable ? m_r.lowestFret : 0;
        for (int f = from; f <= m_r.highestFret; ++f) {
            const bool isHeld = held(f, m_r.movable);
            if (isHeld && f < m_r.lowestFret)
                continue;
            const int pc = stringPitch(s, f);
            // The first sounding string, the thickest, must sound the bass pitch class, even when
            // that pitch class is not one of the chord's tones. Every later string must sound a
            // chord tone whose key lies above the bass key.
            if (first) {
                if (pc != m_bass)
                    continue;
            } else {
                if (!(m_tones & toneBit(pc - m_r.root)))
                    continue;
                if (keyOf(s, f) <= bassKey)
                    continue;
            }
            int nlow = low;
            int nhigh = high;
            if (isHeld) {
                nlow = std::min(low, f);
                nhigh = std::max(high, f);
                // Only held frets widen the range. For example, with frets 2 and 5 held and a
                // 4-fret limit, fret 6 gives 6 − 2 + 1 = 5 and is skipped.
                if (nhigh - nlow + 1 > m_spanLimit)
                    continue;
            }
            slot = f;
            m_inner = inner;
            descend(s - 1, first ? keyOf(s, f) : bassKey, nlow, nhigh, 0);
        }
        // Restoring the inner count and the slot lets the caller's next choice start from the
        // state it had.
        m_inner = innerSoFar;
        slot = -1;
    }

    // Runs once for each complete shape. It gathers the sounding tones relative to the root and
    // counts the strings that sound the chosen third.
    void leaf()
    {
        unsigned sounding = 0;
        int thirds = 0;
        for (int s = 1; s <= Strings; ++s) {
            const int f = fretOf(m_frets, s);
            if (f < 0)
                continue;
            const int rel = guitar::pitchClassOf(stringPitch(s, f) - m_r.root);
            sounding |= toneBit(rel);
            if (m_third > 0 && rel == m_third)
                ++thirds;
        }
        // A shape missing a required tone or the root is dropped. The root is tested on its own
        // because the request's required set need not contain bit 0.
        if ((sounding & m_r.required) != m_r.required || !(sounding & 1u))
            return;
        Voicing v;
        v.frets = m_frets;
        v.hand = judgeHand(m_frets, m_r.movable, m_r.allowStretch);
        if (!v.hand.playable())
            return;
        v.tones = sounding;
        v.doubledThirds = std::max(0, thirds - 1);
        const RankWeights &w = m_r.weights;
        // Example with the default weights, the F barre {1,1,2,3,3,1}: 4 fingers × 2 + barre 3 +
        // span 3 × 2 + position 1 × 2 = 19. It has no mutes, sounds its third A on only one string
        // and needs no stretch.
        v.cost = w.finger * v.hand.fingers + (v.hand.barre ? w.barre : 0) + w.spanFret * v.hand.span
            + w.positionFret * v.hand.position + w.outerMute * v.hand.outerMuted + w.innerMute * v.hand.innerMuted
            + w.doubledThird * v.doubledThirds + (v.hand.stretch() ? w.stretch : 0);
        m_out.push_back(v);
    }

    const VoicingRequest &m_r;
    unsigned m_tones;
    int m_bass;
    int m_spanLimit;
    int m_third = 0;
    int m_inner = 0;
    ShapeFrets m_frets{};
    std::vector<Voicing> m_out;
};

} // namespace

std::vector<Voicing> generateVoicings(const VoicingRequest &request)
{
    // A root or bass outside 0..11 gives an empty list, with no search.
    if (request.root < 0 || request.root > 11 || (request.bass && (*request.bass < 0 || *request.bass > 11)))
        return {};
    return Search(request).run();
}

// Example, ranked positions 1, 1, 3, 5 with count 4 and gap 2: the first pass takes ranks 0, 2 and
// 3, skipping rank 1 because it lies 0 frets from rank 0. The second pass adds rank 1, and the
// result is positions 1, 1, 3, 5. A count of 0 gives an empty list.
std::vector<Voicing> spreadAlongNeck(const std::vector<Voicing> &ranked, std::size_t count, int gap)
{
    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < ranked.size() && taken.size() < count; ++i) {
        const bool apart = std::all_of(taken.begin(), taken.end(), [&](std::size_t t) {
            return std::abs(ranked[t].hand.position - ranked[i].hand.position) >= gap;
        });
        if (apart)
            taken.push_back(i);
    }
    for (std::size_t i = 0; i < ranked.size() && taken.size() < count; ++i) {
        if (std::find(taken.begin(), taken.end(), i) == taken.end())
            taken.push_back(i);
    }
    // Sorting by position and then by rank index keeps the better of two voicings at the same
    // position first.
    std::sort(taken.begin(), taken.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(ranked[a].hand.position, a) < std::tie(ranked[b].hand.position, b);
    });
    std::vector<Voicing> out;
    out.reserve(taken.size());
    for (std::size_t i : taken)
        out.push_back(ranked[i]);
    return out;
}

// Finds the open strings and the sounding fret range, then writes each fret relative to the base
// fret. It then places the green mark, the red mark (with at most one ring for the fifth) and
// rings on muted treble strings, at most two rings in all.
ChordVariant toVariant(const Voicing &voicing, const VoicingRequest &request)
{
    const ShapeFrets &frets = voicing.frets;
    const unsigned tones = request.required | request.optional | 1u;
    bool open = false;
    int low = 1000;
    int high = -1;
    for (int s = 1; s <= Strings; ++s) {
        const int f = fretOf(frets, s);
        if (f < 0)
            continue;
        if (f == 0)
            open = true;
        low = std::min(low, f);
        high = std::max(high, f);
    }
    ChordVariant v;
    v.present = 1;
    // A shape with no sounding string becomes an all-muted record marked present, with no marks
    // set.
    if (high < 0) {
        v.stringFret.fill(ChordVariant::Muted);
        return v;
    }
    // Example: frets {0,1,0,2,3,−1} give base 0 and offsets equal to the frets. On a movable shape
    // the base is also 0, because low counts the open strings too.
    const int base = (!request.movable && open) ? 0 : low;
    v.baseFret = static_cast<std::uint8_t>(base);
    for (int s = 1; s <= Strings; ++s) {
        const int f = fretOf(frets, s);
        v.stringFret[static_cast<std::size_t>(s - 1)] = f < 0 ? ChordVariant::Muted
                                                              : static_cast<std::uint8_t>(f - base);
    }

    auto pitchAt = [&](int s, int fret) { return guitar::pitchClassOf(stringPitch(s, fret) - request.root); };
    int lowest = 0; // the thickest sounding string
    for (int s = Strings; s >= 1 && lowest == 0; --s) {
        if (fretOf(frets, s) >= 0)
            lowest = s;
    }
    // On a slash chord whose bass is not the root, green goes on the thickest sounding string.
    // Otherwise it goes on the thickest string that sounds the root, and it is not set if no
    // string does.
    if (request.bass && *request.bass != guitar::pitchClassOf(request.root)) {
        // A slash chord: the bass played is the one asked for, on the lowest string.
        v.greenString = static_cast<std::uint8_t>(lowest);
    } else {
        for (int s = Strings; s >= 1; --s) {
            if (fretOf(frets, s) >= 0 && pitchAt(s, fretOf(frets, s)) == 0) {
                v.greenString = static_cast<std::uint8_t>(s);
                break;
            }
        }
    }

    // The reach the rings may use: from the base fret (an open string, or
    // the lowest held one) to the highest offset, widened to the hand's span.
    const int reachLow = 0;
    // withinReach measures from the base fret (offset 0) to the larger of the shape's top offset
    // and the ring's offset. For example, with base 0, top offset 3 and a 4-fret hand, offset 3
    // gives 3 − 0 + 1 = 4 and fits, while offset 4 gives 5 and does not.
    const int reachHigh = high - base;
    const int limit = voicing.hand.stretch() ? StretchSpan : HandSpan;
    auto withinReach = [&](int offset) {
        return std::max(reachHigh, offset) - std::min(reachLow, offset) + 1 <= limit;
    };
    int fifth = -1;
    // The fifth is the perfect one if the chord has it, else the diminished one, else the
    // augmented one. When the chord has none of them, no red mark is placed.
    for (int t : {7, 6, 8}) {
        if (tones & toneBit(t)) {
            fifth = t;
            break;
        }
    }
    int rings = 0;
    auto addRing = [&](int s, int offset) {
        if (rings == 0) {
            v.ring1String = static_cast<std::uint8_t>(s);
            v.ring1Fret = static_cast<std::uint8_t>(offset);
        } else {
            v.ring2String = static_cast<std::uint8_t>(s);
            v.ring2Fret = static_cast<std::uint8_t>(offset);
        }
        ++rings;
    };

    const int g = v.greenString;
    // Red goes first to the green string's thicker neighbour if that string sounds the fifth. If
    // the neighbour is muted and thicker than the bass string, the lowest reachable offset that
    // gives the fifth there becomes a ring. Failing both, the thinner neighbour is used if it
    // sounds the fifth.
    if (g >= 1 && fifth >= 0) {
        const int below = g + 1;
        if (below <= Strings && fretOf(frets, below) >= 0 && pitchAt(below, fretOf(frets, below)) == fifth) {
            v.redString = static_cast<std::uint8_t>(below);
        } else if (below <= Strings && fretOf(frets, below) < 0 && below > lowest) {
            for (int offset = 1; offset <= 15; ++offset) {
                if (withinReach(offset) && pitchAt(below, base + offset) == fifth) {
                    v.redString = static_cast<std::uint8_t>(below);
                    addRing(below, offset);
                    break;
                }
            }
        }
        if (v.redString == 0 && g - 1 >= 1 && fretOf(frets, g - 1) >= 0
            && pitchAt(g - 1, fretOf(frets, g - 1)) == fifth)
            v.redString = static_cast<std::uint8_t>(g - 1);
    }

    // Rings on muted strings above the bass: a chord tone the hand reaches,
    // above the bass note.
    const int bassKey = keyOf(lowest, fretOf(frets, lowest));
    // Muted strings thinner than the bass get rings, from string 1 upward, until two rings exist.
    // Each ring goes at the lowest reachable offset whose note lies above the bass and is a chord
    // tone other than the root.
    for (int s = 1; s < lowest && rings < 2; ++s) {
        if (fretOf(frets, s) >= 0)
            continue;
        for (int offset = 1; offset <= 15; ++offset) {
            if (!withinReach(offset) || keyOf(s, base + offset) <= bassKey)
                continue;
            const int rel = pitchAt(s, base + offset);
            if (rel != 0 && (tones & toneBit(rel))) {
                addRing(s, offset);
                break;
            }
        }
    }
    return v;
}

} // namespace chords
