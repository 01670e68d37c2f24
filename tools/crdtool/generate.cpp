#include "generate.h"

#include "chordnamer.h"
#include "chordtypes.h"
#include "verify.h"
#include "voicinggenerator.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

class Raiser {
public:
    Raiser(ChordLibrary &library, const GenerateOptions &options)
        : m_library(library), m_options(options), m_namer(names(library, false), names(library, true))
    {}

    GenerateReport run()
    {
        for (std::size_t k = 0; k < m_library.chords.size(); ++k) {
            ChordEntry &c = m_library.chords[k];
            const ChordType *type = findChordType(c.shortName.trimmed());
            if (!type || (!m_options.only.isEmpty() && !m_options.only.contains(c.shortName.trimmed())))
                continue;
            raise(static_cast<int>(k) + 1, c, *type);
        }
        return std::move(m_report);
    }

private:
    static QStringList names(const ChordLibrary &library, bool longNames)
    {
        QStringList out;
        for (const ChordEntry &c : library.chords)
            out.append(longNames ? c.longName : c.shortName);
        return out;
    }

    // The faults of one variant checked alone, as slot 1 of its chord.
    [[nodiscard]] std::vector<Fault> faults(const ChordEntry &c, const ChordVariant &v, bool stretch) const
    {
        ChordLibrary one;
        ChordEntry e;
        e.shortName = c.shortName;
        e.longName = c.longName;
        e.variants.fill(parkedSlot());
        e.variants[0] = v;
        e.stretch[0] = stretch;
        one.chords.push_back(e);
        return verifyLibrary(one);
    }

    // Why a variant is no voicing of chord number `number`, or an empty text.
    [[nodiscard]] QString why(int number, const ChordEntry &c, const ChordVariant &v, bool stretch) const
    {
        const std::vector<Fault> f = faults(c, v, stretch);
        if (!f.empty())
            return f.front().message + QStringLiteral(" [%1]").arg(QLatin1StringView(ruleName(f.front().rule)));
        const chords::ShapeFrets frets = chords::variantFrets(v);
        const chords::HandShape hand = chords::judgeHand(frets, true, stretch);
        if (!hand.playable())
            return QStringLiteral("the hand's rules refuse it (%1 fingers, %2 frets, %3 muted inside)")
                .arg(hand.fingers)
                .arg(hand.span)
                .arg(hand.innerMuted);
        for (const chords::ChordName &n : m_namer.name(frets)) {
            if (n.type == number && n.root == 0 && n.kind != chords::ChordName::Kind::NoFifth)
                return {};
        }
        return QStringLiteral("the chord namer does not name it %1").arg(c.shortName);
    }

    // True when the namer's first name for the shape is the type itself:
    // the shape says this chord and no other of the library.
    [[nodiscard]] bool namedFirst(int number, const ChordVariant &v) const
    {
        const std::vector<chords::ChordName> names = m_namer.name(chords::variantFrets(v));
        return !names.empty() && names.front().type == number && names.front().root == 0;
    }

    // The record of a generated shape with the marks that pass the checks.
    [[nodiscard]] std::optional<ChordVariant> marked(int number, const ChordEntry &c, const chords::Voicing &voicing,
                                                     const chords::VoicingRequest &request) const
    {
        ChordVariant v = chords::toVariant(voicing, request);
        const bool stretch = voicing.hand.stretch();
        if (why(number, c, v, stretch).isEmpty())
            return v;
        // Without the rings, and without a red mark that needs one.
        const int red = v.redString;
        const bool redOnRing = red != 0 && !isPlayed(v.fret(red));
        v.ring1String = v.ring1Fret = v.ring2String = v.ring2Fret = 0;
        if (redOnRing)
            v.redString = 0;
        if (why(number, c, v, stretch).isEmpty())
            return v;
        v.redString = 0;
        if (why(number, c, v, stretch).isEmpty())
            return v;
        return std::nullopt;
    }

