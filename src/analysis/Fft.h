// Our real-input FFT: a complex FFT of half the size on the packed even/odd samples, followed by the
// split step that separates the two halves into the real spectrum.
#pragma once

#include <complex>
#include <span>
#include <vector>

class Fft {
public:
    // Throws std::invalid_argument("FFT-Größe muss Zweierpotenz ≥ 4 sein") unless size is a power of
    // two of at least 4.
    explicit Fft(int size);

    int size() const { return size_; }

    // in: size() real samples; out: size()/2 + 1 bins, unnormalised (X[k] = Σ x[n] e^(−2πikn/N)).
    // Allocates nothing.
    void forward(std::span<const float> in, std::span<std::complex<float>> out);

private:
    int size_;
    int half_;
    std::vector<int> bitReverse_;   // half_ entries
    std::vector<float> twiddleRe_;  // per stage of half-size h: cos(−πk/h) at [h + k]
    std::vector<float> twiddleIm_;
    std::vector<std::complex<float>> split_;  // e^(−2πik/N), k < half_
    std::vector<float> re_, im_;              // work arrays, half_ each
};
