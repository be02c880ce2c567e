// The particle modes on a real context. Kernels: 4,096 particles, scripted music, the particle
// buffer read back: finite after 600 frames of any step (0 included), and each kernel's promises
// (a frozen attractor, flow inside the picture, still stars, dark starts, meteor rates, the later
// of two overlapping bursts, reborn vortex particles without a stroke). On the 4.5 path the compute
// kernels match their transform-feedback rewrites. Pictures: the demo signal at 320 × 180, review
// pictures under <build>/review/render/.
#include <algorithm>
#include <cmath>
#include <cstdint>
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
#include "render/modes/ParticleCounts.h"
#include "settings/Settings.h"

namespace {

// The nine particle modes that the kernel tests and the path comparison loop over. The picture
// suite below names the same modes, each with a file name.
constexpr int kParticleModes[] = {7, 8, 9, 10, 16, 22, 23, 24, 25};
// The particle count that setCountOverride forces on the shared kernel renderer. Tests that change
// the override set it back to this value, because the next test runs on the same renderer.
constexpr int kKernelCount = 4096;
constexpr float kStep = 1.0f / 60;

// ---- particles on the CPU side ----

struct ParticleView {
    // A particle is 12 consecutive floats in the read-back buffer. The view only holds a
    // reference, so the vector must outlive it.
    const std::vector<float>& data;
    // Integer division, so a trailing partial record is not counted.
    size_t size() const { return data.size() / 12; }
    const float* at(size_t i) const { return &data[i * 12]; }
    // Float 3 is the particle's life. The tests treat life <= 0 as dead or dark.
    float life(size_t i) const { return at(i)[3]; }
};

// The kernels' per-particle personality, as in shaders/particle_sim.glsl.
uint32_t pcg(uint32_t v) {
    // All arithmetic here is on uint32_t, so it wraps modulo 2^32, just as 32-bit unsigned
    // arithmetic does in the shader.
    const uint32_t state = v * 747796405u + 2891336453u;
    const uint32_t word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}
float particleHash(uint32_t index, uint32_t salt) {
    // Dividing by 2^32 maps the hash into [0, 1]. The salt gives each use its own independent
    // draw: 51 splits meteors from stars and 41 picks the shock-wave particles in the tests below.
    return float(pcg(index * 7919u + salt)) / 4294967296.0f;
}

bool allFinite(const std::vector<float>& data) {
    // An empty vector counts as finite.
    return std::all_of(data.begin(), data.end(), [](float v) { return std::isfinite(v); });
}

// ---- scripted music ----

struct ScriptedMusic {
    std::vector<float> bands = std::vector<float>(64, 0.4f);
    std::vector<float> peaks = std::vector<float>(64, 0.45f);
    std::vector<float> waveform = std::vector<float>(512, 0.0f);
    AnalysisFrame frame;

    // Steady mid-level music, with beat and beatPulse left at their AnalysisFrame defaults. Tests
    // script beats themselves.
    ScriptedMusic() {
        frame.level = 0.4f;
        frame.bass = 0.5f;
        frame.mids = 0.4f;
        frame.highs = 0.3f;
        frame.silent = false;
        frame.bpm = 120;
        frame.bands = bands;
        frame.peaks = peaks;
        frame.waveform = waveform;
    }
    // Zeroes the band and peak vectors, every level and the beat, but leaves silent false. The
    // picture test sets silent itself when it wants silence.
    void quiet() {
        std::fill(bands.begin(), bands.end(), 0.0f);
        std::fill(peaks.begin(), peaks.end(), 0.0f);
        frame.level = frame.bass = frame.mids = frame.highs = frame.beatPulse = 0;
        frame.beat = false;
    }
};

// One renderer with a fixed particle count, fed scripted frames at a small size.
struct KernelRenderer {
    Renderer renderer;
    Settings settings;
    RenderTarget output;
    std::string error;
    double time = 0;
    // A small 96 × 54 target keeps the read-backs cheap. halfWidth takes its aspect from these
    // sizes.
    static constexpr int kWidth = 96, kHeight = 54;

