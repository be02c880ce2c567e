// GPU time of the slime mould's passes (agent simulation, deposit, diffusion, display) and of the
// Turing patterns' steps and display, at 640 × 360 on the demo piece, on the compute path and the
// transform-feedback path (both in the same OpenGL 4.5 context). The grids keep their sizes (540
// and 360 rows) whatever the scene's resolution, so these passes are what the automatic resolution
// cannot shrink. Counters give each pass in milliseconds, the agents and the Turing steps.
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "render/DemoFeed.h"
#include "render/GlContext.h"
#include "render/Renderer.h"
#include "settings/Settings.h"

namespace {

constexpr int kWidth = 640, kHeight = 360;
constexpr int kWarmUpFrames = 20;

struct Paths {
    std::unique_ptr<Renderer> compute, feedback;
    RenderTarget output = createRenderTarget(GL_RGBA8, kWidth, kHeight);
    bool ok = false;

    Paths() : compute(std::make_unique<Renderer>()), feedback(std::make_unique<Renderer>()) {
        ok = compute->init(true).empty() && feedback->init(false).empty();
        compute->setOutputFramebuffer(output.framebuffer);
        feedback->setOutputFramebuffer(output.framebuffer);
    }
};

void gridStage(benchmark::State& state, Paths* paths, bool compute, int mode, float density) {
    if (!paths->ok) {
        state.SkipWithError("no OpenGL context or a program did not build");
        return;
    }
    Renderer& renderer = compute ? *paths->compute : *paths->feedback;
    Settings settings;
    settings.mode = mode;
    settings.particle_density = density;
    settings.auto_resolution = false;
    DemoFeed feed(60);
    FrameInput input;
    input.settings = &settings;
    input.dt = 1.0f / 60;
    double time = 0;
    const auto frame = [&] {
        input.time = time;
        time += input.dt;
        feed.step(input);
        renderer.renderFrame(input, kWidth, kHeight);
    };
    for (int i = 0; i < kWarmUpFrames; ++i) frame();
    double sums[4] = {}, steps = 0;
    int samples = 0;
    for (auto _ : state) {
        frame();
        glFinish();  // this frame's timestamps are ready by the next collect
        float ms[4] = {-1, -1, -1, -1};
        if (mode == 41) {
            const SlimeMouldStageMs s = renderer.slimeMould().lastStageMs();
            ms[0] = s.simulation, ms[1] = s.deposit, ms[2] = s.diffuse, ms[3] = s.display;
        } else {
            const TuringStageMs s = renderer.turing().lastStageMs();
            ms[0] = s.steps, ms[1] = s.display, ms[2] = 0, ms[3] = 0;
        }
        if (ms[0] >= 0 && ms[1] >= 0) {
            for (int i = 0; i < 4; ++i) sums[i] += ms[i];
            steps += renderer.turing().stepsLastFrame();
            ++samples;
            state.SetIterationTime((ms[0] + ms[1] + ms[2] + ms[3]) * 1e-3);
        } else {
            state.SetIterationTime(0);
        }
    }
    if (samples == 0) return;
    if (mode == 41) {
        state.counters["sim_ms"] = sums[0] / samples;
        state.counters["deposit_ms"] = sums[1] / samples;
        state.counters["diffuse_ms"] = sums[2] / samples;
        state.counters["display_ms"] = sums[3] / samples;
        state.counters["agents"] = renderer.slimeMould().agentCount();
    } else {
        state.counters["steps_ms"] = sums[0] / samples;
        state.counters["display_ms"] = sums[1] / samples;
        state.counters["steps"] = steps / samples;
        state.counters["ms_per_step"] = sums[0] / std::max(steps, 1.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    GlContext context;
    if (!context.ok()) {
        std::fprintf(stderr, "no OpenGL context (is DISPLAY set?)\n");
        return 1;
    }
    Paths paths;
    for (bool compute : {true, false}) {
        for (float density : {0.0f, 0.6f, 1.0f}) {
            char name[96];
            std::snprintf(name, sizeof name, "SlimeMould/%s/density%.1f", compute ? "compute" : "feedback",
                          double(density));
            benchmark::RegisterBenchmark(name, gridStage, &paths, compute, 41, density)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(20);
        }
    }
    benchmark::RegisterBenchmark("TuringPatterns", gridStage, &paths, true, 42, 0.6f)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
