// The slime mould (41) and the Turing patterns (42) on a real context: pictures of the demo signal
// at 320 × 180 that live and stay finite through odd frame times; fields that survive a step of the
// render scale and restart on another aspect; agents that come out the same from the compute
// shader and from its transform-feedback rewrite. Review pictures under <build>/review/render/.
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

constexpr int kSlimeMode = 41, kTuringMode = 42;
constexpr int kFps = 60;

bool allFinite(const std::vector<float>& data) {
    return std::all_of(data.begin(), data.end(), [](float v) { return std::isfinite(v); });
}

// Sum of the first two channels (the fields are RG) of a float read-back.
double sumRg(const std::vector<float>& rgba) {
    double sum = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) sum += double(rgba[i]) + double(rgba[i + 1]);
    return sum;
}

std::vector<float> fieldOf(Renderer& renderer, int mode) {
    return readFloat(mode == kSlimeMode ? renderer.slimeMould().trail() : renderer.turing().field());
}

bool restartedLastFrame(Renderer& renderer, int mode) {
    return mode == kSlimeMode ? renderer.slimeMould().restartedLastFrame() : renderer.turing().restartedLastFrame();
}

// The demo piece with settings of our own, at a chosen output size.
struct DemoRun {
    Settings settings;
    FrameInput input;
    DemoFeed feed{kFps};
    double time = 0;

    explicit DemoRun(int mode) {
        settings.mode = mode;
        settings.cover_colors = false;
        settings.particle_density = 0;  // the fewest agents keep the software rasteriser quick
        input.settings = &settings;
        input.dt = 1.0f / kFps;
    }
    void frames(Renderer& renderer, int count, int width, int height, float dt = 1.0f / kFps) {
        for (int i = 0; i < count; ++i) {
            input.time = time;
            input.dt = dt;
            time += 1.0 / kFps;
            feed.step(input);
            renderer.renderFrame(input, width, height);
        }
    }
};

// ---- pictures ----

struct PictureCase {
    int mode;
    const char* file;
};

class GridSimPictures : public SharedRendererSuite<::testing::TestWithParam<PictureCase>> {};

