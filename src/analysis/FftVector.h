// Float vectors for the FFT kernels, four lanes (SSE, NEON) or eight (AVX): unaligned loads and
// stores, (de)interleaving of complex pairs, lane reversal and the square transposes. GCC and clang
// both compile the same code; the kernels pick the width their build target has registers for.
#pragma once

#include <cstring>

// The vectors only live inside always-inlined kernels, never at a real call boundary; GCC 12 and
// clang 14 still warn about the AVX calling convention of these helpers where AVX is off.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace fftvec {

typedef float V4 __attribute__((vector_size(16)));
typedef float V8 __attribute__((vector_size(32)));

#define FFTVEC_INLINE [[gnu::always_inline]] inline

template <class V>
constexpr int kLanes = sizeof(V) / sizeof(float);

template <class V>
FFTVEC_INLINE V load(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
FFTVEC_INLINE void store(float* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

template <class V>
FFTVEC_INLINE V splat(float x) {
    return V{} + x;
}

// kLanes complex values stored as re, im, re, im, … → their real and imaginary parts.
FFTVEC_INLINE void loadComplex(const float* p, V4& re, V4& im) {
    const V4 a = load<V4>(p), b = load<V4>(p + 4);
    re = __builtin_shufflevector(a, b, 0, 2, 4, 6);
    im = __builtin_shufflevector(a, b, 1, 3, 5, 7);
}

FFTVEC_INLINE void loadComplex(const float* p, V8& re, V8& im) {
    const V8 a = load<V8>(p), b = load<V8>(p + 8);
    re = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
    im = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
}

FFTVEC_INLINE void storeComplex(float* p, const V4& re, const V4& im) {
    store(p, __builtin_shufflevector(re, im, 0, 4, 1, 5));
    store(p + 4, __builtin_shufflevector(re, im, 2, 6, 3, 7));
}

FFTVEC_INLINE void storeComplex(float* p, const V8& re, const V8& im) {
    store(p, __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11));
    store(p + 8, __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15));
}

FFTVEC_INLINE V4 reversed(const V4& v) {
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

FFTVEC_INLINE V8 reversed(const V8& v) {
    return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
}

// Rows r[0..3] become columns: afterwards r[t][j] holds what r[j][t] held.
FFTVEC_INLINE void transpose(V4* r) {
    const V4 t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
    const V4 t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
    const V4 t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
    const V4 t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
    r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// The same for eight rows.
FFTVEC_INLINE void transpose(V8* r) {
    const V8 t0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const V8 t1 = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const V8 t2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const V8 t3 = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const V8 t4 = __builtin_shufflevector(r[4], r[5], 0, 8, 1, 9, 4, 12, 5, 13);
    const V8 t5 = __builtin_shufflevector(r[4], r[5], 2, 10, 3, 11, 6, 14, 7, 15);
    const V8 t6 = __builtin_shufflevector(r[6], r[7], 0, 8, 1, 9, 4, 12, 5, 13);
    const V8 t7 = __builtin_shufflevector(r[6], r[7], 2, 10, 3, 11, 6, 14, 7, 15);
    const V8 s0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    const V8 s1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    const V8 s2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    const V8 s3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    const V8 s4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
    const V8 s5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
    const V8 s6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
    const V8 s7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
    r[0] = __builtin_shufflevector(s0, s4, 0, 1, 2, 3, 8, 9, 10, 11);
    r[4] = __builtin_shufflevector(s0, s4, 4, 5, 6, 7, 12, 13, 14, 15);
    r[1] = __builtin_shufflevector(s1, s5, 0, 1, 2, 3, 8, 9, 10, 11);
    r[5] = __builtin_shufflevector(s1, s5, 4, 5, 6, 7, 12, 13, 14, 15);
    r[2] = __builtin_shufflevector(s2, s6, 0, 1, 2, 3, 8, 9, 10, 11);
    r[6] = __builtin_shufflevector(s2, s6, 4, 5, 6, 7, 12, 13, 14, 15);
    r[3] = __builtin_shufflevector(s3, s7, 0, 1, 2, 3, 8, 9, 10, 11);
    r[7] = __builtin_shufflevector(s3, s7, 4, 5, 6, 7, 12, 13, 14, 15);
}

}  // namespace fftvec