    // init's result is stored rather than asserted, so that each test's SetUp fails on it instead
    // of the constructor.
    explicit KernelRenderer(bool compute, int count = kKernelCount)
        : output(createRenderTarget(GL_RGBA8, kWidth, kHeight)) {
        error = renderer.init(compute);
        settings.particles = false;
        settings.cover_colors = false;
        settings.bloom = false;
        // The override fixes the particle count, so the density setting does not change it.
        renderer.particles().setCountOverride(count);
        renderer.setOutputFramebuffer(output.framebuffer);
    }
    // time keeps accumulating across calls and across tests that share the renderer. dt is passed
    // through unchanged, so any clamping happens inside the renderer.
    void frame(int mode, ScriptedMusic& music, float dt) {
        settings.mode = mode;
        FrameInput input;
        input.settings = &settings;
        input.analysis = &music.frame;
        input.dt = dt;
        input.time = time;
        time += dt;
        renderer.renderFrame(input, kWidth, kHeight);
    }
    // A mode change away and back: the next frame restarts.
    void restart(int mode, ScriptedMusic& music) {
        // Mode 1 is not one of the particle modes. A zero-step frame there, followed by the target
        // mode, makes that next frame a restart.
        frame(1, music, 0);
        frame(mode, music, kStep);
    }
    std::vector<float> particles() { return renderer.particles().readParticles(); }
    // Half the picture width in units where the height is 1: 0.5 × 96 / 54 ≈ 0.889.
    float halfWidth() const { return 0.5f * float(kWidth) / float(kHeight); }
};

class ParticleKernels : public ::testing::Test {
protected:
    // One renderer serves the whole suite and uses compute when the context offers it. GL objects
    // and the count override therefore carry over from test to test.
    static void SetUpTestSuite() { kernels_ = std::make_unique<KernelRenderer>(contextHasCompute()); }
    static void TearDownTestSuite() { kernels_.reset(); }
    // Every test fails at once if init reported an error.
    void SetUp() override { ASSERT_EQ(kernels_->error, ""); }
    static inline std::unique_ptr<KernelRenderer> kernels_;
};

TEST_F(ParticleKernels, StayFiniteForEveryStepIncludingZero) {
    KernelRenderer& k = *kernels_;
    for (int mode : kParticleModes) {
        ScriptedMusic music;
        k.restart(mode, music);
        // The restart must pick up the 4,096-particle override, not a count from the density.
        EXPECT_EQ(k.renderer.particles().count(), kKernelCount);
        for (int f = 0; f < 600; ++f) {
            // Steps 0, 1/60 and up to 0.05 s (and a long stall, clamped), beats and a drop out.
            const float dt = f % 7 == 0 ? 0.0f : f % 11 == 0 ? 0.3f : 0.05f * float(f % 5) / 4.0f;
            music.frame.beat = f % 9 == 0;
            // beatPulse jumps to 1 on every ninth frame and decays by a factor of 0.8 per frame in
            // between.
            music.frame.beatPulse = music.frame.beat ? 1.0f : music.frame.beatPulse * 0.8f;
            // Bass follows a 50-frame square wave and level follows a 100-frame one, so the music
            // drops out for 50 frames at a time.
            music.frame.bass = f % 50 < 25 ? 0.9f : 0.05f;
            music.frame.level = f % 100 < 50 ? 1.0f : 0.0f;
            k.frame(mode, music, dt);
        }
        const std::vector<float> data = k.particles();
        ASSERT_EQ(data.size(), size_t(kKernelCount) * 12);
        EXPECT_TRUE(allFinite(data)) << "mode " << mode;
        size_t alive = 0;
        for (size_t i = 0; i < data.size() / 12; ++i) alive += data[i * 12 + 3] > 0 ? 1 : 0;
        EXPECT_GT(alive, 0u) << "mode " << mode;
        // The scene target is also checked, not just the particle buffer.
        EXPECT_TRUE(sceneStats(k.renderer.sceneTarget()).finite) << "mode " << mode;
    }
    // Checked once, after every mode has run.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ParticleKernels, AttractorStandsStillAtAZeroStep) {
    KernelRenderer& k = *kernels_;
    ScriptedMusic music;
    k.restart(9, music);
    // Sixty ordinary frames, so that the particles are in motion before the zero step.
    for (int f = 0; f < 60; ++f) k.frame(9, music, kStep);
    const std::vector<float> before = k.particles();
    k.frame(9, music, 0);
    const std::vector<float> after = k.particles();
    ParticleView a{before}, b{after};
    size_t moving = 0, living = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // After a zero step, floats 4–6 of every particle are exactly 0, whether it is living or
        // dead.
        for (int c = 4; c < 7; ++c) EXPECT_EQ(b.at(i)[c], 0.0f) << i;
        moving += std::abs(a.at(i)[4]) > 0 ? 1 : 0;
        // A particle that died in the last step is born again, wherever the step.
        if (a.life(i) <= 0) continue;
        ++living;
        // Floats 0–3 of each particle that was alive before the step must be bit-for-bit
        // unchanged.
        for (int c = 0; c < 4; ++c) EXPECT_EQ(a.at(i)[c], b.at(i)[c]) << i;
    }
    // With 4,096 particles this means more than 3,891 living, by integer division.
    EXPECT_GT(living, a.size() * 95 / 100);
    EXPECT_GT(moving, a.size() / 2);  // they did move before
}