TEST_P(GridSimPictures, LiveOnTheDemoSignalAndStayFiniteThroughOddFrameTimes) {
    const PictureCase& c = GetParam();
    ASSERT_EQ(initError_, "");
    Renderer& renderer = *renderer_;
    RenderTarget output = createRenderTarget(GL_RGBA8, 320, 180);
    renderer.setOutputFramebuffer(output.framebuffer);
    DemoRun run(c.mode);
    run.frames(renderer, 30, 320, 180);
    const std::vector<uint8_t> first = readRgba8(output);
    run.frames(renderer, 10, 320, 180);
    const std::vector<uint8_t> later = readRgba8(output);
    EXPECT_EQ(
        writePngFile(reviewDir() / (std::string(c.file) + pathSuffix() + ".png"), 320, 180, flipRows(later, 320, 180)),
        "");
    EXPECT_GT(meanLuma(later), 3.0) << c.file;
    EXPECT_GT(meanDifference(first, later), 0.5) << c.file;
    SceneStats stats = sceneStats(renderer.sceneTarget());
    EXPECT_TRUE(stats.finite) << c.file;
    EXPECT_GT(stats.brightest, 0.05f) << c.file;

    if (c.mode == kSlimeMode) {
        EXPECT_EQ(renderer.slimeMould().agentCount(), 250000);
    }

    // 300 frames in all, one of them without time and one a 0.2 s stall. Short frames and fewer
    // agents (a restart) keep the software rasteriser within its time.
    renderer.slimeMould().setCountOverride(32768);
    run.frames(renderer, 1, 320, 180, 1.0f / 120);
    if (c.mode == kSlimeMode) {
        EXPECT_TRUE(renderer.slimeMould().restartedLastFrame());  // a new count starts afresh
    }
    for (int f = 41; f < 300; ++f) run.frames(renderer, 1, 320, 180, f == 100 ? 0.0f : f == 200 ? 0.2f : 1.0f / 120);
    renderer.slimeMould().setCountOverride(0);
    const std::vector<float> field = fieldOf(renderer, c.mode);
    EXPECT_TRUE(allFinite(field)) << c.file;
    EXPECT_GT(sumRg(field), 0.0) << c.file;
    stats = sceneStats(renderer.sceneTarget());
    EXPECT_TRUE(stats.finite) << c.file;
    EXPECT_GT(stats.brightest, 0.05f) << c.file;
    if (c.mode == kSlimeMode) {
        const std::vector<float> agents = renderer.slimeMould().readAgents();
        EXPECT_EQ(agents.size(), size_t(32768) * 12);
        EXPECT_TRUE(allFinite(agents));
    }
    renderer.setOutputFramebuffer(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(GridSim, GridSimPictures,
                         ::testing::Values(PictureCase{kSlimeMode, "mode41-slime-mould"},
                                           PictureCase{kTuringMode, "mode42-turing"}));

// ---- state across sizes ----

class GridSimState : public SharedRendererSuite<::testing::TestWithParam<int>> {};

TEST_P(GridSimState, AResolutionStepKeepsTheFieldAndAnotherAspectRestartsIt) {
    const int mode = GetParam();
    ASSERT_EQ(initError_, "");
    Renderer& renderer = *renderer_;
    const int expectedWidth = mode == kSlimeMode ? 960 : 640;
    DemoRun run(mode);
    renderer.slimeMould().setCountOverride(32768);
    run.frames(renderer, 30, 683, 384);
    ASSERT_FALSE(restartedLastFrame(renderer, mode));
    const std::vector<float> before = fieldOf(renderer, mode);

    // A frame without time at 72 %: the scene is 492 × 276 (aspect 1.783, whose 540 rows would make
    // a 963-texel trail) but the field goes on. Then back to 100 %.
    run.settings.render_scale = 0.72f;
    run.frames(renderer, 1, 683, 384, 0);
    EXPECT_EQ(renderer.sceneTarget().width, 492);
    EXPECT_FALSE(restartedLastFrame(renderer, mode));
    const std::vector<float> scaled = fieldOf(renderer, mode);
    run.settings.render_scale = 1;
    run.frames(renderer, 1, 683, 384, 0);
    EXPECT_EQ(renderer.sceneTarget().width, 683);
    EXPECT_FALSE(restartedLastFrame(renderer, mode));
    const std::vector<float> back = fieldOf(renderer, mode);
    ASSERT_EQ(scaled.size(), before.size());
    ASSERT_EQ(back.size(), before.size());
    if (mode == kSlimeMode) {
        // Without time the agents stand and nothing decays: diffusion keeps the scent's total.
        const double total = sumRg(before);
        ASSERT_GT(total, 0.0);
        EXPECT_NEAR(sumRg(scaled), total, 0.01 * total);
        EXPECT_NEAR(sumRg(back), total, 0.01 * total);
    } else {
        // One step per frame changes B only a little, and a beat may add a seed; a restart would
        // wipe what has grown and plant new seeds elsewhere.
        size_t grown = 0, kept = 0;
        for (size_t i = 1; i < before.size(); i += 4) {
            if (before[i] <= 0.1f) continue;
            ++grown;
            kept += scaled[i] > 0.05f && back[i] > 0.05f ? 1 : 0;
        }
        ASSERT_GT(grown, 50u);
        EXPECT_GE(double(kept), 0.95 * double(grown));
    }

    // 21:9 makes a wider field and starts afresh.
    run.frames(renderer, 1, 896, 384);
    EXPECT_TRUE(restartedLastFrame(renderer, mode));
    const RenderTarget& field = mode == kSlimeMode ? renderer.slimeMould().trail() : renderer.turing().field();
    EXPECT_EQ(field.width, mode == kSlimeMode ? 1260 : 840);
    EXPECT_EQ(field.height, mode == kSlimeMode ? 540 : 360);
    run.frames(renderer, 1, 896, 384);
    EXPECT_FALSE(restartedLastFrame(renderer, mode));
    EXPECT_TRUE(allFinite(fieldOf(renderer, mode)));
    // Back to 16:9: the old width again.
    run.frames(renderer, 1, 683, 384);
    EXPECT_EQ((mode == kSlimeMode ? renderer.slimeMould().trail() : renderer.turing().field()).width, expectedWidth);
    renderer.slimeMould().setCountOverride(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(GridSim, GridSimState, ::testing::Values(kSlimeMode, kTuringMode));

// ---- compute against transform feedback ----

struct ScriptedMusic {
    std::vector<float> bands = std::vector<float>(64, 0.4f);
    std::vector<float> waveform = std::vector<float>(512, 0.0f);
    AnalysisFrame frame;

    ScriptedMusic() {
        frame.level = 0.5f;
        frame.bass = 0.6f;
        frame.mids = 0.4f;
        frame.highs = 0.3f;
        frame.silent = false;
        frame.bpm = 120;
        frame.bands = bands;
        frame.peaks = bands;
        frame.waveform = waveform;
    }
};

// 4,000 agents: not a multiple of the work-group size, so the last group's spare invocations must
// leave the buffer beyond the count alone.
constexpr int kAgents = 4000;

struct AgentRenderer {
    Renderer renderer;
    Settings settings;
    std::string error;

    explicit AgentRenderer(bool compute) {
        error = renderer.init(compute);
        settings.particles = false;
        settings.cover_colors = false;
        settings.bloom = false;
        renderer.slimeMould().setCountOverride(kAgents);
    }
    void frame(int mode, const ScriptedMusic& music, float dt) {
        settings.mode = mode;
        FrameInput input;
        input.settings = &settings;
        input.analysis = &music.frame;
        input.dt = dt;
        renderer.renderFrame(input, 96, 54);
    }
};

float wrappedDistance(float a, float b, float period) {
    const float d = std::abs(a - b);
    return std::min(d, period - d);
}

TEST(GridSimPaths, AgentsMatchOnComputeAndTransformFeedback) {
    if (!contextHasCompute()) GTEST_SKIP() << "compute shaders need OpenGL 4.3";
    AgentRenderer compute(true), feedback(false);
    ASSERT_EQ(compute.error, "");
    ASSERT_EQ(feedback.error, "");
    ScriptedMusic music;
    for (AgentRenderer* r : {&compute, &feedback}) {
        r->frame(1, music, 0);
        r->frame(kSlimeMode, music, 1.0f / 60);  // the restart
        EXPECT_TRUE(r->renderer.slimeMould().restartedLastFrame());
    }
    for (int f = 0; f < 5; ++f) {
        music.frame.beat = f == 2;
        compute.frame(kSlimeMode, music, 1.0f / 60);
        feedback.frame(kSlimeMode, music, 1.0f / 60);
    }
    const std::vector<float> a = compute.renderer.slimeMould().readAgents();
    const std::vector<float> b = feedback.renderer.slimeMould().readAgents();
    ASSERT_EQ(a.size(), size_t(kAgents) * 12);
    ASSERT_EQ(b.size(), a.size());
    const float width = float(compute.renderer.slimeMould().trail().width);
    size_t close = 0, species1 = 0;
    for (size_t i = 0; i < size_t(kAgents); ++i) {
        const float* p = &a[i * 12];
        const float* q = &b[i * 12];
        EXPECT_EQ(p[3], float(i % 2)) << i;
        EXPECT_EQ(q[3], float(i % 2)) << i;
        species1 += p[3] == 1 ? 1 : 0;
        const bool same = wrappedDistance(p[0], q[0], width) <= 0.01f && wrappedDistance(p[1], q[1], 540) <= 0.01f &&
                          wrappedDistance(p[2], q[2], 6.2831853f) <= 1e-3f;
        close += same ? 1 : 0;
    }
    EXPECT_EQ(species1, size_t(kAgents / 2));
    EXPECT_GE(double(close), 0.99 * kAgents);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The buffer past the count was never written.
    for (Renderer* r : {&compute.renderer, &feedback.renderer}) {
        const std::vector<float> all = r->slimeMould().readAgents(4096);
        ASSERT_EQ(all.size(), size_t(4096) * 12);
        for (size_t i = size_t(kAgents) * 12; i < all.size(); ++i) ASSERT_EQ(all[i], 0.0f) << i / 12;
    }
}

}  // namespace
