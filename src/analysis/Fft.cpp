// Real-input FFT. From half-size 64 up, a vectorised decimation-in-frequency transform on split
// real/imaginary arrays; smaller sizes take a plain radix-2 path.
#include "analysis/Fft.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "analysis/FftVector.h"

namespace {

using fftvec::kLanes;
using fftvec::load;
using fftvec::store;

constexpr int kVectorHalf = 64;  // smallest half-size of the vectorised path
constexpr int kAlign = 16;       // floats per 64 bytes

bool isPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

int log2Of(int n) {
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    return bits;
}

int reverseBits(int i, int bits) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    return r;
}

int roundUp(int n) {
    return (n + kAlign - 1) / kAlign * kAlign;
}

float* aligned(float* p) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return p + ((64 - address % 64) % 64) / sizeof(float);
}

// ---- Vectorised path ---------------------------------------------------------------------------

struct VectorJob {
    const float* in;  // size real samples, read as half complex values
    float* out;       // half + 1 bins, re/im interleaved
    float* xr;        // the half-size sequence, transformed in place
    float* xi;
    float* zr;  // its spectrum in natural order, plus one wrap-around entry
    float* zi;
    const int* passes;
    int passCount;
    const float* twiddles;
    const int* blockOrder;
    const float* splitRe;
    const float* splitIm;
    int half;
};

template <bool kFromInput, class V>
FFTVEC_INLINE void loadPair(const float* in, const float* xr, const float* xi, int i, V& re, V& im) {
    if constexpr (kFromInput) {
        fftvec::loadComplex(in + 2 * i, re, im);
    } else {
        re = load<V>(xr + i);
        im = load<V>(xi + i);
    }
}

// x[k] = a + b, x[k + h] = (a − b) w^k with w = e^(−2πi/2h). The first pass reads the packed input.
template <class V, bool kFromInput>
FFTVEC_INLINE void radix2Pass(const float* in, float* __restrict xr, float* __restrict xi, const float* __restrict tw,
                              int n, int h) {
    for (int j = 0; j < n; j += 2 * h) {
        for (int k = j; k < j + h; k += kLanes<V>) {
            V ar, ai, br, bi;
            loadPair<kFromInput>(in, xr, xi, k, ar, ai);
            loadPair<kFromInput>(in, xr, xi, k + h, br, bi);
            const V wr = load<V>(tw + k - j), wi = load<V>(tw + h + k - j);
            const V dr = ar - br, di = ai - bi;
            store(xr + k, ar + br);
            store(xi + k, ai + bi);
            store(xr + k + h, dr * wr - di * wi);
            store(xi + k + h, dr * wi + di * wr);
        }
    }
}

// Two radix-2 decimation-in-frequency stages in one pass, results in the same (bit-reversed) places:
// x[k] = t0 + t2, x[k + h] = (t0 − t2) w^2k, x[k + 2h] = (t1 − i t3) w^k, x[k + 3h] = (t1 + i t3) w^3k
// with t0 = a + c, t1 = a − c, t2 = b + d, t3 = b − d and w = e^(−2πi/4h).
template <class V, bool kFromInput>
FFTVEC_INLINE void radix4Pass(const float* in, float* __restrict xr, float* __restrict xi, const float* __restrict tw,
                              int n, int h) {
    for (int j = 0; j < n; j += 4 * h) {
        for (int k = j; k < j + h; k += kLanes<V>) {
            V ar, ai, br, bi, cr, ci, dr, di;
            loadPair<kFromInput>(in, xr, xi, k, ar, ai);
            loadPair<kFromInput>(in, xr, xi, k + h, br, bi);
            loadPair<kFromInput>(in, xr, xi, k + 2 * h, cr, ci);
            loadPair<kFromInput>(in, xr, xi, k + 3 * h, dr, di);
            const float* w = tw + (k - j);
            const V w1r = load<V>(w), w1i = load<V>(w + h);
            const V w2r = load<V>(w + 2 * h), w2i = load<V>(w + 3 * h);
            const V w3r = load<V>(w + 4 * h), w3i = load<V>(w + 5 * h);
            const V t0r = ar + cr, t0i = ai + ci, t1r = ar - cr, t1i = ai - ci;
            const V t2r = br + dr, t2i = bi + di, t3r = br - dr, t3i = bi - di;
            const V ur = t0r - t2r, ui = t0i - t2i;
            const V vr = t1r + t3i, vi = t1i - t3r;  // t1 − i t3
            const V sr = t1r - t3i, si = t1i + t3r;  // t1 + i t3
            store(xr + k, t0r + t2r);
            store(xi + k, t0i + t2i);
            store(xr + k + h, ur * w2r - ui * w2i);
            store(xi + k + h, ur * w2i + ui * w2r);
            store(xr + k + 2 * h, vr * w1r - vi * w1i);
            store(xi + k + 2 * h, vr * w1i + vi * w1r);
            store(xr + k + 3 * h, sr * w3r - si * w3i);
            store(xi + k + 3 * h, sr * w3i + si * w3r);
        }
    }
}

