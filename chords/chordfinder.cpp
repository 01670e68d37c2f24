/*
 * Turns typed chord text into a FoundChord. The text is read as a symbol. A library type with no
 * slash bass is returned as that type; anything else gets voicings from the generator. voicingsFor
 * writes back the VoicingRequest it settled on, so find can tell whether every required tone
 * survived by comparing required masks, and can turn each voicing into a variant with the request
 * that made it.
 */
#include "chordfinder.h"

#include <bit>

namespace chords {

QString builtCaption()
{
    return QStringLiteral("построено программой");
}

QString noPlayableShapeText()
{
    return QStringLiteral("Нет удобной аппликатуры");
}

ChordFinder::ChordFinder(const QStringList &shortNames) : m_mapper(shortNames)
{}

namespace {

// The voicings a request has, spread along the neck for the slots.
std::vector<Voicing> spread(const VoicingRequest &request)
{
    // The generator's ranked list is handed to spreadAlongNeck with FoundVoicings, the
    // dictionary's slot count.
    return spreadAlongNeck(generateVoicings(request), FoundVoicings);
}

} // namespace

std::vector<Voicing> ChordFinder::voicingsFor(const ChordSymbol &symbol, const ChordShape &shape, bool withBass,
                                              VoicingRequest &request) const
{
    // Starts from a fresh request, because the caller reads this one back as the request that
    // produced the returned voicings.
    request = VoicingRequest{};
    request.root = symbol.root;
    request.required = shape.required();
    request.optional = shape.optional();
    if (withBass)
        request.bass = symbol.bass;
    request.allowStretch = true;

    std::vector<Voicing> found = spread(request);
    if (!found.empty())
        return found;

    // The nearest chord with fewer tones: the fewest of the tensions (the
    // tones above root, third, fifth and seventh) left out, the best shape
    // deciding between equal counts.
    const unsigned tensions = request.required & ~static_cast<unsigned>(shape.core());
    const int count = std::popcount(tensions);
    for (int drop = 1; drop <= count; ++drop) {
        std::vector<Voicing> best;
        VoicingRequest bestRequest;
        // Walks every non-empty subset of tensions: for tensions 0b101, subset takes 0b101, 0b100
        // and 0b001, then 0 ends the loop.
        for (unsigned subset = tensions; subset != 0; subset = (subset - 1) & tensions) {
            if (std::popcount(subset) != drop)
                continue;
            VoicingRequest r = request;
            r.required &= ~subset;
            r.optional &= ~subset;
            const std::vector<Voicing> ranked = generateVoicings(r);
            // Compares only the cheapest voicing of each list; with the strict less-than, the
            // first subset met wins a tie.
            if (!ranked.empty() && (best.empty() || ranked.front().cost < best.front().cost)) {
                best = ranked;
                bestRequest = r;
            }
        }
        if (!best.empty()) {
            request = bestRequest;
            // Only the winning ranked list is spread along the neck, once, after all subsets of
            // this size have been tried.
            return spreadAlongNeck(best, FoundVoicings);
        }
    }
    // Reached only when dropping every tension still yields nothing; root and bass are kept, and
    // only the tones change.
    for (const ChordShape &simpler : shape.simpler()) {
        VoicingRequest r = request;
        r.required = simpler.required();
        r.optional = simpler.optional();
        found = spread(r);
        if (!found.empty()) {
            request = r;
            return found;
        }
    }
    // Nothing found: request still holds the values set at the top.
    return {};
}

FoundChord ChordFinder::find(QStringView text) const
{
    FoundChord out;
    // Look-alike letters are converted only when the text has some; otherwise the text is used as
    // it is.
    const QString latin = hasCyrillicLookalikes(text) ? latinLookalikes(text) : text.toString();
    const ChordSymbolResult parsed = parseChordSymbol(latin);
    if (!parsed.symbol) {
        out.message = parsed.error;
        return out;
    }
    const ChordSymbol &symbol = *parsed.symbol;
    out.letter = symbol.letter;
    out.accidental = symbol.accidental;
    out.root = symbol.root;
    // A bass equal to the root is dropped, so "C/C" is handled as plain C and can still match a
    // library type.
    if (symbol.bass && *symbol.bass != symbol.root)
        out.bass = symbol.bass;

    if (!out.bass) {
        // A zero from exactType means no exact library type, and the chord falls through to the
        // generator.
        if (const int type = m_mapper.exactType(symbol.shape)) {
            out.kind = FoundChord::Kind::Library;
            out.type = type;
            return out;
        }
    }

    out.kind = FoundChord::Kind::Generated;
    out.caption = builtCaption();
    VoicingRequest request;
    const bool withBass = out.bass.has_value();
    out.voicings = voicingsFor(symbol, symbol.shape, withBass, request);
    // Any dropped tension or simpler shape leaves request.required smaller than the symbol's
    // required mask, which marks the result incomplete.
    bool complete = request.required == symbol.shape.required();
    // When the slash bass makes every voicing fail, the bass is let go; this case always counts as
    // incomplete.
    if (out.voicings.empty() && withBass) {
        out.voicings = voicingsFor(symbol, symbol.shape, false, request);
        complete = false;
    }
    if (!complete)
        out.message = noPlayableShapeText();
    // Every variant is built with the final request, the one the voicings came from.
    for (const Voicing &v : out.voicings)
        out.variants.push_back(toVariant(v, request));
    return out;
}

} // namespace chords
