/*
 * Builds the recogniser's kind table once, by looking each row of Kinds up in chordTypes() by its
 * symbol, and answers lookups on it: a type row to its kind index, a symbol to its type row, and a
 * label to its tone mask or its MIREX name. chordKinds() keeps the table in a function-local
 * static, so makeKinds runs on the first call, and a symbol missing from chordTypes() is thrown as
 * an AppError at that point.
 */
#include "chordkinds.h"

#include "guitar.h"

#include "chordtypes.h"

namespace {

struct KindRow {
    std::string_view symbol; // as in chordTypes()
    std::string_view mirex;
};

// The vocabulary of the recogniser: MIREX's "sevenths".
constexpr KindRow Kinds[] = {
    {"maj", "maj"}, {"m", "min"}, {"7", "7"}, {"maj7", "maj7"}, {"m7", "min7"},
};

std::vector<ChordKind> makeKinds()
{
    std::vector<ChordKind> out;
    for (const KindRow &k : Kinds) {
        const int row = chordTypeRow(k.symbol);
        if (row < 0)
            throw AppError(QStringLiteral("Chord kind %1 is not a chord type").arg(QLatin1String(k.symbol)));
        // The tone mask is copied from the type's tone bits, so a kind's template always matches
        // the library's own definition of that chord type.
        out.push_back({row, k.mirex, static_cast<ToneMask>(chordTypes()[static_cast<size_t>(row)].toneBits())});
    }
    return out;
}

} // namespace

const std::vector<ChordKind> &chordKinds()
{
    static const std::vector<ChordKind> kinds = makeKinds();
    return kinds;
}

int kindOfType(int type)
{
    const std::vector<ChordKind> &kinds = chordKinds();
    for (size_t k = 0; k < kinds.size(); ++k)
        if (kinds[k].type == type)
            return static_cast<int>(k);
    return -1;
}

// Linear search with an exact match on the symbol, so "m7" finds the row and "min7" does not; the
// first matching row wins.
int chordTypeRow(std::string_view symbol)
{
    const std::vector<ChordType> &types = chordTypes();
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].symbol == symbol)
            return static_cast<int>(i);
    return -1;
}

ToneMask labelTones(const ChordLabel &label)
{
    if (label.isNoChord())
        return 0;
    const std::vector<ChordType> &types = chordTypes();
    if (label.type >= 0 && static_cast<size_t>(label.type) < types.size())
        return static_cast<ToneMask>(types[static_cast<size_t>(label.type)].toneBits());
    // A type row outside chordTypes() falls back to the first kind's tones, which is maj in table
    // order.
    return chordKinds().front().tones;
}

QString mirexLabel(const ChordLabel &label)
{
    if (label.isNoChord())
        return QStringLiteral("N");
    const int kind = kindOfType(label.type);
    const std::vector<ChordType> &types = chordTypes();
    // The name is chosen in this order: the kind's MIREX name ("m7" gives "min7"), then the type's
    // own chordTypes() symbol for a type outside the table, then "maj" for a row that is out of
    // range.
    const std::string_view name = kind >= 0 ? chordKinds()[static_cast<size_t>(kind)].mirex
                                  : label.type >= 0 && static_cast<size_t>(label.type) < types.size()
                                      ? types[static_cast<size_t>(label.type)].symbol
                                      : std::string_view("maj");
    return QStringLiteral("%1:%2").arg(QLatin1StringView(QByteArrayView(guitar::soundingName(label.root))),
                                       QLatin1String(name.data(), static_cast<qsizetype>(name.size())));
}
