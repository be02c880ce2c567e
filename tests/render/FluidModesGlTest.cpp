// The fluid modes (Fluid, Kymatik, Tintentropfen) on a real context: pictures of the demo signal,
// fields that stay finite through steps of 0 and 0.2 s, the fields kept across a step of the render
// scale and re-made for another aspect, clear water after a mode change, a projection that removes
// the divergence, and sparks that match on the compute and transform-feedback paths. Review
// pictures under <build>/review/render/.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoFeed.h"
#include "GlReadback.h"
#include "ModeTestSupport.h"
#include "SharedRenderer.h"
#include "analysis/AnalysisFrame.h"
#include "platform/PngFile.h"
#include "render/Renderer.h"
#include "settings/Settings.h"

namespace {

constexpr int kFluidModes[] = {30, 35, 38};
constexpr float kStep = 1.0f / 60;

// ---- fields on the CPU side ----

// Channel `c` of every texel of a target read back as floats (four per texel).
std::vector<float> channel(const RenderTarget& target, int c) {
    const std::vector<float> rgba = readFloat(target);
    std::vector<float> out(rgba.size() / 4);
    for (size_t i = 0; i < out.size(); ++i) out[i] = rgba[i * 4 + size_t(c)];
    return out;
}

bool allFinite(const std::vector<float>& data) {
    return std::all_of(data.begin(), data.end(), [](float v) { return std::isfinite(v); });
}

double sumAbs(const std::vector<float>& data) {
    double sum = 0;
    for (float v : data) sum += std::abs(v);
    return sum;
}

// Σ|a − b| / Σ|a|: 0 for the same field, about 1 or more for an unrelated one.
double relativeDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference += std::abs(a[i] - b[i]);
    return difference / std::max(sumAbs(a), 1e-9);
}

// The mean of channel 0..2 of a float target in blocks of a fixed grid (a picture at any size).
std::vector<float> blockMeans(const RenderTarget& target, int columns, int rows) {
    const std::vector<float> rgba = readFloat(target);
    std::vector<float> sums(size_t(columns * rows), 0), counts(sums.size(), 0);
    for (int y = 0; y < target.height; ++y)
        for (int x = 0; x < target.width; ++x) {
            const size_t block = size_t(y * rows / target.height * columns + x * columns / target.width);
            const size_t at = (size_t(y) * size_t(target.width) + size_t(x)) * 4;
            sums[block] += rgba[at] + rgba[at + 1] + rgba[at + 2];
            counts[block] += 1;
        }
    for (size_t i = 0; i < sums.size(); ++i) sums[i] /= std::max(counts[i], 1.0f);
    return sums;
}

// The divergence of a velocity target, with edges repeating the border texel as in the shader.
std::vector<float> divergenceOf(const RenderTarget& velocity) {
    const std::vector<float> v = readFloat(velocity);
    const int w = velocity.width, h = velocity.height;
    const auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return v[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)];
    };
    std::vector<float> out(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[size_t(y * w + x)] = 0.5f * (at(x + 1, y, 0) - at(x - 1, y, 0) + at(x, y + 1, 1) - at(x, y - 1, 1));
    return out;
}

// ---- scripted music and a renderer to drive ----

struct Music {
    std::vector<float> bands = std::vector<float>(64, 0.4f);
    std::vector<float> peaks = std::vector<float>(64, 0.45f);
    std::vector<float> waveform = std::vector<float>(512, 0.0f);
    AnalysisFrame frame;

    Music() {
        frame.level = 0.5f;
        frame.bass = 0.6f;
        frame.mids = 0.5f;
        frame.highs = 0.5f;
        frame.silent = false;
        frame.bpm = 120;
        frame.bands = bands;
        frame.peaks = peaks;
        frame.waveform = waveform;
    }
    // Beats every `period` frames, bands swinging.
    void at(int f, int period = 9) {
        frame.beat = f % period == 0;
        frame.beatPulse = frame.beat ? 1.0f : frame.beatPulse * 0.85f;
        frame.bass = f % 40 < 20 ? 0.8f : 0.2f;
        frame.mids = f % 30 < 15 ? 0.6f : 0.1f;
        frame.highs = f % 50 < 25 ? 0.7f : 0.1f;
        frame.level = f % 60 < 30 ? 0.9f : 0.2f;
    }
    void quiet() {
        frame.level = frame.bass = frame.mids = frame.highs = frame.beatPulse = 0;
        frame.beat = false;
    }
};