TEST_F(ParticleKernels, FlowStaysInsideThePicture) {
    KernelRenderer& k = *kernels_;
    ScriptedMusic music;
    music.frame.level = 1;
    music.frame.bass = 1;
    k.restart(7, music);
    for (int f = 0; f < 240; ++f) {
        music.frame.beat = f % 6 == 0;  // strong kicks push particles out
        // Steps alternate between 0.05 s and 1/60 s.
        k.frame(7, music, f % 2 ? 0.05f : kStep);
        // Bounds are checked on frames 39, 79, … 239, six times in all.
        if (f % 40 != 39) continue;
        const std::vector<float> data = k.particles();
        ParticleView v{data};
        for (size_t i = 0; i < v.size(); ++i) {
            if (v.life(i) <= 0) continue;
            // With a 0.06 margin the x bound is about 0.949. Dead particles are skipped by the
            // continue above.
            ASSERT_LE(std::abs(v.at(i)[0]), k.halfWidth() + 0.06f) << i;
            ASSERT_LE(std::abs(v.at(i)[1]), 0.56f) << i;
        }
    }
}

TEST_F(ParticleKernels, StarsNeverMoveAndMeteorsStartDark) {
    KernelRenderer& k = *kernels_;
    ScriptedMusic music;
    k.restart(25, music);
    // Taken straight after the restart, before any frame has moved anything.
    const std::vector<float> first = k.particles();
    for (int f = 0; f < 90; ++f) {
        music.frame.beat = f % 10 == 0;
        k.frame(25, music, kStep);
    }
    const std::vector<float> later = k.particles();
    ParticleView a{first}, b{later};
    size_t stars = 0, meteorsLit = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // The same hash as the kernel: a value of 0.92 or less marks a star, anything above marks
        // a meteor.
        if (particleHash(uint32_t(i), 51) <= 0.92f) {
            ++stars;
            // A star's floats 0–2 stay exactly the same over 90 frames, and its floats 4 and 5 are
            // 0.
            for (int c = 0; c < 3; ++c) EXPECT_EQ(a.at(i)[c], b.at(i)[c]) << i;
            EXPECT_EQ(b.at(i)[4], 0.0f);
            EXPECT_EQ(b.at(i)[5], 0.0f);
        } else {
            EXPECT_LE(a.life(i), 0.0f) << i;  // dark after the restart
            // A meteor just after a restart carries no light in floats 8–10.
            EXPECT_EQ(a.at(i)[8] + a.at(i)[9] + a.at(i)[10], 0.0f) << i;
            meteorsLit += b.life(i) > 0 ? 1 : 0;
        }
    }
    // With 4,096 particles this means more than 3,481 stars.
    EXPECT_GT(stars, a.size() * 85 / 100);
    EXPECT_GT(meteorsLit, 0u);
}

