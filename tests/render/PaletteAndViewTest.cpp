// Palette themes and fade, the cover's key colours, the voice colour and the mouse view's clamps.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "render/Palette.h"
#include "render/ViewState.h"

namespace {

// Six themes whose colours are hex bytes divided by 255, e.g. 0x6A gives 106 / 255 ≈ 0.416.
TEST(Palette, ThemesAreTheHexColours) {
    ASSERT_EQ(paletteThemes().size(), 6u);
    const PaletteColors& lumo = paletteThemes()[0].colors;
    EXPECT_FLOAT_EQ(lumo[0].r, 0x6A / 255.0f);
    EXPECT_FLOAT_EQ(lumo[2].b, 0xA3 / 255.0f);
    EXPECT_FLOAT_EQ(paletteThemes()[5].colors[1].g, 0xD9 / 255.0f);
}

// Index 3 picks that theme and index 6, one past the six themes, picks the custom colours; cover
// colours with a cover present win, except in mode 35, which falls back to the theme choice.
TEST(Palette, TargetChoosesCoverThemeOrCustom) {
    PaletteChoice choice;
    choice.custom = {Color3{0.1f, 0.2f, 0.3f}, {}, {}};
    choice.cover = {Color3{0.9f, 0.9f, 0.9f}, {}, {}};
    choice.themeIndex = 3;
    EXPECT_EQ(paletteTarget(choice), paletteThemes()[3].colors);
    choice.themeIndex = 6;
    EXPECT_EQ(paletteTarget(choice), choice.custom);
    choice.coverColors = choice.coverPresent = true;
    EXPECT_EQ(paletteTarget(choice), choice.cover);
    choice.mode = 35;  // cymatics keeps the theme colours
    EXPECT_EQ(paletteTarget(choice), choice.custom);
}

// The first step with the flag set copies the target; after that the gap shrinks by e^(−t / 0.9):
// 54 frames of 1/60 s are 0.9 s and leave e^−1 ≈ 0.37 of it.
TEST(Palette, FadesWithTimeConstantOfAlmostASecond) {
    const PaletteColors from = paletteThemes()[0].colors, to = paletteThemes()[3].colors;
    PaletteColors p{};
    stepPalette(p, from, 0.016f, true);
    EXPECT_EQ(p, from);                                                    // first frame takes the target at once
    for (int i = 0; i < 54; ++i) stepPalette(p, to, 1.0f / 60.0f, false);  // 0.9 s
    const float expected = to[0].r + (from[0].r - to[0].r) * std::exp(-1.0f);
    EXPECT_NEAR(p[0].r, expected, 1e-3f);
    // 600 more frames, 10 s, bring the gap below 1e-4.
    for (int i = 0; i < 600; ++i) stepPalette(p, to, 1.0f / 60.0f, false);
    EXPECT_NEAR(p[2].g, to[2].g, 1e-4f);
}

// Builds a row-major RGBA picture with alpha 255 from a callback that returns three bytes per
// pixel.
std::vector<uint8_t> picture(int w, int h, auto colorAt) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto [r, g, b] = colorAt(x, y);
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        }
    return rgba;
}

// Three equal stripes must give three colours ordered by luma; the dark blue is lifted until its
// largest channel is about 0.62.
TEST(CoverPalette, FindsTheMainColoursSortedByLuma) {
    // Three vertical stripes: dark blue, red, yellow.
    const auto rgba = picture(300, 200, [](int x, int) {
        return x < 100   ? std::array<uint8_t, 3>{20, 30, 120}
               : x < 200 ? std::array<uint8_t, 3>{200, 20, 20}
                         : std::array<uint8_t, 3>{240, 220, 30};
    });
    const PaletteColors c = extractCoverPalette(rgba, 300, 200);
    EXPECT_LE(luma(c[0]), luma(c[1]));
    EXPECT_LE(luma(c[1]), luma(c[2]));
    EXPECT_GT(c[0].b, c[0].r);  // blue, brightened to value 0.62 at least
    EXPECT_NEAR(std::max({c[0].r, c[0].g, c[0].b}), 0.62f, 0.02f);
    EXPECT_GT(c[1].r, 0.6f);  // red
    EXPECT_LT(c[1].g, 0.3f);
    EXPECT_GT(c[2].g, 0.7f);  // yellow
    EXPECT_GT(c[2].r, 0.7f);
}

// A 3 × 2 grey picture still gives three colours, each grey with every channel lifted to 0.62.
TEST(CoverPalette, SmallPicturesRepeatPixelsAndGreysStayGrey) {
    const auto rgba = picture(3, 2, [](int, int) { return std::array<uint8_t, 3>{128, 128, 128}; });
    const PaletteColors c = extractCoverPalette(rgba, 3, 2);
    for (const Color3& color : c) {
        EXPECT_NEAR(color.r, color.g, 1e-5f);
        EXPECT_NEAR(color.r, 0.62f, 1e-3f);  // value lifted, saturation kept at 0
    }
}

