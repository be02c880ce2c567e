// The music inputs of the full-screen modes, with scripted analysis frames at a frozen moment
// (dt = 0, so time, journey and palette stand still): each named driver changes its mode's scene
// in the way the mode promises, and another palette theme changes every mode.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ModeTestSupport.h"
#include "analysis/AnalysisFrame.h"
#include "render/Renderer.h"
#include "settings/Settings.h"

namespace {

constexpr int kWidth = 320, kHeight = 180;

// An analysis frame whose values a case sets directly.
struct ScriptedFrame {
    std::vector<float> bands = std::vector<float>(64, 0.3f);
    std::vector<float> peaks = std::vector<float>(64, 0.35f);
    std::vector<float> waveform = std::vector<float>(512, 0.0f);
    AnalysisFrame frame;

    ScriptedFrame() {
        frame.level = 0.3f;
        frame.bass = 0.3f;
        frame.mids = 0.3f;
        frame.highs = 0.3f;
        frame.silent = false;
        frame.dynamics = 0.5f;
        bind();
    }
    void bind() {
        frame.bands = bands;
        frame.peaks = peaks;
        frame.waveform = waveform;
    }
};

// A renderer drawing at a frozen moment; the scene comes back as HDR luminance, rows bottom-up.
struct FrozenRenderer {
    Renderer renderer;
    Settings settings;
    RenderTarget output = createRenderTarget(GL_RGBA8, kWidth, kHeight);
    std::string error;

    explicit FrozenRenderer(int theme) {
        error = renderer.init(contextHasCompute());
        settings.palette = theme;
        settings.cover_colors = false;
        settings.particles = false;
        renderer.setOutputFramebuffer(output.framebuffer);
    }
    std::vector<float> scene(int mode, ScriptedFrame& scripted, float dt = 0) {
        const std::vector<float> rgba = sceneRgba(mode, scripted, dt);
        std::vector<float> luma(rgba.size() / 4);
        for (size_t i = 0; i < luma.size(); ++i)
            luma[i] = 0.2126f * rgba[4 * i] + 0.7152f * rgba[4 * i + 1] + 0.0722f * rgba[4 * i + 2];
        return luma;
    }
    std::vector<float> sceneRgba(int mode, ScriptedFrame& scripted, float dt = 0, GLuint cover = 0) {
        settings.mode = mode;
        scripted.bind();
        FrameInput input;
        input.settings = &settings;
        input.analysis = &scripted.frame;
        input.time = 7.0;
        input.dt = dt;
        input.coverTexture = cover;
        input.coverAspect = 1;
        renderer.renderFrame(input, kWidth, kHeight);
        return readFloat(renderer.sceneTarget());
    }
};

double meanOf(const std::vector<float>& luma, int x0 = 0, int x1 = kWidth, int y0 = 0, int y1 = kHeight) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += luma[size_t(y) * kWidth + size_t(x)];
    return sum / double((x1 - x0) * (y1 - y0));
}

double meanChange(const std::vector<float>& a, const std::vector<float>& b, int x0 = 0, int x1 = kWidth, int y0 = 0,
                  int y1 = kHeight) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += std::abs(a[size_t(y) * kWidth + size_t(x)] - b[size_t(y) * kWidth + size_t(x)]);
    return sum / double((x1 - x0) * (y1 - y0));
}

// Brightest value within two pixels of a picture point (picture heights about the centre).
float peakNear(const std::vector<float>& luma, float px, float py) {
    const int cx = int(std::lround(0.5f * kWidth + px * kHeight - 0.5f));
    const int cy = int(std::lround(0.5f * kHeight + py * kHeight - 0.5f));
    float best = 0;
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x)
            if (x >= 0 && y >= 0 && x < kWidth && y < kHeight)
                best = std::max(best, luma[size_t(y) * kWidth + size_t(x)]);
    return best;
}

class ModeDrivers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        themeA_ = std::make_unique<FrozenRenderer>(0);
        themeB_ = std::make_unique<FrozenRenderer>(3);
    }
    static void TearDownTestSuite() {
        themeA_.reset();
        themeB_.reset();
    }
    void SetUp() override {
        ASSERT_EQ(themeA_->error, "");
        ASSERT_EQ(themeB_->error, "");
    }
    static inline std::unique_ptr<FrozenRenderer> themeA_, themeB_;
};

