// The box-mean inverse DCT: a separable product with averaged cosine bases.
#include "render/JpegReducedIdct.h"

#include <cmath>
#include <cstring>
#include <numbers>

// Level L gives 2^L outputs per side; output i averages each cosine basis u over the 8 / 2^L input
// pixels it covers. Level 3 is the plain IDCT basis; at level 0 every u > 0 sums over a full
// period to 0 and u = 0 gives √2/4, so a 1 × 1 block keeps only the DC, with weight (√2/4)² = 1/8.
JpegReducedIdct::JpegReducedIdct() {
    for (int level = 0; level < 4; ++level) {
        const int size = 1 << level;
        const int span = 8 / size;
        for (int i = 0; i < size; ++i) {
            for (int u = 0; u < 8; ++u) {
                const double scale = u == 0 ? std::numbers::sqrt2 / 4.0 : 0.5;  // c(u) / 2
                double sum = 0.0;
                for (int x = i * span; x < (i + 1) * span; ++x)
                    sum += std::cos((2.0 * x + 1.0) * u * std::numbers::pi / 16.0);
                basis_[size_t(level)][size_t(i * 8 + u)] = float(scale * sum / span);
            }
        }
    }
}

namespace {

template <int W, int H>
void transformSized(const int16_t* coefficients, const float* steps, const float* basisX, const float* basisY,
                    uint8_t* out, int stride) {
    if constexpr (W == 1 && H == 1) {
        // One output: DC times its step times the 1/8 from both level-0 bases.
        out[0] = jpegSample(float(coefficients[0]) * steps[0] * 0.125f);
        return;
    }
    bool used[8];
    uint64_t ac = 0;  // the AC coefficients' bits, OR-ed
    for (int v = 0; v < 8; ++v) {
        uint64_t bitsA, bitsB;
        // Each row of 8 coefficients is read as two 64-bit words: used marks rows with any nonzero
        // coefficient, ac collects every coefficient but the DC.
        std::memcpy(&bitsA, coefficients + v * 8, 8);
        std::memcpy(&bitsB, coefficients + v * 8 + 4, 8);
        used[v] = (bitsA | bitsB) != 0;
        ac |= (v == 0 ? bitsA & ~uint64_t(0xFFFF) : bitsA) | bitsB;  // the first int16 is the DC
    }
    // A flat block (most blocks of a cover) is one value.
    if (ac == 0) {
        // Same value as the 1 × 1 case, repeated over the W × H output.
        const uint8_t value = jpegSample(float(coefficients[0]) * steps[0] * 0.125f);
        for (int i = 0; i < H; ++i) std::memset(out + size_t(i) * size_t(stride), value, W);
        return;
    }
    // Rows of horizontal frequencies first; rows of zeros (most of them) cost nothing.
    float rows[8][W];
    // rows[v] of an unused v stays unset; the vertical pass skips the same rows, so it is never
    // read.
    for (int v = 0; v < 8; ++v) {
        const int16_t* row = coefficients + v * 8;
        if (!used[v]) continue;
        float dequantised[8];
        for (int u = 0; u < 8; ++u) dequantised[u] = float(row[u]) * steps[v * 8 + u];
        for (int j = 0; j < W; ++j) {
            float sum = 0.0f;
            for (int u = 0; u < 8; ++u) sum += dequantised[u] * basisX[j * 8 + u];
            rows[v][j] = sum;
        }
    }
    for (int i = 0; i < H; ++i) {
        float line[W] = {};
        for (int v = 0; v < 8; ++v) {
            if (!used[v]) continue;
            // Each output row i weights the horizontal results by its vertical basis.
            const float weight = basisY[i * 8 + v];
            for (int j = 0; j < W; ++j) line[j] += weight * rows[v][j];
        }
        for (int j = 0; j < W; ++j) out[size_t(i) * size_t(stride) + size_t(j)] = jpegSample(line[j]);
    }
}

int log2Size(int size) {
    // Maps 8 and up to level 3, 4 to 7 to level 2, 2 and 3 to level 1, anything smaller to 0.
    return size >= 8 ? 3 : size >= 4 ? 2 : size >= 2 ? 1 : 0;
}

template <int W>
void transformWide(const int16_t* coefficients, const float* steps, const float* basisX, const float* basisY,
                   int height, uint8_t* out, int stride) {
    switch (height) {
        case 1:
            transformSized<W, 1>(coefficients, steps, basisX, basisY, out, stride);
            break;
        case 2:
            transformSized<W, 2>(coefficients, steps, basisX, basisY, out, stride);
            break;
        case 4:
            transformSized<W, 4>(coefficients, steps, basisX, basisY, out, stride);
            break;
        // Any height other than 1, 2 or 4 takes the 8-row version.
        default:
            transformSized<W, 8>(coefficients, steps, basisX, basisY, out, stride);
            break;
    }
}

}  // namespace

void JpegReducedIdct::transform(const int16_t* coefficients, const float* steps, int width, int height, uint8_t* out,
                                int stride) const {
    // Basis levels are picked per side, then width and height become template arguments so the
    // loop bounds and the rows array have fixed sizes.
    const float* basisX = basis_[size_t(log2Size(width))].data();
    const float* basisY = basis_[size_t(log2Size(height))].data();
    switch (width) {
        case 1:
            transformWide<1>(coefficients, steps, basisX, basisY, height, out, stride);
            break;
        case 2:
            transformWide<2>(coefficients, steps, basisX, basisY, height, out, stride);
            break;
        case 4:
            transformWide<4>(coefficients, steps, basisX, basisY, height, out, stride);
            break;
        default:
            transformWide<8>(coefficients, steps, basisX, basisY, height, out, stride);
            break;
    }
}