// 4-point DFT in natural order, lane by lane.
template <class V>
FFTVEC_INLINE void dft4(V (&re)[4], V (&im)[4]) {
    const V s0r = re[0] + re[2], s0i = im[0] + im[2];
    const V s1r = re[0] - re[2], s1i = im[0] - im[2];
    const V s2r = re[1] + re[3], s2i = im[1] + im[3];
    const V s3r = re[1] - re[3], s3i = im[1] - im[3];
    re[0] = s0r + s2r, im[0] = s0i + s2i;
    re[2] = s0r - s2r, im[2] = s0i - s2i;
    re[1] = s1r + s3i, im[1] = s1i - s3r;  // s1 − i s3
    re[3] = s1r - s3i, im[3] = s1i + s3r;  // s1 + i s3
}

// 8-point DFT in natural order, lane by lane, as two 4-point DFTs over interleaved slots.
template <class V>
FFTVEC_INLINE void dft8(V (&re)[8], V (&im)[8]) {
    const V half = fftvec::splat<V>(0.70710678118654752f);
    V er[4], ei[4], orr[4], oi[4];
    for (int k = 0; k < 4; ++k) {
        er[k] = re[k] + re[k + 4], ei[k] = im[k] + im[k + 4];
        orr[k] = re[k] - re[k + 4], oi[k] = im[k] - im[k + 4];
    }
    // Odd half times e^(−2πik/8).
    const V o1r = (orr[1] + oi[1]) * half, o1i = (oi[1] - orr[1]) * half;
    const V o3r = (oi[3] - orr[3]) * half, o3i = -(orr[3] + oi[3]) * half;
    const V o2r = oi[2], o2i = -orr[2];
    orr[1] = o1r, oi[1] = o1i, orr[2] = o2r, oi[2] = o2i, orr[3] = o3r, oi[3] = o3i;
    dft4(er, ei);
    dft4(orr, oi);
    for (int f = 0; f < 4; ++f) {
        re[2 * f] = er[f], im[2 * f] = ei[f];
        re[2 * f + 1] = orr[f], im[2 * f + 1] = oi[f];
    }
}

// The last three stages as 8-point DFTs of each block of eight. As many blocks as there are lanes,
// taken in bit-reversed order, are transposed into lanes, so every result lands in a contiguous run
// of the spectrum.
template <class V>
FFTVEC_INLINE void lastPass(const VectorJob& job) {
    constexpr int lanes = kLanes<V>;
    const int blocks = job.half / 8;
    for (int r = 0; r < blocks; r += lanes) {
        V re[8], im[8];  // element c·lanes + t of block j in lane j of re[c·lanes + t] after the transposes
        for (int c = 0; c < 8; c += lanes) {
            for (int j = 0; j < lanes; ++j) {
                const int at = 8 * job.blockOrder[r + j] + c;
                re[c + j] = load<V>(job.xr + at);
                im[c + j] = load<V>(job.xi + at);
            }
            fftvec::transpose(re + c);
            fftvec::transpose(im + c);
        }
        dft8(re, im);
        for (int f = 0; f < 8; ++f) {
            store(job.zr + f * blocks + r, re[f]);
            store(job.zi + f * blocks + r, im[f]);
        }
    }
}

