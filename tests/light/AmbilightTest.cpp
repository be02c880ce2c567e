// The ambilight as pure code: every frame layout lights each side in the colour of its picture
// edge, lines run the right way, LEDs past the side counts stay dark, smoothing and the beat.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "LightTestFrames.h"
#include "light/Ambilight.h"
#include "light/LightColor.h"

using namespace light;

namespace {

enum { L, T, R, B };

// A picture whose pixels take the colour of the nearest edge: left red, top green, right blue,
// bottom white. Rows bottom to top, as the renderer reads them back.
struct EdgePicture {
    int width = 64, height = 36;
    std::vector<uint8_t> rgba;
    EdgePicture() {
        rgba.resize(size_t(width) * size_t(height) * 4);
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                const float x = (float(col) + 0.5f) / float(width), y = (float(row) + 0.5f) / float(height);
                const float distances[4] = {x, 1 - y, 1 - x, y};
                const int nearest = int(std::min_element(distances, distances + 4) - distances);
                static constexpr uint8_t kColors[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
                uint8_t* p = &rgba[(size_t(row) * size_t(width) + size_t(col)) * 4];
                p[0] = kColors[nearest][0];
                p[1] = kColors[nearest][1];
                p[2] = kColors[nearest][2];
                p[3] = 255;
            }
        }
    }
    EdgeImage image() const { return {width, height, rgba}; }
};

// Which side an RGB triple shows, or -1.
int sideOf(const uint8_t* rgb) {
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    if (r > 200 && g > 200 && b > 200) return B;
    if (r > 150 && g < 60 && b < 60) return L;
    if (g > 150 && r < 60 && b < 60) return T;
    if (b > 150 && r < 60 && g < 60) return R;
    return -1;
}

std::vector<uint8_t> settle(const EdgeImage& image, int ledCount, const AmbilightLayout& layout) {
    AmbilightState state;
    AnalysisFrame analysis;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 20; ++i) renderAmbilight(state, image, analysis, ledCount, layout, 1.0f, 0.0f, 0.1f, rgb);
    return rgb;
}

TEST(Ambilight, FrameLightsEachSideInItsColourFromEveryCornerInBothSenses) {
    const EdgePicture picture;
    const int counts[4] = {8, 12, 8, 12};  // left, top, right, bottom
    // The sides in the order the strip passes them, by first corner and sense.
    const int clockwise[4][4] = {{L, T, R, B}, {T, R, B, L}, {R, B, L, T}, {B, L, T, R}};
    const int counterClockwise[4][4] = {{B, R, T, L}, {L, B, R, T}, {T, L, B, R}, {R, T, L, B}};
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};  // bottom left, top left, top right, bottom right
    for (int start = 0; start < 4; ++start) {
        for (const bool cw : {true, false}) {
            AmbilightLayout layout;
            layout.shape = int(AmbilightShape::Frame);
            layout.sideLeft = counts[L];
            layout.sideTop = counts[T];
            layout.sideRight = counts[R];
            layout.sideBottom = counts[B];
            layout.start = start;
            layout.clockwise = cw;
            layout.beatBrighter = false;
            const std::vector<uint8_t> rgb = settle(picture.image(), 40, layout);
            const int(&order)[4] = cw ? clockwise[start] : counterClockwise[start];
            int led = 0;
            for (const int side : order) {
                for (int i = 0; i < counts[side]; ++i, ++led) {
                    const float h = (float(i) + 0.5f) / float(counts[side]);
                    if (h < 0.25f || h > 0.75f) continue;  // the corners mix two edges
                    EXPECT_EQ(sideOf(&rgb[size_t(led) * 3]), side)
                        << "start " << start << (cw ? " cw" : " ccw") << " LED " << led;
                }
            }
            // The first and the last LED sit next to the first corner.
            for (const int index : {0, 39}) {
                const LedPlace place = ambilightPlace(index, 40, layout);
                EXPECT_LT(std::hypot(place.x - corners[start][0], place.y - corners[start][1]), 0.1f)
                    << "start " << start << (cw ? " cw" : " ccw") << " LED " << index;
            }
        }
    }
}