enum class Expect { Changes, Brightens, BrightensHighlights };

// The luminance below which `share` of the pixels lie.
float percentile(std::vector<float> luma, double share) {
    const size_t k = std::min(luma.size() - 1, size_t(share * double(luma.size())));
    std::nth_element(luma.begin(), luma.begin() + long(k), luma.end());
    return luma[k];
}

struct DriverCase {
    int mode;
    const char* driver;
    std::function<void(ScriptedFrame&)> before, after;
    Expect expect;
};

TEST_F(ModeDrivers, EachDriverMovesItsMode) {
    const auto bass = [](float v) { return [v](ScriptedFrame& s) { s.frame.bass = v; }; };
    const DriverCase cases[] = {
        {6, "bass warps the nebula", bass(0), bass(1), Expect::Changes},
        {17, "bass widens the plasma zones", bass(0), bass(1), Expect::Changes},
        {17, "highs light the plasma contours", [](ScriptedFrame& s) { s.frame.highs = 0; },
         [](ScriptedFrame& s) { s.frame.highs = 1; }, Expect::Brightens},
        {21, "bass raises the waves", bass(0), bass(1), Expect::Changes},
        // Taller spikes hide more of the flat mirror; the softbox it mirrors burns brighter.
        {40, "bass raises the spikes and the softbox", bass(0), bass(1), Expect::BrightensHighlights},
        {44, "bass swells and warms the wax", bass(0), bass(1), Expect::Brightens},
        {45, "dynamics pile the clouds up", [](ScriptedFrame& s) { s.frame.dynamics = 0; },
         [](ScriptedFrame& s) { s.frame.dynamics = 1; }, Expect::Changes},
        {46, "bass zooms the kaleidoscope", bass(0), bass(1), Expect::Changes},
        {50, "relative energy makes the fire swell", [](ScriptedFrame& s) { s.frame.section.relativeEnergy = 0; },
         [](ScriptedFrame& s) { s.frame.section.relativeEnergy = 1; }, Expect::Brightens},
        {50, "a build-up grows the fire", [](ScriptedFrame& s) { s.frame.section.buildUp = 0; },
         [](ScriptedFrame& s) { s.frame.section.buildUp = 1; }, Expect::Brightens},
        {50, "an impact makes it flare", [](ScriptedFrame& s) { s.frame.section.impact = 0; },
         [](ScriptedFrame& s) { s.frame.section.impact = 1; }, Expect::Brightens},
    };
    for (const DriverCase& c : cases) {
        SCOPED_TRACE(c.driver);
        ScriptedFrame low, high;
        c.before(low);
        c.after(high);
        const std::vector<float> a = themeA_->scene(c.mode, low);
        const std::vector<float> b = themeA_->scene(c.mode, high);
        if (c.expect == Expect::Changes) {
            EXPECT_GT(meanChange(a, b), 0.01);
        } else if (c.expect == Expect::Brightens) {
            EXPECT_GT(meanOf(b), 1.1 * meanOf(a) + 0.002);
        } else {
            EXPECT_GT(percentile(b, 0.98), 1.2 * percentile(a, 0.98));
        }
        // The same frame twice draws the same scene: the change comes from the driver alone.
        EXPECT_LT(meanChange(a, themeA_->scene(c.mode, low)), 1e-4);
    }
}

TEST_F(ModeDrivers, UpperSpectrumBrightensTheRightOfTheAurora) {
    ScriptedFrame dark, treble;
    std::fill(dark.bands.begin(), dark.bands.end(), 0.0f);
    std::fill(treble.bands.begin(), treble.bands.end(), 0.0f);
    std::fill(treble.bands.begin() + 32, treble.bands.end(), 1.0f);
    const std::vector<float> a = themeA_->scene(19, dark);
    const std::vector<float> b = themeA_->scene(19, treble);
    const double leftGain = meanOf(b, 0, kWidth / 2) - meanOf(a, 0, kWidth / 2);
    const double rightGain = meanOf(b, kWidth / 2, kWidth) - meanOf(a, kWidth / 2, kWidth);
    EXPECT_GT(rightGain, 0.002);
    EXPECT_GT(rightGain, 2.0 * leftGain);
}