TEST_F(ParticleKernels, FireworksAndShockWaveStartDark) {
    KernelRenderer& k = *kernels_;
    ScriptedMusic music;
    // beat stays true for both restarts and for the frame that follows them.
    music.frame.beat = true;  // even a beat in the restart frame lights nothing
    k.restart(8, music);
    for (size_t i = 0; i < size_t(kKernelCount); ++i) ASSERT_LE(k.particles()[i * 12 + 3], 0.0f) << i;
    // Restarted while the beat is still set, to show that the shock wave waits for the next frame.
    k.restart(24, music);
    const std::vector<float> data = k.particles();
    size_t shock = 0;
    for (size_t i = 0; i < data.size() / 12; ++i) {
        // Particles with a salt-41 hash of 0.85 or more belong to the shock wave. About 15 % of
        // 4,096 (roughly 614) are expected, hence the floor of 400.
        if (particleHash(uint32_t(i), 41) < 0.85f) continue;
        ++shock;
        EXPECT_LE(data[i * 12 + 3], 0.0f) << i;
        EXPECT_EQ(data[i * 12 + 8] + data[i * 12 + 9] + data[i * 12 + 10], 0.0f) << i;
    }
    EXPECT_GT(shock, 400u);
    // The next beat sends the wave out.
    k.frame(24, music, kStep);
    const std::vector<float> next = k.particles();
    for (size_t i = 0; i < next.size() / 12; ++i) {
        if (particleHash(uint32_t(i), 41) < 0.85f) continue;
        // On the first beat after the restart, every shock-wave particle is lit with life 2.2.
        EXPECT_NEAR(next[i * 12 + 3], 2.2f, 1e-5f) << i;
    }
}

TEST_F(ParticleKernels, OverlappingRangesTakeTheLaterBurst) {
    KernelRenderer& k = *kernels_;
    k.renderer.particles().setCountOverride(256);  // each burst reserves every particle
    ScriptedMusic music;
    k.restart(8, music);
    // Ten frames without a beat pass before the scheduled frame.
    for (int f = 0; f < 10; ++f) k.frame(8, music, kStep);
    music.frame.beat = true;
    music.frame.bass = 0.9f;  // two bursts
    // Scheduling on a copy of the renderer's scheduler predicts its next frame without disturbing
    // the renderer's own state. This relies on scheduleFireworks being deterministic for a given
    // state and input.
    FireworksScheduler copy = k.renderer.particles().modeState().fireworks;
    FireworksInput in;
    in.dt = kStep;
    in.beat = true;
    in.bass = 0.9f;
    // 96 / 54, the same aspect the renderer sees.
    in.aspect = 2 * k.halfWidth();
    in.count = 256;
    const FireworksFrame expected = scheduleFireworks(copy, in);
    // A beat with bass 0.9 gives two bursts. With 256 particles both bursts cover the whole ring,
    // so the second overwrites the first.
    ASSERT_EQ(expected.burstCount, 2);
    k.frame(8, music, kStep);
    const std::vector<float> data = k.particles();
    k.renderer.particles().setCountOverride(kKernelCount);
    const FireworksBurst& later = expected.bursts[1];
    // Every particle must carry the second burst's position in floats 0–1, its hue in float 2
    // (within 0.031) and its kind in float 6.
    for (size_t i = 0; i < 256; ++i) {
        EXPECT_NEAR(data[i * 12 + 0], later.x, 1e-5f) << i;
        EXPECT_NEAR(data[i * 12 + 1], later.y, 1e-5f) << i;
        EXPECT_NEAR(data[i * 12 + 2], later.hue, 0.031f) << i;
        EXPECT_EQ(int(data[i * 12 + 6]), int(later.kind)) << i;
    }
}