// Too few bytes for w × h × 4, zero or negative sizes, and a product that would wrap all return
// the fallback palette.
TEST(CoverPalette, BadSizesGiveTheFallback) {
    const std::vector<uint8_t> small(4 * 4 * 4 - 1, 200);
    EXPECT_EQ(extractCoverPalette(small, 4, 4), fallbackCoverPalette());
    EXPECT_EQ(extractCoverPalette({}, 0, 0), fallbackCoverPalette());
    EXPECT_EQ(extractCoverPalette(small, -4, 4), fallbackCoverPalette());
    // The size product must not wrap around in 32 bits: 65536 × 65536 × 4 would be 0.
    EXPECT_EQ(extractCoverPalette(small, 65536, 65536), fallbackCoverPalette());
}

// For blue colours the voice colour turns orange, red above blue, with each channel kept in [0.35,
// 1].
TEST(Palette, VoiceColourIsTheCounterColour) {
    const PaletteColors blues = {Color3{0.1f, 0.2f, 0.9f}, {0.1f, 0.3f, 1.0f}, {0.2f, 0.3f, 0.8f}};
    const Color3 v = voiceColor(blues);
    EXPECT_GT(v.r, v.b);  // orange against blue
    for (float c : {v.r, v.g, v.b}) {
        EXPECT_GE(c, 0.35f);
        EXPECT_LE(c, 1.0f);
    }
}

// A huge downward drag clamps the target pitch at kViewPitchLimit, and dragDx 100 gives yaw 0.6,
// 0.006 per pixel; the pitch moves only part of the way each frame.
TEST(ViewState, ClampsPitchAndZoomAndFollowsSmoothly) {
    ViewState view;
    ViewInput drag;
    drag.dragging = true;
    drag.dragDy = 10000;
    drag.dragDx = 100;
    updateView(view, drag, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(view.targetPitch, kViewPitchLimit);
    EXPECT_FLOAT_EQ(view.targetYaw, 0.6f);
    EXPECT_LT(view.pitch, view.targetPitch);  // follows, does not jump
    EXPECT_GT(view.pitch, 0.0f);

    // Wheel steps far past either end clamp the target zoom to kViewZoomMax or kViewZoomMin.
    ViewInput wheel;
    wheel.wheelSteps = 100;
    updateView(view, wheel, 0.016f);
    EXPECT_FLOAT_EQ(view.targetZoom, kViewZoomMax);
    wheel.wheelSteps = -1000;
    updateView(view, wheel, 0.016f);
    EXPECT_FLOAT_EQ(view.targetZoom, kViewZoomMin);

    ViewInput small;
    small.dragging = true;
    small.dragDx = 100;
    small.uiScale = 0.1f;  // the factor never grows beyond 0.006 / 0.5
    const float before = view.targetYaw;
    updateView(view, small, 0.016f);
    // Capped at 0.006 / 0.5 = 0.012 per pixel, 100 pixels give 1.2.
    EXPECT_NEAR(view.targetYaw - before, 1.2f, 1e-5f);

    // Reset sets target yaw 0 and zoom 1; after 300 frames (5 s) the view counts as unmodified.
    ViewInput reset;
    reset.reset = true;
    updateView(view, reset, 0.016f);
    EXPECT_EQ(view.targetYaw, 0.0f);
    EXPECT_EQ(view.targetZoom, 1.0f);
    for (int i = 0; i < 300; ++i) updateView(view, {}, 1.0f / 60.0f);
    EXPECT_FALSE(viewIsModified(view));

    // A mode change sets the yaw to 0 at once rather than easing it.
    view.yaw = 0.5f;
    ViewInput change;
    change.modeChanged = true;
    updateView(view, change, 0.016f);
    EXPECT_EQ(view.yaw, 0.0f);
}

// Pitch 3 clamps to kViewPitchLimit and zoom 9 to kViewZoomMax, while yaw 0.5 stays, leaving the
// view modified.
TEST(ViewState, CommandLineOptionIsClamped) {
    ViewState view;
    applyViewOption(view, 0.5f, 3.0f, 9.0f);
    EXPECT_FLOAT_EQ(view.yaw, 0.5f);
    EXPECT_FLOAT_EQ(view.pitch, kViewPitchLimit);
    EXPECT_FLOAT_EQ(view.zoom, kViewZoomMax);
    EXPECT_TRUE(viewIsModified(view));
}

}  // namespace
