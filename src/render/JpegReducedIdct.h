// The inverse DCT of one 8 × 8 block straight to a reduced size: each of the w × h output
// samples (w, h = 8, 4, 2 or 1) is the mean of the 8/w × 8/h pixels the full transform would
// give there. Pure code.
#pragma once

#include <array>
#include <cstdint>

class JpegReducedIdct {
public:
    JpegReducedIdct();

    // Coefficients in natural order times the dequantisation steps; writes width × height
    // level-shifted samples, clamped to 0..255, `stride` bytes apart row to row.
    void transform(const int16_t* coefficients, const float* steps, int width, int height, uint8_t* out,
                   int stride) const;

private:
    // basis_[log2(size)][i * 8 + u]: the mean of basis function u over output sample i when a
    // block side becomes `size` samples.
    std::array<std::array<float, 64>, 4> basis_{};
};

// Clamps a level-shifted sample to a byte, rounding to nearest.
inline uint8_t jpegSample(float value) {
    const float x = value + 128.5f;
    return x <= 0.0f ? 0 : x >= 255.0f ? 255 : uint8_t(x);
}
