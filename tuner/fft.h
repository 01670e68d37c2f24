#pragma once

// A radix-2 complex FFT of a fixed size, its twiddles and bit reversal made
// once (the tuner runs it some hundred times a second on the same size).

#include <complex>
#include <cstddef>
#include <vector>

namespace tuner {

class Fft {
public:
    // size: a power of two from 2 up; anything else throws std::invalid_argument.
    explicit Fft(std::size_t size);

    [[nodiscard]] std::size_t size() const { return m_size; }

    // In place, data.size() == size(). forward: e^(−2πi kn/N); inverse
    // (unscaled): e^(+2πi kn/N).
    void forward(std::vector<std::complex<double>> &data) const { transform(data, false); }
    void inverse(std::vector<std::complex<double>> &data) const { transform(data, true); }

private:
    void transform(std::vector<std::complex<double>> &data, bool inverse) const;

    std::size_t m_size;
    std::vector<std::complex<double>> m_twiddles; // e^(−2πi k/N), k < N/2
    std::vector<std::size_t> m_reversed;
};

} // namespace tuner