TEST_F(ParticleKernels, RebornVortexParticlesDrawNoStroke) {
    KernelRenderer& k = *kernels_;
    ScriptedMusic music;
    music.frame.level = 1;
    // Nothing resets beatPulse, so it stays at 1 for all 150 frames.
    music.frame.beatPulse = 1;  // the strongest pull: particles reach the throat quickly
    k.restart(23, music);
    std::vector<float> previous = k.particles();
    for (size_t i = 0; i < previous.size() / 12; ++i)
        for (int c = 4; c < 7; ++c) ASSERT_EQ(previous[i * 12 + size_t(c)], 0.0f);
    size_t reborn = 0;
    for (int f = 0; f < 150; ++f) {
        // Every third frame (f = 0, 3, …) is a 0.05 s step, the rest are 1/60 s.
        k.frame(23, music, f % 3 ? kStep : 0.05f);
        std::vector<float> now = k.particles();
        for (size_t i = 0; i < now.size() / 12; ++i) {
            const float* p = &previous[i * 12];
            // Computed from the previous frame: the distance in floats 0 and 2 divided by 0.9 ×
            // float 3. A particle below 0.04 is taken to have reached the throat, so in this frame
            // it must be reborn with floats 4–6 at zero.
            const float radius = std::hypot(p[0], p[2]) / (0.9f * p[3]);
            if (radius >= 0.04f) continue;
            ++reborn;
            for (int c = 4; c < 7; ++c) EXPECT_EQ(now[i * 12 + size_t(c)], 0.0f) << i;
        }
        previous = std::move(now);
    }
    // The count is summed over all frames, so one particle can count more than once.
    EXPECT_GT(reborn, 50u);
}

// Meteors need many particles for their start rates to be measured.
TEST_F(ParticleKernels, MeteorsStartOnlyWhenDeadAtTheirRate) {
    // About 8 % of the particles are meteors, roughly 2,600 of these 32,768, which is enough to
    // measure start rates.
    constexpr int kMany = 32768;
    KernelRenderer& k = *kernels_;
    k.renderer.particles().setCountOverride(kMany);
    ScriptedMusic music;
    music.quiet();  // level 0: 1.5 % of the dead meteors per second
    k.restart(25, music);
    std::vector<float> previous = k.particles();
    double starts = 0, deadSeconds = 0;
    double beatStarts = 0, beatDead = 0;
    for (int f = 0; f < 120; ++f) {
        // Beats fall on frames 19, 39, … 119: six beat frames and 114 plain ones.
        const bool beat = f % 20 == 19;
        music.frame.beat = beat;
        k.frame(25, music, kStep);
        std::vector<float> now = k.particles();
        for (size_t i = 0; i < size_t(kMany); ++i) {
            if (particleHash(uint32_t(i), 51) <= 0.92f) continue;
            const float before = previous[i * 12 + 3], after = now[i * 12 + 3];
            if (before > 0) {
                // A living meteor's life must strictly drop every frame. Any rise means it was
                // started again while alive.
                ASSERT_LT(after, before) << "a living meteor started again: " << i;
                continue;
            }
            const bool started = after > 0;
            if (beat) {
                beatStarts += started;
                beatDead += 1;
            } else {
                starts += started;
                // Each dead meteor in a plain frame adds one step of exposure, so starts /
                // deadSeconds is a rate per dead meteor per second.
                deadSeconds += kStep;
            }
        }
        previous = std::move(now);
    }
    k.renderer.particles().setCountOverride(kKernelCount);
    EXPECT_NEAR(starts / deadSeconds, 0.015, 0.005);
    // On a beat frame a dead meteor starts with chance 0.025 plus one step of the ordinary rate:
    // 0.025 + 0.015 / 60 ≈ 0.02525.
    EXPECT_NEAR(beatStarts / beatDead, 0.025 + 0.015 * kStep, 0.005);
}

// ---- compute against transform feedback ----

