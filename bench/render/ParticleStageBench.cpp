// Time of the particle stage alone (simulation and stroke drawing, each waited for and timed on the
// wall clock: timestamp queries split a software rasteriser's work wrongly) for each particle mode at
// 640 × 360 and densities 0, 0.6 (the default) and 1, on the compute path and on the
// transform-feedback path (both run in the same OpenGL 4.5 context), fed by the demo piece.
// Counters give the simulation and the drawing in milliseconds and the particle count.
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
constexpr int kWarmUpFrames = 30;

struct Paths {
    std::unique_ptr<Renderer> compute, feedback;
    RenderTarget output = createRenderTarget(GL_RGBA8, kWidth, kHeight);
    bool ok = false;

    Paths() : compute(std::make_unique<Renderer>()), feedback(std::make_unique<Renderer>()) {
        ok = compute->init(true).empty() && feedback->init(false).empty();
        compute->setOutputFramebuffer(output.framebuffer);
        feedback->setOutputFramebuffer(output.framebuffer);
        compute->particles().setWallClockStages(true);
        feedback->particles().setWallClockStages(true);
    }
};

void particleStage(benchmark::State& state, Paths* paths, bool compute, int mode, float density) {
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
    double simulation = 0, drawing = 0;
    int samples = 0;
    for (auto _ : state) {
        frame();
        const ParticleStageMs ms = renderer.particles().lastStageMs();
        if (ms.simulation >= 0 && ms.draw >= 0) {
            simulation += ms.simulation;
            drawing += ms.draw;
            ++samples;
            state.SetIterationTime((ms.simulation + ms.draw) * 1e-3);
        } else {
            state.SetIterationTime(0);
        }
    }
    if (samples > 0) {
        state.counters["sim_ms"] = simulation / samples;
        state.counters["draw_ms"] = drawing / samples;
    }
    state.counters["particles"] = renderer.particles().count();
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
        for (int mode : {7, 8, 9, 10, 16, 22, 23, 24, 25}) {
            for (float density : {0.0f, 0.6f, 1.0f}) {
                char name[96];
                std::snprintf(name, sizeof name, "ParticleStage/%s/mode%02d/density%.1f",
                              compute ? "compute" : "feedback", mode, double(density));
                benchmark::RegisterBenchmark(name, particleStage, &paths, compute, mode, density)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(40);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