TEST(Ambilight, LinesRunAlongTheirEdgeAndMayStartAtTheRight) {
    const EdgePicture picture;
    AmbilightLayout layout;
    layout.beatBrighter = false;
    layout.shape = int(AmbilightShape::LineTop);
    std::vector<uint8_t> rgb = settle(picture.image(), 10, layout);
    for (int i = 3; i < 7; ++i) EXPECT_EQ(sideOf(&rgb[size_t(i) * 3]), T) << i;
    EXPECT_NEAR(ambilightPlace(0, 10, layout).x, 0.05f, 1e-6f);
    layout.reverse = true;
    EXPECT_NEAR(ambilightPlace(0, 10, layout).x, 0.95f, 1e-6f);
    EXPECT_EQ(ambilightPlace(0, 10, layout).y, 1.0f);

    layout.shape = int(AmbilightShape::LineBottom);
    rgb = settle(picture.image(), 10, layout);
    for (int i = 3; i < 7; ++i) EXPECT_EQ(sideOf(&rgb[size_t(i) * 3]), B) << i;
    // "Beginnt rechts" belongs to lines only: a frame ignores it.
    AmbilightLayout frame;
    frame.shape = int(AmbilightShape::Frame);
    frame.sideLeft = 4;
    const LedPlace plain = ambilightPlace(0, 4, frame);
    frame.reverse = true;
    EXPECT_EQ(ambilightPlace(0, 4, frame).y, plain.y);
}

TEST(Ambilight, LedsBeyondTheSideCountsStayDark) {
    const EdgePicture picture;
    AmbilightLayout layout;
    layout.shape = int(AmbilightShape::Frame);
    layout.sideLeft = layout.sideRight = 80;
    layout.sideTop = layout.sideBottom = 120;  // 400 of 500
    const std::vector<uint8_t> rgb = settle(picture.image(), 500, layout);
    ASSERT_EQ(rgb.size(), 1500u);
    for (int i = 0; i < 400; ++i)
        EXPECT_GT(rgb[size_t(i) * 3] + rgb[size_t(i) * 3 + 1] + rgb[size_t(i) * 3 + 2], 0) << i;
    for (int i = 400; i < 500; ++i) {
        EXPECT_FALSE(ambilightPlace(i, 500, layout).placed);
        EXPECT_EQ(rgb[size_t(i) * 3] + rgb[size_t(i) * 3 + 1] + rgb[size_t(i) * 3 + 2], 0) << i;
    }
}

TEST(Ambilight, GlidesWithTheCalmSettingAndBrightensOnTheBeat) {
    std::vector<uint8_t> white(4 * 4 * 4, 255);
    const EdgeImage image{4, 4, white};
    AmbilightLayout layout;
    layout.beatBrighter = false;
    for (const float calm : {0.0f, 1.0f}) {
        AmbilightState state;
        AnalysisFrame analysis;
        std::vector<uint8_t> rgb;
        renderAmbilight(state, image, analysis, 3, layout, 1.0f, calm, 0.1f, rgb);
        const float expected = 1.0f - std::exp(-20.0f * 0.1f * std::pow(0.1f, calm));
        EXPECT_NEAR(state.colors[1].g, expected, 1e-5f) << "calm " << calm;
        EXPECT_EQ(rgb[3], gammaByte(expected));
    }
    // Settled on white: with the beat option the scale is 0.8 off the beat and 1.25 on it.
    layout.beatBrighter = true;
    AmbilightState state;
    AnalysisFrame analysis;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 50; ++i) renderAmbilight(state, image, analysis, 3, layout, 0.6f, 0.0f, 0.1f, rgb);
    EXPECT_EQ(rgb[0], gammaByte(0.6f * 0.8f));
    analysis.beatPulse = 1.0f;
    renderAmbilight(state, image, analysis, 3, layout, 0.6f, 0.0f, 0.1f, rgb);
    EXPECT_EQ(rgb[0], gammaByte(0.6f * 1.25f));
}

TEST(Ambilight, NoUsableImageGivesBlack) {
    std::vector<uint8_t> pixels(4 * 4 * 4 - 1, 255);  // one byte short of 4 × 4
    AmbilightLayout layout;
    for (const EdgeImage image : {EdgeImage{4, 4, pixels}, EdgeImage{0, 4, pixels}, EdgeImage{}}) {
        AmbilightState state;
        AnalysisFrame analysis;
        std::vector<uint8_t> rgb;
        renderAmbilight(state, image, analysis, 5, layout, 1.0f, 0.0f, 0.1f, rgb);
        EXPECT_EQ(rgb, std::vector<uint8_t>(15, 0));
    }
    EXPECT_EQ(sampleEdge(EdgeImage{}, ambilightPlace(0, 5, layout)), Color3{});
}

}  // namespace