struct Driver {
    Renderer& renderer;
    Settings settings;
    RenderTarget output;
    double time = 0;

    Driver(Renderer& r, int width, int height) : renderer(r), output(createRenderTarget(GL_RGBA8, width, height)) {
        settings.particles = false;
        settings.cover_colors = false;
        settings.bloom = false;
        settings.auto_resolution = false;
        renderer.setOutputFramebuffer(output.framebuffer);
    }
    ~Driver() { renderer.setOutputFramebuffer(0); }
    void frame(int mode, Music& music, float dt, int width = 0, int height = 0) {
        settings.mode = mode;
        FrameInput input;
        input.settings = &settings;
        input.analysis = &music.frame;
        input.dt = dt;
        input.time = time;
        time += dt;
        renderer.renderFrame(input, width ? width : output.width, height ? height : output.height);
    }
    // A mode change away and back: the next frame of `mode` restarts.
    void restart(int mode, Music& music) {
        frame(1, music, kStep);
        frame(mode, music, kStep);
    }
    FluidSim& fluid() { return renderer.fluid(); }
};

class FluidModes : public SharedRendererSuite<::testing::Test> {
protected:
    void SetUp() override { ASSERT_EQ(initError_, ""); }
};

// A small picture: the grids' cost stays (192 velocity rows), the display's and composite's shrink.
TEST_F(FluidModes, FieldsStayFiniteThroughStepsOfZeroAndAFifthOfASecond) {
    Driver d(*renderer_, 160, 90);
    for (int mode : kFluidModes) {
        Music music;
        d.restart(mode, music);
        for (int f = 0; f < 300; ++f) {
            music.at(f);
            const float dt = f == 100 ? 0.0f : f == 200 ? 0.2f : f % 3 == 0 ? 1.0f / 30 : kStep;
            d.frame(mode, music, dt);
        }
        const std::vector<float> velocity = readFloat(d.fluid().velocity());
        const std::vector<float> dye = readFloat(d.fluid().dye());
        EXPECT_TRUE(allFinite(velocity)) << "mode " << mode;
        EXPECT_TRUE(allFinite(dye)) << "mode " << mode;
        EXPECT_TRUE(allFinite(readFloat(d.fluid().pressure()))) << "mode " << mode;
        EXPECT_GT(sumAbs(velocity), 0) << "mode " << mode;
        EXPECT_GT(sumAbs(dye), 0) << "mode " << mode;
        EXPECT_TRUE(sceneStats(d.renderer.sceneTarget()).finite) << "mode " << mode;
        if (mode == 35) {
            EXPECT_TRUE(allFinite(d.fluid().sparks().readParticles()));
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The projection's divergence measured as the divergence pass measures it. A smooth flow (the ink's
// slow current alone) loses nearly all of it; under music the splats and eddies hold finer detail,
// which the 22 warm-started iterations on the 5-point stencil remove less completely.
// The divergence measured as the divergence pass measures it, before the projection and after it,
// in the frame of a beat's burst (compact pushes) from clear water. 22 warm-started iterations reach
// a few texels: they take out the burst's detail, not the broad flow of the slow emitters.
TEST_F(FluidModes, ProjectionRemovesTheDivergenceOfABurst) {
    Driver d(*renderer_, 320, 180);
    for (int mode : {30, 35}) {
        Music music;
        music.quiet();
        d.restart(mode, music);
        music.frame.beat = true;
        music.frame.bass = 0.8f;
        d.frame(mode, music, kStep);
        const double before = sumAbs(channel(d.fluid().divergence(), 0));
        const double after = sumAbs(divergenceOf(d.fluid().projectedVelocity()));
        EXPECT_GT(before, 0) << "mode " << mode;
        EXPECT_LT(after, 0.75 * before) << "mode " << mode << ": " << after << " of " << before;
    }
}

TEST_F(FluidModes, AResolutionStepKeepsTheFieldsAndTheDyesPicture) {
    Driver d(*renderer_, 683, 384);
    Music music;
    d.restart(30, music);
    for (int f = 0; f < 45; ++f) {
        music.at(f);
        d.frame(30, music, kStep);
    }
    // The steps are frames of dt 0 without a beat: nothing but the emitters' pushes moves.
    music.at(1);
    const FluidGridSizes sizes = d.fluid().sizes();
    EXPECT_EQ(sizes.velocityWidth, 342);
    EXPECT_EQ(sizes.dyeHeight, 384);
    const GLuint velocityId = d.fluid().velocity().texture.id();
    const std::vector<float> velocity = readFloat(d.fluid().velocity());
    const std::vector<float> pressure = channel(d.fluid().pressure(), 0);
    const std::vector<float> picture = blockMeans(d.fluid().dye(), 16, 9);

    for (float scale : {0.72f, 1.0f}) {
        d.settings.render_scale = scale;
        d.frame(30, music, 0);
        EXPECT_EQ(d.renderer.sceneTarget().height, int(std::lround(384 * scale)));
        EXPECT_EQ(d.fluid().sizes().velocityWidth, 342);
        EXPECT_EQ(d.fluid().sizes().dyeHeight, int(std::lround(384 * scale)));
        EXPECT_EQ(d.fluid().velocity().width, 342);
        EXPECT_EQ(d.fluid().velocity().height, 192);
        // The same targets (one of the pair), holding what they held.
        const GLuint now = d.fluid().velocity().texture.id();
        EXPECT_TRUE(now == velocityId || d.fluid().projectedVelocity().texture.id() == velocityId);
        EXPECT_LT(relativeDifference(velocity, readFloat(d.fluid().velocity())), 0.3) << scale;
        EXPECT_LT(relativeDifference(pressure, channel(d.fluid().pressure(), 0)), 0.3) << scale;
        EXPECT_LT(relativeDifference(picture, blockMeans(d.fluid().dye(), 16, 9)), 0.1) << scale;
    }
}

TEST_F(FluidModes, AnotherAspectMakesNewGridsFromTheOutputsAspect) {
    Driver d(*renderer_, 3360, 1440);
    Music music;
    d.restart(35, music);
    for (int f = 0; f < 10; ++f) {
        music.at(f);
        d.frame(35, music, kStep, 320, 180);
    }
    EXPECT_EQ(d.fluid().sizes(), (FluidGridSizes{341, 192, 320, 180}));
    // 21:9.
    d.frame(35, music, kStep, 420, 180);
    EXPECT_EQ(d.fluid().sizes(), (FluidGridSizes{448, 192, 420, 180}));
    EXPECT_EQ(d.fluid().velocity().width, 448);
    EXPECT_EQ(d.fluid().velocity().height, 192);
    EXPECT_TRUE(allFinite(readFloat(d.fluid().velocity())));
    EXPECT_TRUE(allFinite(readFloat(d.fluid().pressure())));
    // The scaled scene's rounding does not move the grid: 72 % of 420 × 180 is 302 × 130.
    d.settings.render_scale = 0.72f;
    d.frame(35, music, kStep, 420, 180);
    EXPECT_EQ(d.fluid().sizes(), (FluidGridSizes{448, 192, 303, 130}));
    d.settings.render_scale = 1;
    d.frame(35, music, kStep, 3360, 1440);
    EXPECT_EQ(d.fluid().sizes(), (FluidGridSizes{448, 192, 1680, 720}));
    EXPECT_EQ(d.fluid().dye().width, 1680);
    EXPECT_EQ(d.fluid().dye().height, 720);
    EXPECT_TRUE(allFinite(readFloat(d.fluid().dye())));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FluidModes, LeavingAndComingBackStartsFromClearWater) {
    Driver d(*renderer_, 320, 180);
    for (int mode : kFluidModes) {
        // The first frame from clear water, a step of 0 without music: the emitters' pushes only.
        Music music;
        music.quiet();
        d.frame(1, music, kStep);
        d.frame(mode, music, 0);
        const double velocityFresh = sumAbs(readFloat(d.fluid().velocity()));
        for (int f = 0; f < 40; ++f) {
            music.at(f);
            d.frame(mode, music, kStep);
        }
        ASSERT_GT(sumAbs(readFloat(d.fluid().dye())), 0);
        // Away for a frame and back in the same way: the same clear water again.
        d.frame(1, music, kStep);
        music.quiet();
        d.frame(mode, music, 0);
        EXPECT_EQ(sumAbs(readFloat(d.fluid().dye())), 0.0) << "mode " << mode;
        const double velocityBack = sumAbs(readFloat(d.fluid().velocity()));
        EXPECT_NEAR(velocityBack, velocityFresh, 0.25 * velocityFresh) << "mode " << mode;
        if (mode == 35) {
            const std::vector<float> sparks = d.fluid().sparks().readParticles();
            for (size_t i = 0; i < sparks.size() / 12; ++i) ASSERT_LE(sparks[i * 12 + 3], 0.0f) << i;
        }
    }
}

// ---- compute against transform feedback ----

TEST(FluidPaths, SparksMatchOnBothPaths) {
    if (!contextHasCompute()) GTEST_SKIP() << "compute shaders need OpenGL 4.3";
    Renderer compute, feedback;
    ASSERT_EQ(compute.init(true), "");
    ASSERT_EQ(feedback.init(false), "");
    Driver a(compute, 160, 90), b(feedback, 160, 90);
    Music music;
    a.restart(35, music);
    b.restart(35, music);
    for (int f = 0; f < 5; ++f) {
        music.at(f + 1, 3);  // a beat in the third frame
        a.frame(35, music, kStep);
        b.frame(35, music, kStep);
    }
    const std::vector<float> x = compute.fluid().sparks().readParticles();
    const std::vector<float> y = feedback.fluid().sparks().readParticles();
    ASSERT_EQ(x.size(), y.size());
    ASSERT_EQ(x.size(), size_t(kFluidSparkCapacity) * 12);
    size_t alive = 0, close = 0;
    for (size_t i = 0; i < x.size() / 12; ++i) {
        alive += x[i * 12 + 3] > 0;
        float worst = 0;
        for (size_t c = 0; c < 12; ++c) worst = std::max(worst, std::abs(x[i * 12 + c] - y[i * 12 + c]));
        close += worst <= 1e-3f;
    }
    EXPECT_GT(alive, 1000u);  // the beat's sparks
    EXPECT_GE(double(close), 0.999 * double(x.size() / 12));
}

// ---- pictures ----

struct PictureCase {
    int mode;
    const char* file;
};

class FluidPictures : public SharedRendererSuite<::testing::TestWithParam<PictureCase>> {};

TEST_P(FluidPictures, DrawTheDemoSignalVisiblyAndMoving) {
    constexpr int kFps = 30;
    const PictureCase& c = GetParam();
    ASSERT_EQ(initError_, "");
    Renderer& renderer = *renderer_;
    Settings settings;
    settings.cover_colors = false;
    FrameInput input;
    input.settings = &settings;
    input.dt = 1.0f / kFps;
    double time = 0;
    RenderTarget output = createRenderTarget(GL_RGBA8, 320, 180);
    renderer.setOutputFramebuffer(output.framebuffer);
    DemoFeed feed(kFps);
    settings.mode = 1;
    runDemoFrames(renderer, feed, input, output, 1, time, kFps);
    settings.mode = c.mode;
    const std::vector<uint8_t> first = runDemoFrames(renderer, feed, input, output, 45, time, kFps);
    const std::vector<uint8_t> later = runDemoFrames(renderer, feed, input, output, 15, time, kFps);
    EXPECT_EQ(
        writePngFile(reviewDir() / (std::string(c.file) + pathSuffix() + ".png"), 320, 180, flipRows(later, 320, 180)),
        "");
    EXPECT_GT(meanLuma(later), 3.0) << c.file;
    EXPECT_GT(meanDifference(first, later), 0.5) << c.file;
    const SceneStats stats = sceneStats(renderer.sceneTarget());
    EXPECT_TRUE(stats.finite) << c.file;
    EXPECT_GT(stats.brightest, 0.1f) << c.file;
    renderer.setOutputFramebuffer(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Fluid, FluidPictures,
                         ::testing::Values(PictureCase{30, "mode30-fluid"}, PictureCase{35, "mode35-cymatics"},
                                           PictureCase{38, "mode38-ink"}));

}  // namespace
