// Palette lookup, saturation, gamma bytes and the colour source of the room light.
#include "light/LightColor.h"

namespace light {

Color3 paletteAt(const PaletteColors& palette, float x) {
    x = clamp01(x);
    // The two halves meet at x = 0.5, which takes the second branch and gives palette[1] exactly;
    // x = 0.25 gives the midpoint of c0 and c1.
    if (x < 0.5f) return lerp(palette[0], palette[1], 2.0f * x);
    return lerp(palette[1], palette[2], 2.0f * x - 1.0f);
}

Color3 saturateColor(Color3 c) {
    c = {finiteOr0(c.r), finiteOr0(c.g), finiteOr0(c.b)};
    const float m = std::max({c.r, c.g, c.b});
    // All channels zero or below come back unchanged, which also keeps the division below away
    // from m = 0.
    if (m <= 0.0f) return c;
    // Worked: (0.8, 0.4, 0.2) gives m = 0.8, d = 0.07 and range 0.73, so the result is (0.8, 0.36,
    // 0.14): the strongest channel keeps its value and the weaker ones drop.
    const float d = 0.35f * std::min({c.r, c.g, c.b});
    const float range = m - d;
    if (range <= 0.0f) return c;  // only when a channel is negative: nothing sensible to stretch
    auto stretch = [&](float ch) { return std::clamp((ch - d) / range * m, 0.0f, 1.0f); };
    return {stretch(c.r), stretch(c.g), stretch(c.b)};
}

uint8_t gammaByte(float v) {
    const float linear = std::pow(clamp01(v), 2.2f) * 255.0f;
    // Adding 0.5 and truncating rounds to nearest; v = 0.5 gives 0.5^2.2 × 255 ≈ 55.49, so 55.
    return uint8_t(std::min(255.0f, linear + 0.5f));
}

void writeColorBytes(Color3 c, float scale, uint8_t* out) {
    // A non-finite scale turns the LED black instead of passing NaN to gammaByte.
    scale = finiteOr0(scale);
    out[0] = gammaByte(c.r * scale);
    out[1] = gammaByte(c.g * scale);
    out[2] = gammaByte(c.b * scale);
}

PaletteColors lightPalette(ColorSource source, const PaletteColors& visualisation, const PaletteColors* cover,
                           Color3 fixed) {
    switch (source) {
        case ColorSource::Cover:
            // A null cover falls back to the visualisation palette.
            return cover ? *cover : visualisation;
        case ColorSource::Fixed: {
            const Color3 c{clamp01(fixed.r), clamp01(fixed.g), clamp01(fixed.b)};
            const Color3 light{std::min(1.0f, 0.8f * c.r + 0.2f), std::min(1.0f, 0.8f * c.g + 0.2f),
                               std::min(1.0f, 0.8f * c.b + 0.2f)};
            // Worked: fixed red (1, 0, 0) gives (0.55, 0, 0), (1, 0, 0) and (1, 0.2, 0.2).
            return {c * 0.55f, c, light};
        }
        case ColorSource::Visualisation:
            break;
    }
    return visualisation;
}

}  // namespace light