    void raise(int number, ChordEntry &c, const ChordType &type)
    {
        struct Kept {
            ChordVariant v;
            bool stretch = false;
            int rank = 0; // the order within equal base frets
        };
        std::vector<Kept> kept;
        for (std::size_t s = 0; s < c.variants.size(); ++s) {
            const ChordVariant &v = c.variants[s];
            if (v.present == 0)
                continue;
            const QString reason = why(number, c, v, c.stretch[s]);
            if (reason.isEmpty()) {
                kept.push_back({v, c.stretch[s], static_cast<int>(kept.size())});
            } else {
                m_report.dropped.append(QStringLiteral("chord %1 \"%2\", slot %3 (base %4): %5")
                                            .arg(number)
                                            .arg(c.shortName)
                                            .arg(s + 1)
                                            .arg(v.baseFret)
                                            .arg(reason));
            }
        }
        const int existing = static_cast<int>(kept.size());

        chords::VoicingRequest request;
        request.root = 0;
        request.required = type.toneBits(true);
        request.optional = type.toneBits() & ~request.required;
        request.movable = true;
        request.lowestFret = 0;
        request.highestFret = m_options.highestBase + chords::StretchSpan - 1;

        auto candidates = [&](bool stretch) {
            request.allowStretch = stretch;
            std::vector<std::pair<ChordVariant, bool>> out;
            for (const chords::Voicing &voicing : chords::generateVoicings(request)) {
                if (voicing.hand.position > m_options.highestBase || voicing.hand.stretch() != stretch)
                    continue;
                const bool same = std::any_of(kept.begin(), kept.end(), [&](const Kept &k) {
                    return chords::variantFrets(k.v) == voicing.frets;
                });
                if (same)
                    continue;
                if (const auto v = marked(number, c, voicing, request))
                    out.emplace_back(*v, stretch);
            }
            return out;
        };
        std::vector<std::pair<ChordVariant, bool>> pool = candidates(false);
        if (existing + static_cast<int>(pool.size()) < m_options.atLeast) {
            const auto wide = candidates(true);
            pool.insert(pool.end(), wide.begin(), wide.end());
        }

        // The voicings written before keep their slots, so that a sequence
        // naming a variant of the chord gets the same shape. The new ones
        // follow: in slots up to 6 (which the program sorts by base fret)
        // walking up the neck from the last of them, each the best shape of
        // the lowest position at least two frets from every position taken;
        // in slots 7 and 8 (never sorted) the best such shape anywhere. A
        // position one fret from the others comes before a repeated one.
        const std::vector<Kept> written = kept;
        std::vector<bool> used(pool.size(), false);
        std::vector<bool> first(pool.size(), false);
        for (std::size_t i = 0; i < pool.size(); ++i)
            first[i] = namedFirst(number, pool[i].first);
        auto apart = [&](int base, int gap) {
            return std::all_of(kept.begin(), kept.end(),
                               [&](const Kept &k) { return std::abs(k.v.baseFret - base) >= gap; });
        };
        // The shape for the next slot: among those at minBase or above, the
        // lowest (or, with lowestFirst false, the best) at least two frets
        // from every position taken, else one fret, else the best; the
        // shapes the namer calls by this type first go before all others.
        auto pick = [&](int minBase, bool lowestFirst) -> std::optional<std::size_t> {
            for (bool named : {true, false}) {
                for (int gap : {2, 1, 0}) {
                    std::optional<std::size_t> best;
                    for (std::size_t i = 0; i < pool.size(); ++i) {
                        const int base = pool[i].first.baseFret;
                        if (used[i] || base < minBase || !apart(base, gap) || (named && !first[i]))
                            continue;
                        if (!lowestFirst)
                            return i;
                        if (!best || base < pool[*best].first.baseFret)
                            best = i;
                    }
                    if (best)
                        return best;
                }
            }
            return std::nullopt;
        };
        auto take = [&](std::size_t i) {
            used[i] = true;
            kept.push_back({pool[i].first, pool[i].second, static_cast<int>(kept.size())});
        };
        while (kept.size() < 8) {
            const std::size_t slot = kept.size() + 1;
            const int minBase = slot <= 6 && !kept.empty() ? kept.back().v.baseFret : 0;
            const std::optional<std::size_t> i = pick(minBase, slot <= 6);
            if (!i)
                break;
            take(*i);
        }
        if (static_cast<int>(kept.size()) < m_options.atLeast
            && static_cast<int>(written.size() + pool.size()) > static_cast<int>(kept.size())) {
            // Too few shapes lie above the written ones: spread over the whole
            // neck and sort slots 1..8 by base fret; the written voicings move.
            kept = written;
            used.assign(pool.size(), false);
            for (bool named : {true, false}) {
                for (int gap : {2, 1, 0}) {
                    for (std::size_t i = 0; i < pool.size() && kept.size() < 8; ++i) {
                        if (!used[i] && apart(pool[i].first.baseFret, gap) && (first[i] || !named))
                            take(i);
                    }
                }
            }
            std::stable_sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) {
                return a.v.baseFret != b.v.baseFret ? a.v.baseFret < b.v.baseFret : a.rank < b.rank;
            });
            if (!written.empty())
                m_report.moved.append(QStringLiteral("chord %1 \"%2\"").arg(number).arg(c.shortName));
        }
        m_report.added += static_cast<int>(kept.size() - written.size());
        c.variants.fill(parkedSlot());
        c.stretch.fill(false);
        c.slotLines.fill(0);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            c.variants[i] = kept[i].v;
            c.stretch[i] = kept[i].stretch;
        }
        if (static_cast<int>(kept.size()) < m_options.atLeast) {
            m_report.tooFew.append(
                QStringLiteral("chord %1 \"%2\": %3 voicings").arg(number).arg(c.shortName).arg(kept.size()));
        }
    }

    ChordLibrary &m_library;
    GenerateOptions m_options;
    chords::ChordNamer m_namer;
    GenerateReport m_report;
};

} // namespace

GenerateReport raiseLibrary(ChordLibrary &library, const GenerateOptions &options)
{
    return Raiser(library, options).run();
}
