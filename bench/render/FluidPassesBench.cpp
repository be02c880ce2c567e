// GPU time of each pass of the fluid (forcing splats, curl and vorticity, divergence, the 22
// pressure iterations, projection, advection, display, sparks; the fluid's own timestamp queries)
// for Fluid, Kymatik and Tintentropfen at 640 × 360 and 320 × 180, on the compute path and on the
// transform-feedback path (both in the same OpenGL 4.5 context), fed by the demo piece.
#include <algorithm>
#include <cstdio>
#include <memory>

#include <benchmark/benchmark.h>

#include "render/DemoFeed.h"
#include "render/GlContext.h"
#include "render/Renderer.h"
#include "settings/Settings.h"

namespace {

constexpr int kWarmUpFrames = 30;

struct Paths {
    std::unique_ptr<Renderer> compute, feedback;
    // One 640 × 360 target serves as the output of both renderers.
    RenderTarget output = createRenderTarget(GL_RGBA8, 640, 360);
    bool ok = false;

    Paths() : compute(std::make_unique<Renderer>()), feedback(std::make_unique<Renderer>()) {
        // init returns an empty string on success. Both paths must build for ok to be true.
        ok = compute->init(true).empty() && feedback->init(false).empty();
        compute->setOutputFramebuffer(output.framebuffer);
        feedback->setOutputFramebuffer(output.framebuffer);
    }
};

// Renders frames of the given mode at width × height and reports the fluid's own GPU pass timings
// as the manual iteration time.
void fluidPasses(benchmark::State& state, Paths* paths, bool compute, int mode, int width, int height) {
    if (!paths->ok) {
        state.SkipWithError("no OpenGL context or a program did not build");
        return;
    }
    Renderer& renderer = compute ? *paths->compute : *paths->feedback;
    Settings settings;
    settings.mode = mode;
    settings.auto_resolution = false;
    // The demo feed drives the input at the same 60 frames per second as dt.
    DemoFeed feed(60);
    FrameInput input;
    input.settings = &settings;
    input.dt = 1.0f / 60;
    double time = 0;
    const auto frame = [&] {
        input.time = time;
        time += input.dt;
        feed.step(input);
        renderer.renderFrame(input, width, height);
    };
    // Warm-up frames fill the fluid and the query pipeline before anything is measured.
    for (int i = 0; i < kWarmUpFrames; ++i) frame();
    FluidPassMs sum{0, 0, 0, 0, 0, 0, 0, 0};
    double sparkSimulation = 0, sparkDrawing = 0;
    int samples = 0;
    for (auto _ : state) {
        frame();
        glFinish();  // this frame's timestamps are ready by the next collect
        const FluidPassMs ms = renderer.fluid().lastPassMs();
        // A negative time means the timings are not available yet. Such a frame counts as zero
        // time and stays out of the averages.
        if (ms.forcing < 0 || ms.display < 0) {
            state.SetIterationTime(0);
            continue;
        }
        const float total = ms.forcing + ms.vorticity + ms.divergence + ms.pressure + ms.projection + ms.advection +
                            ms.display + ms.sparks;
        sum.forcing += ms.forcing;
        sum.vorticity += ms.vorticity;
        sum.divergence += ms.divergence;
        sum.pressure += ms.pressure;
        sum.projection += ms.projection;
        sum.advection += ms.advection;
        sum.display += ms.display;
        sum.sparks += ms.sparks;
        const ParticleStageMs sparks = renderer.fluid().sparks().lastStageMs();
        // Negative spark stage times are taken as zero.
        sparkSimulation += std::max(sparks.simulation, 0.0f);
        sparkDrawing += std::max(sparks.draw, 0.0f);
        ++samples;
        // The timings are in milliseconds, while SetIterationTime takes seconds.
        state.SetIterationTime(total * 1e-3);
    }
    // With no valid samples no counters are written.
    if (samples == 0) return;
    const double n = samples;
    state.counters["splat_ms"] = sum.forcing / n;
    state.counters["vort_ms"] = sum.vorticity / n;
    state.counters["div_ms"] = sum.divergence / n;
    state.counters["jacobi22_ms"] = sum.pressure / n;
    state.counters["proj_ms"] = sum.projection / n;
    state.counters["advect_ms"] = sum.advection / n;
    state.counters["display_ms"] = sum.display / n;
    state.counters["sparks_ms"] = sum.sparks / n;
    // Only mode 35 reports the spark simulation and drawing separately.
    if (mode == 35) {
        state.counters["spark_sim_ms"] = sparkSimulation / n;
        state.counters["spark_draw_ms"] = sparkDrawing / n;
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
    for (bool compute : {true, false})
        for (int mode : {30, 35, 38})
            for (int height : {360, 180}) {
                if (!compute && mode != 35) continue;  // only the sparks differ between the paths
                char name[96];
                std::snprintf(name, sizeof name, "FluidPasses/%s/mode%02d/%dx%d", compute ? "compute" : "feedback",
                              mode, height * 16 / 9, height);
                // The benchmarks keep a pointer to paths, which lives in main until the run ends.
                // This registers six compute cases and two feedback cases.
                benchmark::RegisterBenchmark(name, fluidPasses, &paths, compute, mode, height * 16 / 9, height)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(40);
            }
    // Initialize runs after registration so that filters on the command line see every registered
    // name.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