TEST(ParticlePaths, TransformFeedbackMatchesCompute) {
    if (!contextHasCompute()) GTEST_SKIP() << "compute shaders need OpenGL 4.3";
    // Two independent renderers, one per path, fed the same music, steps and time.
    KernelRenderer compute(true), feedback(false);
    ASSERT_EQ(compute.error, "");
    ASSERT_EQ(feedback.error, "");
    for (int mode : kParticleModes) {
        ScriptedMusic music;
        compute.restart(mode, music);
        feedback.restart(mode, music);
        // A snapshot right after the restart. In mode 9, a change of float 7 against it marks a
        // particle that was born again.
        const std::vector<float> born = feedback.particles();
        for (int f = 0; f < 5; ++f) {
            // One beat, on the third of the five frames.
            music.frame.beat = f == 2;
            compute.frame(mode, music, kStep);
            feedback.frame(mode, music, kStep);
        }
        const std::vector<float> a = compute.particles(), b = feedback.particles();
        ASSERT_EQ(a.size(), b.size());
        size_t close = 0, compared = 0, aliveA = 0, aliveB = 0;
        double meanA[3] = {}, meanB[3] = {}, lightA = 0, lightB = 0;
        const size_t n = a.size() / 12;
        for (size_t i = 0; i < n; ++i) {
            aliveA += a[i * 12 + 3] > 0;
            aliveB += b[i * 12 + 3] > 0;
            for (size_t c = 0; c < 3; ++c) {
                // Each value is divided by n before it is added, so the sums stay on the scale of
                // a single coordinate.
                meanA[c] += a[i * 12 + c] / double(n);
                meanB[c] += b[i * 12 + c] / double(n);
            }
            lightA += (a[i * 12 + 8] + a[i * 12 + 9] + a[i * 12 + 10]) / double(n);
            lightB += (b[i * 12 + 8] + b[i * 12 + 9] + b[i * 12 + 10]) / double(n);
            // An attractor particle born again next to another one reads that neighbour, which the
            // compute path may already have moved this frame: only the others are compared one by one.
            if (mode == 9 && b[i * 12 + 7] != born[i * 12 + 7]) continue;
            ++compared;
            float worst = 0;
            for (size_t c = 0; c < 12; ++c) worst = std::max(worst, std::abs(a[i * 12 + c] - b[i * 12 + c]));
            // A particle counts as close when all 12 floats differ by at most 1e-3.
            close += worst <= 1e-3f ? 1 : 0;
        }
        EXPECT_GE(double(compared), 0.97 * double(n)) << "mode " << mode;
        EXPECT_GE(double(close), 0.99 * double(compared)) << "mode " << mode;
        // Living counts must agree within 1 % of the compute path's count, with a floor of 1 so
        // the tolerance is never zero.
        EXPECT_NEAR(double(aliveA), double(aliveB), 0.01 * double(std::max<size_t>(aliveA, 1))) << "mode " << mode;
        // Means of coordinates near 0 are compared on the scale of the picture (1 unit).
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(meanA[c], meanB[c], 0.01) << "mode " << mode << " axis " << c;
        // A relative 1 % tolerance, floored at 1e-6 for modes that carry almost no light.
        EXPECT_NEAR(lightA, lightB, 0.01 * std::max(lightA, 1e-6)) << "mode " << mode;
    }
}

// ---- pictures ----

constexpr int kFps = 30;

struct PictureCase {
    int mode;
    const char* file;
};

// The shared suite supplies renderer_ and initError_, which the test below uses.
class ParticlePictures : public SharedRendererSuite<::testing::TestWithParam<PictureCase>> {};

// Renders the given number of frames at 1/30 s each and advances the caller's time. Analysis comes
// from feed when it is given, otherwise from the silence frame. Only the last frame is read back.
std::vector<uint8_t> runDemo(Renderer& renderer, DemoFeed* feed, ScriptedMusic* silence, FrameInput& input,
                             const RenderTarget& output, int frames, double& time) {
    for (int i = 0; i < frames; ++i) {
        input.time = time;
        time += 1.0 / kFps;
        if (feed)
            feed->step(input);
        else
            input.analysis = &silence->frame;
        renderer.renderFrame(input, output.width, output.height);
    }
    return readRgba8(output);
}

