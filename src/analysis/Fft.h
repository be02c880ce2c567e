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
    void forwardSmall(std::span<const float> in, std::span<std::complex<float>> out);

    int size_;
    int half_;
    bool wide_;                             // the CPU runs the eight-lane kernels
    std::vector<float> splitRe_, splitIm_;  // e^(−2πik/N), k < half_

    // Vectorised path (half_ ≥ 64): decimation in frequency down to blocks of 8, then one pass of
    // 8-point transforms that also undoes the bit-reversed block order.
    // Per pass three numbers: radix (2 or 4), span h (a butterfly joins k, k + h, … of each block of
    // radix × h elements) and the offset of its twiddles (cos and sin arrays, in the order it reads them).
    std::vector<int> passes_;
    std::vector<float> twiddles_;
    std::vector<int> blockOrder_;  // bit-reversed block index, half_ / 8 entries

    // Scalar path for the small sizes: bit-reversed load, then radix-2 stages.
    std::vector<int> bitReverse_;   // half_ entries
    std::vector<float> twiddleRe_;  // per stage of half-size h: cos(−πk/h) at [h + k]
    std::vector<float> twiddleIm_;

    // Work arrays: the half-size sequence (re, im) and its spectrum (re, im, one wrap-around entry
    // each), with slack for 64-byte alignment; forward() finds the aligned start on every call, so
    // copies of an Fft stay valid.
    std::vector<float> work_;
};
