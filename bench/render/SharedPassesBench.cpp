// GPU time of the shared passes every mode sits on (afterglow, bloom, composite) at 320 × 180 and
// 640 × 360 with the scene at 100 % and 50 %, now and as they were before they were made cheaper
// (the earlier shaders kept under tests/render/reference/), measured in the same run on the same
// synthetic scene with timestamp queries. Counters give each pass's median over the frames in
// milliseconds (the median, because on a shared machine single frames are delayed by other load).
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchRatios.h"
#include "render/GlContext.h"
#include "render/PostPassesHarness.h"

namespace {

using namespace post_harness;

// Now runs PostProcess. Before runs the ReferencePasses kept from the earlier shaders.
enum class Variant { Now, Before };

// One instance is built in main while the context is current, and every registered benchmark
// borrows it. Its pipelines therefore keep the size set by whichever benchmark ran last.
struct Passes {
    PassContext context;
    ReferencePasses before;
    PostProcess now;
    std::optional<ShaderProgram> scene;
    std::array<GLuint, 4> queries{};
    bool ok = false;

    Passes() {
        // Success reads differently for the two: before.init() returns true, while now.init()
        // returns an empty result.
        ok = before.init() && now.init().empty();
        scene = programFromText("synthetic_scene.frag", kSyntheticScene);
        ok = ok && scene;
        // There are four timestamps: before afterglow, after afterglow, after bloom and after
        // composite.
        glGenQueries(4, queries.data());
    }
    ~Passes() { glDeleteQueries(4, queries.data()); }
};

void sharedPasses(benchmark::State& state, Passes* shared, Variant variant, int width, int height, int scalePercent) {
    Passes& p = *shared;
    if (!p.ok) {
        state.SkipWithError("no OpenGL context or a program did not build");
        return;
    }
    // For example, 640 × 360 at 50 % gives a 320 × 180 scene. std::max keeps each side at one
    // pixel or more.
    const int sceneWidth = std::max(1, width * scalePercent / 100);
    const int sceneHeight = std::max(1, height * scalePercent / 100);
    RenderTarget scene = createRenderTarget(GL_R11F_G11F_B10F, sceneWidth, sceneHeight);
    RenderTarget output = createRenderTarget(GL_RGBA8, width, height);
    // Both pipelines are resized here because the shared Passes may still carry the previous
    // benchmark's scene size.
    p.now.resize(sceneWidth, sceneHeight);
    p.before.resize(sceneWidth, sceneHeight);
    CompositeParams params;
    params.bloomStrength = 0.9f;
    const float dt = 1.0f / 60;
    std::array<std::vector<double>, 3> passMs;
    double frame = 0;
    for (auto _ : state) {
        // The scene time starts at 5 s and advances by dt per iteration, so every frame draws a
        // different picture.
        const FrameBlock block = syntheticBlock(sceneWidth, sceneHeight, 5.0f + float(frame) * dt, false);
        p.context.use(block);
        drawSyntheticScene(*p.scene, scene);
        glQueryCounter(p.queries[0], GL_TIMESTAMP);
        if (variant == Variant::Now) {
            const RenderTarget& picture = p.now.applyAfterglow(scene, 1.0f, dt);
            glQueryCounter(p.queries[1], GL_TIMESTAMP);
            p.now.bloom(picture);
            glQueryCounter(p.queries[2], GL_TIMESTAMP);
            p.now.composite(picture, true, params, block, p.context.black2d, output.framebuffer, width, height);
        } else {
            // The earlier afterglow takes a decay factor instead of dt. At dt = 1/60 that is
            // exp(-0.0417) ≈ 0.959.
            const RenderTarget& picture = p.before.afterglow(scene, std::exp(-dt / 0.4f));
            glQueryCounter(p.queries[1], GL_TIMESTAMP);
            p.before.bloom(picture);
            glQueryCounter(p.queries[2], GL_TIMESTAMP);
            p.before.composite(picture, true, params, p.context.black2d, output.framebuffer, width, height);
        }
        glQueryCounter(p.queries[3], GL_TIMESTAMP);
        std::array<GLuint64, 4> stamps{};
        // GL_QUERY_RESULT blocks until each stamp is written, so every iteration waits for the GPU
        // to finish its passes.
        for (size_t i = 0; i < 4; ++i) glGetQueryObjectui64v(p.queries[i], GL_QUERY_RESULT, &stamps[i]);
        // Nanosecond differences times 1e-6 give milliseconds. Slots 0, 1 and 2 hold afterglow,
        // bloom and composite.
        for (size_t i = 0; i < 3; ++i) passMs[i].push_back(double(stamps[i + 1] - stamps[i]) * 1e-6);
        // The whole span from the first to the last stamp, in seconds, is the iteration's manual
        // time.
        state.SetIterationTime(double(stamps[3] - stamps[0]) * 1e-9);
        ++frame;
    }
    // This guards against an empty run, where the median would index an empty vector.
    if (frame > 0) {
        const auto median = [](std::vector<double>& values) {
            // nth_element reorders the vector in place. With an even count it takes the upper
            // middle, for example index 2 of 4 values.
            std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
            return values[values.size() / 2];
        };
        state.counters["afterglow_ms"] = median(passMs[0]);
        state.counters["bloom_ms"] = median(passMs[1]);
        state.counters["composite_ms"] = median(passMs[2]);
    }
}

// For example, "now", 640, 360, 50 gives SharedPasses/now/640x360/50.
std::string name(const char* variant, int width, int height, int scale) {
    char text[96];
    std::snprintf(text, sizeof text, "SharedPasses/%s/%dx%d/%d", variant, width, height, scale);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    GlContext context;
    if (!context.ok()) {
        std::fprintf(stderr, "no OpenGL context (is DISPLAY set?)\n");
        return 1;
    }
    Passes shared;  // one set of programs for every benchmark of the run
    std::vector<RatioPair> pairs;
    // Two sizes times two scales times two variants register eight benchmarks.
    for (const auto& [w, h] : {std::pair{320, 180}, std::pair{640, 360}}) {
        for (int scale : {100, 50}) {
            const std::string now = name("now", w, h, scale), before = name("before", w, h, scale);
            // MinTime counts manual time, so each benchmark runs until its measured GPU spans add
            // up to at least one second.
            benchmark::RegisterBenchmark(now.c_str(), sharedPasses, &shared, Variant::Now, w, h, scale)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
            benchmark::RegisterBenchmark(before.c_str(), sharedPasses, &shared, Variant::Before, w, h, scale)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
            char label[96];
            std::snprintf(label, sizeof label, "shared passes %dx%d scene %d %%", w, h, scale);
            // Each pair links the now and before benchmark of one size and scale under one label
            // for runWithRatios.
            pairs.push_back({now, before, label});
        }
    }
    return runWithRatios(argc, argv, pairs);
}
