// Palette themes, the fade towards the target, the cover's key colours and the voice colour.
#include "render/Palette.h"

#include <algorithm>
#include <cmath>

namespace {

// Unpacks 0xRRGGBB into channels in 0..1, each byte divided by 255.
constexpr Color3 hex(uint32_t rgb) {
    return {float((rgb >> 16) & 0xff) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f, float(rgb & 0xff) / 255.0f};
}

constexpr PaletteTheme kThemes[kThemeCount] = {
    {"Lumo", {hex(0x6AA8FF), hex(0xA77BFF), hex(0xFF8FA3)}},
    {"Polarlicht", {hex(0x2AF598), hex(0x08AEEA), hex(0x7B2FF7)}},
    {"Sonnenuntergang", {hex(0xFFB347), hex(0xFF5E62), hex(0x8E2DE2)}},
    {"Glut", {hex(0xE1302F), hex(0xF7971E), hex(0xFFD200)}},
    {"Eis", {hex(0x3A5BFF), hex(0x6AD1FF), hex(0xE0F7FF)}},
    {"Matrix", {hex(0x0B6E3A), hex(0x2BD96B), hex(0xB6FF9E)}},
};

constexpr int kGrid = 40;
constexpr int kSamples = kGrid * kGrid;
constexpr int kClusters = 6;

// Left squared because the nearest-centre tests only compare it. The weights sum to 1, so black to
// white is 1.
float weightedDistance(const Color3& a, const Color3& b) {
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 0.3f * dr * dr + 0.59f * dg * dg + 0.11f * db * db;
}

struct Hsv {
    float h, s, v;
};

Hsv toHsv(const Color3& c) {
    const float maxc = std::max({c.r, c.g, c.b});
    const float minc = std::min({c.r, c.g, c.b});
    const float delta = maxc - minc;
    Hsv out{0, maxc > 0 ? delta / maxc : 0, maxc};
    if (delta > 0) {
        if (maxc == c.r)
            out.h = std::fmod((c.g - c.b) / delta, 6.0f);
        else if (maxc == c.g)
            out.h = (c.b - c.r) / delta + 2;
        else
            out.h = (c.r - c.g) / delta + 4;
        out.h /= 6;
        // fmod keeps the sign, so magenta (1, 0, 1) gives −1, which is −1/6 here and wraps to 5/6.
        if (out.h < 0) out.h += 1;
    }
    return out;
}

Color3 fromHsv(const Hsv& hsv) {
    const float h = hsv.h * 6;
    // Hue 1.0 floors to 6, and % 6 folds it back to sector 0, red, the same as hue 0.
    const int sector = int(std::floor(h)) % 6;
    const float f = h - std::floor(h);
    const float p = hsv.v * (1 - hsv.s), q = hsv.v * (1 - hsv.s * f), t = hsv.v * (1 - hsv.s * (1 - f));
    switch (sector) {
        case 0:
            return {hsv.v, t, p};
        case 1:
            return {q, hsv.v, p};
        case 2:
            return {p, hsv.v, t};
        case 3:
            return {p, q, hsv.v};
        case 4:
            return {t, p, hsv.v};
        default:
            return {hsv.v, p, q};
    }
}

}  // namespace

std::span<const PaletteTheme> paletteThemes() {
    return kThemes;
}