TEST_P(ParticlePictures, DrawTheDemoSignalVisiblyAndRestartOnADensityChange) {
    const PictureCase& c = GetParam();
    ASSERT_EQ(initError_, "");
    Renderer& renderer = *renderer_;
    Settings settings;
    settings.mode = c.mode;
    settings.cover_colors = false;
    // At density 0 the counts are the smallest, particleCount(mode, 0).
    settings.particle_density = 0;  // the smallest counts keep the software rasteriser quick
    FrameInput input;
    input.settings = &settings;
    input.dt = 1.0f / kFps;
    double time = 0;
    RenderTarget output = createRenderTarget(GL_RGBA8, 320, 180);
    renderer.setOutputFramebuffer(output.framebuffer);

    // Silence first (a restart), then the demo piece from the same moment on.
    ScriptedMusic silence;
    silence.quiet();
    silence.frame.silent = true;
    // A single frame in mode 1 and the switch back restart the mode. This is done once before the
    // silent run and again before the demo run.
    settings.mode = 1;
    runDemo(renderer, nullptr, &silence, input, output, 1, time);
    settings.mode = c.mode;
    const std::vector<uint8_t> quiet = runDemo(renderer, nullptr, &silence, input, output, 20, time);
    settings.mode = 1;
    runDemo(renderer, nullptr, &silence, input, output, 1, time);
    settings.mode = c.mode;
    // The demo feed starts only after the second restart, so first and quiet both begin from a
    // fresh restart.
    DemoFeed feed(kFps);
    const std::vector<uint8_t> first = runDemo(renderer, &feed, nullptr, input, output, 20, time);
    EXPECT_EQ(renderer.particles().count(), particleCount(c.mode, 0));
    const std::vector<uint8_t> later = runDemo(renderer, &feed, nullptr, input, output, 10, time);
    // The rows are flipped vertically before the picture is written. The file name gets
    // pathSuffix() appended, so each path has its own file.
    EXPECT_EQ(
        writePngFile(reviewDir() / (std::string(c.file) + pathSuffix() + ".png"), 320, 180, flipRows(later, 320, 180)),
        "");
    // The picture must be visible, keep changing between demo frames 20 and 30, and differ from
    // the silent picture.
    EXPECT_GT(meanLuma(later), 3.0) << c.file;
    EXPECT_GT(meanDifference(first, later), 0.5) << c.file;
    EXPECT_GT(meanDifference(quiet, later), 0.5) << c.file;
    const SceneStats stats = sceneStats(renderer.sceneTarget());
    EXPECT_TRUE(stats.finite) << c.file;
    EXPECT_GT(stats.brightest, 0.1f) << c.file;

    // A density change restarts the mode with the new count.
    EXPECT_FALSE(renderer.particles().restartedLastFrame());
    settings.particle_density = 0.3f;
    runDemo(renderer, &feed, nullptr, input, output, 1, time);
    // The restart lands on the first frame after the density change, and only on that frame.
    EXPECT_TRUE(renderer.particles().restartedLastFrame()) << c.file;
    EXPECT_EQ(renderer.particles().count(), particleCount(c.mode, 0.3f)) << c.file;
    runDemo(renderer, &feed, nullptr, input, output, 1, time);
    EXPECT_FALSE(renderer.particles().restartedLastFrame()) << c.file;
    EXPECT_TRUE(sceneStats(renderer.sceneTarget()).finite) << c.file;
    // Points the shared renderer back at the default framebuffer, because output is destroyed at
    // the end of the test.
    renderer.setOutputFramebuffer(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Particles, ParticlePictures,
                         ::testing::Values(PictureCase{7, "mode07-flow"}, PictureCase{8, "mode08-fireworks"},
                                           PictureCase{9, "mode09-attractor"}, PictureCase{10, "mode10-pulsar"},
                                           PictureCase{16, "mode16-flame"}, PictureCase{22, "mode22-swarm"},
                                           PictureCase{23, "mode23-vortex"}, PictureCase{24, "mode24-gamma"},
                                           PictureCase{25, "mode25-meteors"}));

}  // namespace
