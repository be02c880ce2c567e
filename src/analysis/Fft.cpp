// Iterative radix-2 FFT on split real/imaginary arrays, so the butterfly loops vectorise; the real
// transform packs even and odd samples into one half-size complex sequence.
#include "analysis/Fft.h"

#include <cassert>
#include <cmath>
#include <stdexcept>

// Built for the baseline and for AVX2/FMA; the loader picks the best for the running CPU.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define PULSORIA_FFT_CLONES __attribute__((target_clones("arch=haswell", "default")))
#else
#define PULSORIA_FFT_CLONES
#endif

namespace {

bool isPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Loads z[m] = x[2m] + i x[2m+1] in bit-reversed order and runs the first two radix-2 stages on it
// (their twiddles are 1 and −i) in the same pass.
PULSORIA_FFT_CLONES
void loadAndRadix4(const float* __restrict in, const int* __restrict bitReverse, float* __restrict re,
                   float* __restrict im, int n) {
    for (int j = 0; j < n; j += 4) {
        const float* p0 = in + 2 * bitReverse[j];
        const float* p1 = in + 2 * bitReverse[j + 1];
        const float* p2 = in + 2 * bitReverse[j + 2];
        const float* p3 = in + 2 * bitReverse[j + 3];
        const float ar = p0[0] + p1[0], ai = p0[1] + p1[1];
        const float br = p0[0] - p1[0], bi = p0[1] - p1[1];
        const float cr = p2[0] + p3[0], ci = p2[1] + p3[1];
        const float dr = p2[0] - p3[0], di = p2[1] - p3[1];
        // d × (−i) = (di, −dr)
        re[j] = ar + cr, im[j] = ai + ci;
        re[j + 2] = ar - cr, im[j + 2] = ai - ci;
        re[j + 1] = br + di, im[j + 1] = bi - dr;
        re[j + 3] = br - di, im[j + 3] = bi + dr;
    }
}

PULSORIA_FFT_CLONES
void radix2Stage(float* __restrict re, float* __restrict im, const float* __restrict twRe, const float* __restrict twIm,
                 int n, int h) {
    const float* wr = twRe + h;
    const float* wi = twIm + h;
    for (int j = 0; j < n; j += 2 * h) {
        float* __restrict ar = re + j;
        float* __restrict ai = im + j;
        float* __restrict br = re + j + h;
        float* __restrict bi = im + j + h;
        for (int k = 0; k < h; ++k) {
            const float tr = br[k] * wr[k] - bi[k] * wi[k];
            const float ti = br[k] * wi[k] + bi[k] * wr[k];
            br[k] = ar[k] - tr;
            bi[k] = ai[k] - ti;
            ar[k] += tr;
            ai[k] += ti;
        }
    }
}

// Plain float arithmetic: std::complex multiplication would go through the slow NaN-checking path.
PULSORIA_FFT_CLONES
void splitStep(const float* __restrict re, const float* __restrict im, const float* __restrict w, float* __restrict out,
               int half) {
    for (int k = 1; k < half; ++k) {
        const float zr = re[k], zi = im[k];
        const float cr = re[half - k], ci = -im[half - k];  // conj Z[M−k]
        const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
        const float odr = 0.5f * (zr - cr), odi = 0.5f * (zi - ci);
        const float wr = w[2 * k], wi = w[2 * k + 1];
        const float pr = wr * odr - wi * odi, pi = wr * odi + wi * odr;  // W^k · odd
        out[2 * k] = er + pi;                                            // even − i · (W^k · odd)
        out[2 * k + 1] = ei - pr;
    }
}

}  // namespace

Fft::Fft(int size) : size_(size), half_(size / 2) {
    if (size < 4 || !isPowerOfTwo(size)) throw std::invalid_argument("FFT-Größe muss Zweierpotenz ≥ 4 sein");
    int bits = 0;
    while ((1 << bits) < half_) ++bits;
    bitReverse_.resize(half_);
    for (int i = 0; i < half_; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
        bitReverse_[i] = r;
    }
    twiddleRe_.assign(half_, 0.0f);
    twiddleIm_.assign(half_, 0.0f);
    for (int h = 1; h < half_; h *= 2) {
        for (int k = 0; k < h; ++k) {
            const double angle = -M_PI * k / h;
            twiddleRe_[h + k] = static_cast<float>(std::cos(angle));
            twiddleIm_[h + k] = static_cast<float>(std::sin(angle));
        }
    }
    split_.resize(half_);
    for (int k = 0; k < half_; ++k) {
        const double angle = -2.0 * M_PI * k / size_;
        split_[k] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
    re_.assign(half_, 0.0f);
    im_.assign(half_, 0.0f);
}

void Fft::forward(std::span<const float> in, std::span<std::complex<float>> out) {
    assert(in.size() >= static_cast<size_t>(size_) && out.size() >= static_cast<size_t>(half_ + 1));
    int firstHalf = 4;
    if (half_ >= 4) {
        loadAndRadix4(in.data(), bitReverse_.data(), re_.data(), im_.data(), half_);
    } else {  // size 4: plain bit-reversed load, all stages below
        for (int m = 0; m < half_; ++m) {
            re_[m] = in[2 * bitReverse_[m]];
            im_[m] = in[2 * bitReverse_[m] + 1];
        }
        firstHalf = 1;
    }
    for (int h = firstHalf; h < half_; h *= 2) {
        radix2Stage(re_.data(), im_.data(), twiddleRe_.data(), twiddleIm_.data(), half_, h);
    }

    // Split: X[k] = (Z[k] + conj Z[M−k]) / 2 − i/2 · W^k (Z[k] − conj Z[M−k]), W = e^(−2πi/N).
    out[0] = {re_[0] + im_[0], 0.0f};
    out[half_] = {re_[0] - im_[0], 0.0f};
    splitStep(re_.data(), im_.data(), reinterpret_cast<const float*>(split_.data()),
              reinterpret_cast<float*>(out.data()), half_);
}
