// The colour palette every mode draws with: three key colours from a built-in theme, the custom
// colours or the cover, faded towards their target, plus the colour-drift flag.
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct Color3 {
    float r = 0, g = 0, b = 0;
    friend bool operator==(const Color3&, const Color3&) = default;
};

using PaletteColors = std::array<Color3, 3>;  // A, B, C

struct Palette {
    PaletteColors colors{};
    bool drift = false;  // setting `color_cycle`
};

struct PaletteTheme {
    const char* name;  // German; English through the translation table
    PaletteColors colors;
};

inline constexpr int kThemeCount = 6;
// The six built-in themes (setting `palette` 0..5); any other index means the custom colours.
std::span<const PaletteTheme> paletteThemes();

// What the palette fades towards this frame.
struct PaletteChoice {
    int themeIndex = 0;        // setting `palette`
    PaletteColors custom{};    // settings `custom_color_1..3`
    bool coverColors = false;  // setting `cover_colors`
    bool coverPresent = false;
    PaletteColors cover{};  // the current cover's key colours
    int mode = 0;           // mode 35 keeps its own theme colours
};
PaletteColors paletteTarget(const PaletteChoice& choice);

// Moves `palette` towards `target` by 1 − exp(−dt / 0.9) per component; `first` takes it at once.
void stepPalette(PaletteColors& palette, const PaletteColors& target, float dt, bool first);

// Three key colours of a picture (RGBA8, rows top to bottom) sorted by luma, or the fallback
// colours when the buffer is smaller than width × height × 4 bytes or a side is not positive.
PaletteColors extractCoverPalette(std::span<const uint8_t> rgba, int width, int height);
PaletteColors fallbackCoverPalette();

// The counter-colour of the palette used by the voice layer.
Color3 voiceColor(const PaletteColors& palette);

float luma(const Color3& c);