// X[k] = (Z[k] + conj Z[M−k]) / 2 − i/2 · W^k (Z[k] − conj Z[M−k]), W = e^(−2πi/N), M = half; with
// Z[M] = Z[0] the same formula also gives X[0].
template <class V>
FFTVEC_INLINE void splitPass(const VectorJob& job) {
    const int m = job.half;
    const float* __restrict zr = job.zr;
    const float* __restrict zi = job.zi;
    job.zr[m] = job.zr[0];
    job.zi[m] = job.zi[0];
    const V half = fftvec::splat<V>(0.5f);
    for (int k = 0; k < m; k += kLanes<V>) {
        const V ar = load<V>(zr + k), ai = load<V>(zi + k);
        const V cr = fftvec::reversed(load<V>(zr + m - k - (kLanes<V> - 1)));
        const V ci = -fftvec::reversed(load<V>(zi + m - k - (kLanes<V> - 1)));
        const V er = half * (ar + cr), ei = half * (ai + ci);
        const V odr = half * (ar - cr), odi = half * (ai - ci);
        const V wr = load<V>(job.splitRe + k), wi = load<V>(job.splitIm + k);
        const V pr = wr * odr - wi * odi, pi = wr * odi + wi * odr;  // W^k · odd
        fftvec::storeComplex(job.out + 2 * k, er + pi, ei - pr);     // even − i · (W^k · odd)
    }
    job.out[0] = zr[0] + zi[0];
    job.out[1] = 0.0f;
    job.out[2 * m] = zr[0] - zi[0];
    job.out[2 * m + 1] = 0.0f;
}

template <class V>
FFTVEC_INLINE void runPasses(const VectorJob& job) {
    for (int p = 0; p < job.passCount; ++p) {
        const int* pass = job.passes + 3 * p;
        const float* tw = job.twiddles + pass[2];
        if (p == 0 && pass[0] == 4) {
            radix4Pass<V, true>(job.in, job.xr, job.xi, tw, job.half, pass[1]);
        } else if (p == 0) {
            radix2Pass<V, true>(job.in, job.xr, job.xi, tw, job.half, pass[1]);
        } else if (pass[0] == 4) {
            radix4Pass<V, false>(nullptr, job.xr, job.xi, tw, job.half, pass[1]);
        } else {
            radix2Pass<V, false>(nullptr, job.xr, job.xi, tw, job.half, pass[1]);
        }
    }
    lastPass<V>(job);
    splitPass<V>(job);
}

void forwardNarrow(const VectorJob& job) {
    runPasses<fftvec::V4>(job);
}

// Eight lanes where the CPU has AVX2 and FMA, checked by feature (a target_clones "arch=haswell"
// clone would be chosen only on that CPU model). Without the wide build every CPU takes four lanes.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2,fma"))) void forwardWide(const VectorJob& job) {
    runPasses<fftvec::V8>(job);
}

bool cpuHasWideVectors() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#else
void forwardWide(const VectorJob& job) {
    forwardNarrow(job);
}

bool cpuHasWideVectors() {
    return false;
}
#endif

// ---- Scalar path for the small sizes -------------------------------------------------------------

void radix2Stage(float* __restrict re, float* __restrict im, const float* __restrict twRe, const float* __restrict twIm,
                 int n, int h) {
    const float* wr = twRe + h;
    const float* wi = twIm + h;
    for (int j = 0; j < n; j += 2 * h) {
        for (int k = j; k < j + h; ++k) {
            const float tr = re[k + h] * wr[k - j] - im[k + h] * wi[k - j];
            const float ti = re[k + h] * wi[k - j] + im[k + h] * wr[k - j];
            re[k + h] = re[k] - tr;
            im[k + h] = im[k] - ti;
            re[k] += tr;
            im[k] += ti;
        }
    }
}

void splitStep(const float* re, const float* im, const float* splitRe, const float* splitIm, float* out, int half) {
    for (int k = 1; k < half; ++k) {
        const float zr = re[k], zi = im[k];
        const float cr = re[half - k], ci = -im[half - k];  // conj Z[M−k]
        const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
        const float odr = 0.5f * (zr - cr), odi = 0.5f * (zi - ci);
        const float wr = splitRe[k], wi = splitIm[k];
        const float pr = wr * odr - wi * odi, pi = wr * odi + wi * odr;  // W^k · odd
        out[2 * k] = er + pi;                                            // even − i · (W^k · odd)
        out[2 * k + 1] = ei - pr;
    }
    out[0] = re[0] + im[0];
    out[1] = 0.0f;
    out[2 * half] = re[0] - im[0];
    out[2 * half + 1] = 0.0f;
}

}  // namespace

// ---- Plan ----------------------------------------------------------------------------------------

