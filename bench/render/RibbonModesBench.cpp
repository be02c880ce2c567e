// GPU time of the ribbon modes (Hopf fibration, light ribbons, Bézier curves) at 640 × 360 on the
// demo piece, as the --benchmark walk measures it (whole frame, frames 60 to 179 of the mode), with
// the automatic resolution off and with a 16.7 ms budget. Counters split the frame into the mode's
// own drawing and the shared passes after it, and give the mean resolution factor. The 4.1 path:
// PULSORIA_TEST_GL41=1 MESA_GL_VERSION_OVERRIDE=4.1.
#include <cstdio>
#include <memory>

#include <benchmark/benchmark.h>

#include "render/DemoFeed.h"
#include "render/GlContext.h"
#include "render/Renderer.h"
#include "settings/Settings.h"

namespace {

constexpr int kWidth = 640, kHeight = 360;
constexpr int kFirstSampledFrame = 60, kFrames = 180;

void ribbonMode(benchmark::State& state, bool compute, int mode, float budgetMs) {
    Renderer renderer;
    if (!renderer.init(compute).empty()) {
        state.SkipWithError("a program did not build");
        return;
    }
    RenderTarget output = createRenderTarget(GL_RGBA8, kWidth, kHeight);
    renderer.setOutputFramebuffer(output.framebuffer);
    renderer.setFrameBudgetMs(budgetMs);
    Settings settings;
    settings.mode = mode;
    DemoFeed feed(60);
    FrameInput input;
    input.settings = &settings;
    input.dt = 1.0f / 60;
    double time = 0, gpuSum = 0, modeSum = 0, postSum = 0, resolutionSum = 0;
    int samples = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            input.time = time;
            time += input.dt;
            feed.step(input);
            renderer.renderFrame(input, kWidth, kHeight);
            const float gpuMs = renderer.lastGpuMs();
            const PassTimes& passes = renderer.lastPassMs();
            if (frame < kFirstSampledFrame || gpuMs < 0 || passes.composite < 0) continue;
            gpuSum += gpuMs;
            modeSum += passes.mode;
            postSum += passes.afterglow + passes.bloom + passes.composite;
            resolutionSum += renderer.resolutionFactor();
            ++samples;
        }
        // The mean GPU time of a sampled frame stands for the iteration.
        state.SetIterationTime(samples > 0 ? gpuSum / samples * 1e-3 : 0.0);
    }
    if (samples > 0) {
        state.counters["mode_ms"] = modeSum / samples;
        state.counters["post_ms"] = postSum / samples;
        state.counters["resolution"] = resolutionSum / samples;
    }
}

}  // namespace

int main(int argc, char** argv) {
    GlContext context;
    if (!context.ok()) {
        std::fprintf(stderr, "no OpenGL context (is DISPLAY set?)\n");
        return 1;
    }
    const bool compute = context.computeAvailable();
    for (float budget : {0.0f, 16.7f}) {
        for (int mode : {26, 27, 32}) {
            char name[64];
            std::snprintf(name, sizeof name, "RibbonModes/mode%02d/budget%.1f", mode, double(budget));
            benchmark::RegisterBenchmark(name, ribbonMode, compute, mode, budget)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
