/*
 * Works on a chord's variant slots. transpose moves each slot's baseFret by the root's two shifts,
 * wrapping by 12 once in either direction. order moves lower baseFret values forward by adjacent
 * swaps. nextSlot and prevSlot step the current slot number with wrap-around, and Random draws
 * numbers from a linear congruential seed.
 */
#include "variantset.h"

#include <utility>

namespace variants {

void transpose(VariantSlots &slots, int shift1, int shift2)
{
    for (auto &v : slots) {
        // Wide arithmetic: the shifts may come from a settings file unchecked.
        long long s = static_cast<long long>(shift1) + shift2 + v.baseFret;
        // E.g. shifts 2 and 1 on baseFret 10 give 13, which wraps to 1.
        if (s >= 12)
            s -= 12;
        if (s < 0)
            s += 12;
        v.baseFret = static_cast<std::uint8_t>(s & 0xFF);
    }
}

void order(VariantSlots &slots)
{
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < 6; ++i) {
            if (slots[i].baseFret > slots[i + 1].baseFret) {
                std::swap(slots[i], slots[i + 1]);
                swapped = true;
            }
        }
    }
}

int nextSlot(int loc, const VariantSlots &slots)
{
    const int n = loc + 1;
    // Stepping past slot 8, or onto a slot whose present byte is 0, returns to slot 1.
    if (n < 1 || n > 8 || slots[static_cast<std::size_t>(n - 1)].present == 0)
        return 1;
    return n;
}

int prevSlot(int loc)
{
    const int n = loc - 1;
    // Stepping back from slot 1 wraps to 8, whether or not slot 8 is present.
    return n == 0 ? 8 : n;
}

int Random::next(int range)
{
    m_seed = m_seed * 0x08088405u + 1u;
    // The new seed is scaled into the range by multiplying and keeping the bits above 32, instead
    // of taking a modulo.
    return static_cast<int>((static_cast<unsigned long long>(m_seed) * static_cast<unsigned int>(range)) >> 32);
}

} // namespace variants