TEST_F(ModeDrivers, LightOrganShowsTheCoverWallOnlyWithBackdropAndCover) {
    // A cover of four coloured quarters, with mipmaps (the wall reads level 1).
    Texture cover(GL_TEXTURE_2D);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* px = &pixels[size_t(y * 64 + x) * 4];
            px[0] = x < 32 ? 255 : 0;
            px[1] = y < 32 ? 255 : 40;
            px[2] = 120;
            px[3] = 255;
        }
    allocateTexture(cover, GL_RGBA8, 64, 64, 7);
    uploadTexture(cover, 0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, cover.id());
    glGenerateMipmap(GL_TEXTURE_2D);
    setTextureSampling(cover, GL_LINEAR, GL_CLAMP_TO_EDGE);

    // The cover fades in over 1.2 s: each state gets a long frame first, then the frozen one.
    const auto wallScene = [&](bool backdrop, GLuint texture) {
        ScriptedFrame frame;
        themeA_->settings.cover_backdrop = backdrop;
        themeA_->sceneRgba(37, frame, 2.0f, texture);
        return themeA_->sceneRgba(37, frame, 0.0f, texture);
    };
    const std::vector<float> withWall = wallScene(true, cover.id());
    const std::vector<float> backdropOff = wallScene(false, cover.id());
    const std::vector<float> noCover = wallScene(true, 0);
    themeA_->settings.cover_backdrop = false;
    double wallChange = 0, coverOnlyChange = 0;
    for (size_t i = 0; i < withWall.size(); ++i) {
        if (i % 4 == 3) continue;
        wallChange += std::abs(withWall[i] - backdropOff[i]);
        coverOnlyChange += std::abs(noCover[i] - backdropOff[i]);
    }
    const double pixels3 = double(withWall.size() / 4 * 3);
    EXPECT_GT(wallChange / pixels3, 0.01);       // the wall shows with backdrop and cover
    EXPECT_LT(coverOnlyChange / pixels3, 1e-4);  // no cover and no backdrop look the same
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ModeDrivers, StereoNeedlesOfTheHifiDisplay) {
    // Without a stereo pair the left needle follows the bass, the right one the highs.
    ScriptedFrame quiet, loudLeft;
    quiet.frame.bass = 0;
    loudLeft.frame.bass = 0.8f;
    const std::vector<float> a = themeA_->scene(28, quiet);
    const std::vector<float> b = themeA_->scene(28, loudLeft);
    // The meters sit at (∓0.3, −0.33) picture heights: left and right halves of the lower band.
    const int y0 = int(0.5f * kHeight - 0.55f * kHeight), y1 = int(0.5f * kHeight - 0.1f * kHeight);
    EXPECT_GT(meanChange(a, b, 0, kWidth / 2, std::max(y0, 0), y1), 0.002);
    EXPECT_LT(meanChange(a, b, kWidth / 2, kWidth, std::max(y0, 0), y1), 1e-4);
}

// The plasma ball's bolt ends, as the shader places them at time 7.
float hash11(float p) {
    p = p * 0.1031f - std::floor(p * 0.1031f);
    p *= p + 33.33f;
    p *= p + p;
    return p - std::floor(p);
}
std::array<float, 2> boltEnd(int i, float time) {
    const float sigma = float(i + 1);
    const float a = 2.399f * sigma + time * (0.15f + 0.1f * hash11(sigma)) + 0.6f * std::sin(0.3f * time + sigma);
    const float lift = std::sin(time * (0.2f + 0.13f * hash11(3 * sigma)) + 1.7f * sigma);
    const float radius = 0.4f * (0.92f + 0.06f * lift) * std::sqrt(1 - 0.6f * lift * lift);
    return {radius * std::cos(a), radius * std::sin(a)};
}