float luma(const Color3& c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

PaletteColors paletteTarget(const PaletteChoice& choice) {
    // Cover colours win only when the setting is on, a cover exists and the mode is not id 35.
    // Otherwise a theme index 0..5 picks that theme, and any other index, negative ones included,
    // picks the custom colours.
    if (choice.coverColors && choice.coverPresent && choice.mode != 35) return choice.cover;
    if (choice.themeIndex >= 0 && choice.themeIndex < kThemeCount) return kThemes[choice.themeIndex].colors;
    return choice.custom;
}

void stepPalette(PaletteColors& palette, const PaletteColors& target, float dt, bool first) {
    if (first) {
        palette = target;
        return;
    }
    // The per-frame factors multiply, so after any run of frames the remaining gap is exp(−elapsed
    // / 0.9) whatever the frame rate. A dt of 1/60 gives k ≈ 0.018; a negative dt gives 0, so
    // nothing moves.
    const float k = 1.0f - std::exp(-std::max(dt, 0.0f) / 0.9f);
    for (size_t i = 0; i < 3; ++i) {
        palette[i].r += (target[i].r - palette[i].r) * k;
        palette[i].g += (target[i].g - palette[i].g) * k;
        palette[i].b += (target[i].b - palette[i].b) * k;
    }
}

// The Lumo theme's three colours, rounded to two decimals.
PaletteColors fallbackCoverPalette() {
    return {Color3{0.42f, 0.66f, 1.0f}, {0.65f, 0.48f, 1.0f}, {1.0f, 0.56f, 0.64f}};
}

PaletteColors extractCoverPalette(std::span<const uint8_t> rgba, int width, int height) {
    // The size check in 64 bits: width × height × 4 overflows 32 bits for large pictures.
    if (width <= 0 || height <= 0 || uint64_t(rgba.size()) < uint64_t(width) * uint64_t(height) * 4u)
        return fallbackCoverPalette();

    std::array<Color3, kSamples> samples;
    for (int k = 0; k < kGrid; ++k) {
        // The centre row of band k of 40: a height of 400 gives rows 5 to 395. The 64-bit product
        // avoids overflow, and the min keeps tiny pictures in range.
        const int64_t y = std::min<int64_t>(height - 1, (int64_t(height) / 2 + int64_t(k) * height) / kGrid);
        for (int j = 0; j < kGrid; ++j) {
            const int64_t x = std::min<int64_t>(width - 1, (int64_t(j) * width + width / 2) / kGrid);
            const uint8_t* p = rgba.data() + (y * width + x) * 4;
            samples[size_t(k * kGrid + j)] = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
        }
    }
    // Sorted by luma so the seeds below are luma quantiles. The stable sort keeps equal-luma
    // samples in grid order, so the same picture always gives the same palette.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const Color3& a, const Color3& b) { return luma(a) < luma(b); });

    std::array<Color3, kClusters> centres;
    // Seeds at samples 133, 399, 666, 932, 1199 and 1465, the 1/12, 3/12 … 11/12 luma quantiles,
    // so the starting centres spread from dark to light.
    for (int q = 0; q < kClusters; ++q) centres[size_t(q)] = samples[size_t((kSamples - 1) * (2 * q + 1) / 12)];

    std::array<int, kSamples> owner{};
    std::array<int, kClusters> counts{};
    // Ten fixed rounds of k-means. Each round assigns every sample to its nearest centre (ties go
    // to the lower index), then moves each centre to the mean of its samples. An empty cluster
    // keeps its old centre, and counts keeps the last round's sizes for the weights.
    for (int iteration = 0; iteration < 10; ++iteration) {
        for (int s = 0; s < kSamples; ++s) {
            int best = 0;
            float bestDistance = weightedDistance(samples[size_t(s)], centres[0]);
            for (int c = 1; c < kClusters; ++c) {
                const float d = weightedDistance(samples[size_t(s)], centres[size_t(c)]);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = c;
                }
            }
            owner[size_t(s)] = best;
        }
        std::array<Color3, kClusters> sums{};
        counts.fill(0);
        for (int s = 0; s < kSamples; ++s) {
            Color3& sum = sums[size_t(owner[size_t(s)])];
            sum.r += samples[size_t(s)].r;
            sum.g += samples[size_t(s)].g;
            sum.b += samples[size_t(s)].b;
            ++counts[size_t(owner[size_t(s)])];
        }
        for (int c = 0; c < kClusters; ++c) {
            const int n = counts[size_t(c)];
            if (n > 0) centres[size_t(c)] = {sums[size_t(c)].r / n, sums[size_t(c)].g / n, sums[size_t(c)].b / n};
        }
    }

    std::array<float, kClusters> weights{};
    for (int c = 0; c < kClusters; ++c) {
        if (counts[size_t(c)] == 0) continue;
        const Hsv hsv = toHsv(centres[size_t(c)]);
        // Favours large, saturated, bright clusters; the offsets keep grey or dark clusters above
        // zero. Example: 400 of 1600 samples with s 0.8 and v 0.9 gives 0.25^0.6 ≈ 0.435 × 1.0 ×
        // 1.25 ≈ 0.54.
        weights[size_t(c)] = std::pow(float(counts[size_t(c)]) / kSamples, 0.6f) * (hsv.s + 0.2f) * (hsv.v + 0.35f);
    }

    std::array<int, 3> picked{-1, -1, -1};
    // Greedily picks three distinct clusters: the first by weight, each later one by weight times
    // its distance to the nearest pick, counted as fully separate once 3 × √distance reaches 1.
    // Scores are never below 0, so best is always set. A single-colour cover puts every sample in
    // cluster 0 and leaves clusters 1 and 2 with weight 0 and the same seed colour, so it yields
    // three equal colours.
    for (int pick = 0; pick < 3; ++pick) {
        int best = -1;
        float bestScore = -1;
        for (int c = 0; c < kClusters; ++c) {
            if (std::find(picked.begin(), picked.begin() + pick, c) != picked.begin() + pick) continue;
            float score;
            if (pick == 0) {
                score = 1.05f * weights[size_t(c)];
            } else {
                float separation = 1e9f;
                for (int p = 0; p < pick; ++p)
                    separation =
                        std::min(separation,
                                 std::min(1.0f, 3.0f * std::sqrt(weightedDistance(
                                                           centres[size_t(c)], centres[size_t(picked[size_t(p)])]))));
                score = (separation + 0.05f) * weights[size_t(c)];
            }
            if (score > bestScore) {
                bestScore = score;
                best = c;
            }
        }
        picked[size_t(pick)] = best;
    }

    PaletteColors result;
    for (int p = 0; p < 3; ++p) {
        Hsv hsv = toHsv(centres[size_t(picked[size_t(p)])]);
        // Lifts dark colours to a value of 0.62. Saturation is scaled by 1.15 into 0.45..1, but
        // only above 0.12, so near-greys stay grey: 0.3 becomes 0.45 and 0.6 becomes 0.69.
        hsv.v = std::max(hsv.v, 0.62f);
        if (hsv.s > 0.12f) hsv.s = std::min(1.0f, std::max(0.45f, 1.15f * hsv.s));
        result[size_t(p)] = fromHsv(hsv);
    }
    // Darkest first, so A is the darkest key colour.
    std::stable_sort(result.begin(), result.end(), [](const Color3& a, const Color3& b) { return luma(a) < luma(b); });
    return result;
}

