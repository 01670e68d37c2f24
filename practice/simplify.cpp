#include "simplify.h"

namespace practice {

std::string_view triadSymbol(const ChordType &type)
{
    // The tones the type cannot do without, and its fifth even where it may
    // be left out: a 7b13 keeps its fifth under the b13 and is no augmented
    // chord, an 11 leaves out its third and is a sus4.
    const unsigned req = type.toneBits(true) | (type.toneBits() & (1u << 7));
    const auto has = [req](int semitones) { return (req & (1u << semitones)) != 0; };
    if (!has(3) && !has(4)) {
        if (has(5))
            return "sus4";
        if (has(2))
            return "sus2";
        return "5";
    }
    if (has(3) && has(6) && !has(7))
        return "dim";
    if (has(4) && has(8) && !has(7))
        return "aug";
    return has(4) ? "maj" : "m";
}

int simplifiedType(const QStringList &shortNames, int type)
{
    const ChordType *t = findChordType(shortNames.value(type - 1));
    if (t == nullptr)
        return type;
    const QString triad = QString::fromLatin1(triadSymbol(*t));
    const qsizetype line = shortNames.indexOf(triad);
    return line < 0 ? type : static_cast<int>(line) + 1;
}

} // namespace practice