TEST_F(ModeDrivers, PlasmaBallBurnsThreeBoltsInSilenceAndFourteenWhenLoud) {
    ScriptedFrame silent, loud, flash;
    for (ScriptedFrame* f : {&silent, &loud, &flash}) std::fill(f->bands.begin(), f->bands.end(), 0.9f);
    silent.frame.level = 0;
    loud.frame.level = 0.77f;
    flash.frame.level = 0;
    flash.frame.drop = true;
    const std::vector<float> few = themeA_->scene(43, silent);
    const std::vector<float> many = themeA_->scene(43, loud);
    // Each bolt lights a contact spot where it meets the glass (some bolts point backwards and
    // are dimmer). In silence the first three burn; at level 0.77 the other eleven join them.
    for (int i = 0; i < 14; ++i) {
        const auto [x, y] = boltEnd(i, 7.0f);
        const float a = peakNear(few, x, y), b = peakNear(many, x, y);
        if (i < 3) {
            EXPECT_GT(a, 0.1f) << "bolt " << i;
        } else {
            EXPECT_GT(b, a + 0.06f) << "bolt " << i;
        }
    }
    // A drop flash of 1 lights all fourteen as well.
    const std::vector<float> flashed = themeA_->scene(43, flash);
    for (int i = 3; i < 14; ++i) {
        const auto [x, y] = boltEnd(i, 7.0f);
        EXPECT_GT(peakNear(flashed, x, y), peakNear(few, x, y) + 0.06f) << "bolt " << i;
    }
    // Let the flash decay again for the cases after this one.
    themeA_->scene(43, silent, 30.0f);
}

TEST_F(ModeDrivers, LightningFlashesInTheCloudsOnADrop) {
    ScriptedFrame calm, drop;
    drop.frame.drop = true;
    const std::vector<float> a = themeA_->scene(45, calm);
    const std::vector<float> b = themeA_->scene(45, drop);
    EXPECT_GT(percentile(b, 0.99), 1.2 * percentile(a, 0.99));
    themeA_->scene(45, calm, 30.0f);  // the flash decays again
}

TEST_F(ModeDrivers, CampfireFollowsTheEnvelopeNotSingleBeats) {
    ScriptedFrame still, beat, swelling;
    beat.frame.beatPulse = 1;
    swelling.frame.section.relativeEnergy = 1;
    const std::vector<float> base = themeA_->scene(50, still);
    const double beatGain = meanOf(themeA_->scene(50, beat)) - meanOf(base);
    const double swellGain = meanOf(themeA_->scene(50, swelling)) - meanOf(base);
    EXPECT_GT(swellGain, 3.0 * std::abs(beatGain));
}

TEST_F(ModeDrivers, CampfireFlamesKeepTheirColoursUnderAnotherPalette) {
    ScriptedFrame frame;
    const std::vector<float> a = themeA_->sceneRgba(50, frame);
    const std::vector<float> b = themeB_->sceneRgba(50, frame);
    // The flames are the brightest pixels; there the themes agree, in the night they do not.
    std::vector<float> luma(a.size() / 4);
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = a[4 * i] + a[4 * i + 1] + a[4 * i + 2];
    const float flameLevel = percentile(luma, 0.995);
    double flameChange = 0, flameSum = 0;
    for (size_t i = 0; i < luma.size(); ++i) {
        if (luma[i] < flameLevel) continue;
        for (size_t c = 0; c < 3; ++c) {
            flameChange += std::abs(a[4 * i + c] - b[4 * i + c]);
            flameSum += a[4 * i + c];
        }
    }
    EXPECT_LT(flameChange, 0.02 * flameSum);
}

TEST_F(ModeDrivers, AnotherPaletteThemeChangesEveryMode) {
    for (int mode : {6, 17, 18, 19, 21, 28, 36, 37, 40, 43, 44, 45, 46, 50}) {
        ScriptedFrame frame;
        // Colours, not only brightness: themes differ in hue. Measured away from the brightest
        // tenth of the picture, where white highlights and the campfire's flames keep their colours.
        const std::vector<float> a = themeA_->sceneRgba(mode, frame);
        const std::vector<float> b = themeB_->sceneRgba(mode, frame);
        std::vector<float> luma(a.size() / 4);
        for (size_t i = 0; i < luma.size(); ++i) luma[i] = a[4 * i] + a[4 * i + 1] + a[4 * i + 2];
        const float highlight = percentile(luma, 0.9);
        double change = 0, sum = 0;
        for (size_t i = 0; i < luma.size(); ++i) {
            if (luma[i] > highlight) continue;
            for (size_t c = 0; c < 3; ++c) {
                change += std::abs(a[4 * i + c] - b[4 * i + c]);
                sum += a[4 * i + c];
            }
        }
        EXPECT_GT(change, 0.05 * sum) << "mode " << mode;
    }
}

}  // namespace