Fft::Fft(int size) : size_(size), half_(size / 2), wide_(cpuHasWideVectors()) {
    if (size < 4 || !isPowerOfTwo(size)) throw std::invalid_argument("FFT-Größe muss Zweierpotenz ≥ 4 sein");
    const int bits = log2Of(half_);
    splitRe_.resize(half_);
    splitIm_.resize(half_);
    for (int k = 0; k < half_; ++k) {
        const double angle = -2.0 * M_PI * k / size_;
        splitRe_[k] = static_cast<float>(std::cos(angle));
        splitIm_[k] = static_cast<float>(std::sin(angle));
    }
    const int stride = roundUp(half_ + 1);
    work_.assign(4 * stride + kAlign, 0.0f);

    if (half_ < kVectorHalf) {
        bitReverse_.resize(half_);
        for (int i = 0; i < half_; ++i) bitReverse_[i] = reverseBits(i, bits);
        twiddleRe_.assign(half_, 0.0f);
        twiddleIm_.assign(half_, 0.0f);
        for (int h = 1; h < half_; h *= 2) {
            for (int k = 0; k < h; ++k) {
                const double angle = -M_PI * k / h;
                twiddleRe_[h + k] = static_cast<float>(std::cos(angle));
                twiddleIm_[h + k] = static_cast<float>(std::sin(angle));
            }
        }
        return;
    }

    // Decimation in frequency from blocks of half_ down to blocks of 8: one radix-2 pass first when
    // the number of stages is odd, radix-4 passes after it.
    int block = half_;
    if ((bits - 3) % 2 == 1) {
        const int h = block / 2;
        passes_.insert(passes_.end(), {2, h, static_cast<int>(twiddles_.size())});
        for (int part = 0; part < 2; ++part) {
            for (int k = 0; k < h; ++k) {
                const double angle = -2.0 * M_PI * k / block;
                twiddles_.push_back(static_cast<float>(part == 0 ? std::cos(angle) : std::sin(angle)));
            }
        }
        block = h;
    }
    while (block > 8) {
        const int h = block / 4;
        passes_.insert(passes_.end(), {4, h, static_cast<int>(twiddles_.size())});
        for (int power : {1, 2, 3}) {
            for (int part = 0; part < 2; ++part) {
                for (int k = 0; k < h; ++k) {
                    const double angle = -2.0 * M_PI * power * k / block;
                    twiddles_.push_back(static_cast<float>(part == 0 ? std::cos(angle) : std::sin(angle)));
                }
            }
        }
        block = h;
    }
    blockOrder_.resize(half_ / 8);
    for (int b = 0; b < half_ / 8; ++b) blockOrder_[b] = reverseBits(b, bits - 3);
}

// ---- Transform -----------------------------------------------------------------------------------

void Fft::forward(std::span<const float> in, std::span<std::complex<float>> out) {
    assert(in.size() >= static_cast<size_t>(size_) && out.size() >= static_cast<size_t>(half_ + 1));
    if (half_ < kVectorHalf) {
        forwardSmall(in, out);
        return;
    }
    const int stride = roundUp(half_ + 1);
    float* base = aligned(work_.data());
    const VectorJob job{in.data(),
                        reinterpret_cast<float*>(out.data()),
                        base,
                        base + stride,
                        base + 2 * stride,
                        base + 3 * stride,
                        passes_.data(),
                        static_cast<int>(passes_.size() / 3),
                        twiddles_.data(),
                        blockOrder_.data(),
                        splitRe_.data(),
                        splitIm_.data(),
                        half_};
    if (wide_) {
        forwardWide(job);
    } else {
        forwardNarrow(job);
    }
}

void Fft::forwardSmall(std::span<const float> in, std::span<std::complex<float>> out) {
    const int stride = roundUp(half_ + 1);
    float* re = aligned(work_.data());
    float* im = re + stride;
    for (int m = 0; m < half_; ++m) {
        re[m] = in[2 * bitReverse_[m]];
        im[m] = in[2 * bitReverse_[m] + 1];
    }
    for (int h = 1; h < half_; h *= 2) radix2Stage(re, im, twiddleRe_.data(), twiddleIm_.data(), half_, h);
    splitStep(re, im, splitRe_.data(), splitIm_.data(), reinterpret_cast<float*>(out.data()), half_);
}
