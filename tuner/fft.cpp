/*
 * Computes an in-place radix-2 FFT of one fixed size. The constructor builds the N/2 twiddles and
 * the bit-reversal table once. transform reorders the data by that table, then runs log2 N passes
 * of butterflies whose width doubles each pass. The inverse differs only in the sign of the
 * twiddles' imaginary part and is not scaled by 1/N.
 */
#include "fft.h"

#include <numbers>
#include <stdexcept>
#include <utility>

namespace tuner {

Fft::Fft(std::size_t size)
    : m_size(size)
{
    // size & (size − 1) clears the lowest set bit, so it is zero only for powers of two: 8 & 7 =
    // 0, but 12 & 11 = 8.
    if (size < 2 || (size & (size - 1)) != 0)
        throw std::invalid_argument("FFT size must be a power of two");
    m_twiddles.resize(size / 2);
    for (std::size_t k = 0; k < size / 2; ++k)
        m_twiddles[k] = std::polar(1.0, -2.0 * std::numbers::pi * double(k) / double(size));
    m_reversed.resize(size);
    int bits = 0;
    // bits ends as log2 of size, e.g. 3 for 8.
    while ((std::size_t(1) << bits) < size)
        ++bits;
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1U) << (bits - 1 - b);
        m_reversed[i] = r;
    }
}

void Fft::transform(std::vector<std::complex<double>> &data, bool inverse) const
{
    if (data.size() != m_size)
        throw std::invalid_argument("FFT input of the wrong size");
    for (std::size_t i = 0; i < m_size; ++i) {
        // Swaps each pair once, only from its smaller index; fixed points such as 0 and 7 stay
        // put.
        if (i < m_reversed[i])
            std::swap(data[i], data[m_reversed[i]]);
    }
    for (std::size_t half = 1; half < m_size; half *= 2) {
        // The stride into the N/2 twiddles: for N = 8 the widest pass (half 4) has step 1 and uses
        // all four twiddles, and k·step stays below N/2.
        const std::size_t step = m_size / (2 * half);
        for (std::size_t start = 0; start < m_size; start += 2 * half) {
            for (std::size_t k = 0; k < half; ++k) {
                // Written out: std::complex's operator* checks for infinities
                // on every product.
                const std::complex<double> w = m_twiddles[k * step];
                const double wr = w.real();
                // Conjugating the twiddle turns e^(−…) into e^(+…), which gives the inverse.
                const double wi = inverse ? -w.imag() : w.imag();
                const std::complex<double> x = data[start + k + half];
                const std::complex<double> t(wr * x.real() - wi * x.imag(), wr * x.imag() + wi * x.real());
                // The bottom is written first from the unchanged top, then the top takes t.
                data[start + k + half] = data[start + k] - t;
                data[start + k] += t;
            }
        }
    }
}

} // namespace tuner