// Inverts the mean colour, pushes it 1.25 times away from its luma, scales the largest channel to
// 1 and maps the result into 0.35..1. Example: a mean of (0.2, 0.4, 0.8) inverts to (0.8, 0.6,
// 0.2), becomes (0.85, 0.60, 0.10), scales to (1, 0.70, 0.11) and ends near (1, 0.81, 0.42).
Color3 voiceColor(const PaletteColors& palette) {
    const Color3 mean{(palette[0].r + palette[1].r + palette[2].r) / 3,
                      (palette[0].g + palette[1].g + palette[2].g) / 3,
                      (palette[0].b + palette[1].b + palette[2].b) / 3};
    const Color3 inverse{1 - mean.r, 1 - mean.g, 1 - mean.b};
    const float l = luma(inverse);
    Color3 c{l + 1.25f * (inverse.r - l), l + 1.25f * (inverse.g - l), l + 1.25f * (inverse.b - l)};
    const float scale = std::max({c.r, c.g, c.b, 0.001f});
    c = {std::clamp(c.r / scale, 0.0f, 1.0f), std::clamp(c.g / scale, 0.0f, 1.0f), std::clamp(c.b / scale, 0.0f, 1.0f)};
    return {0.35f + 0.65f * c.r, 0.35f + 0.65f * c.g, 0.35f + 0.65f * c.b};
}
