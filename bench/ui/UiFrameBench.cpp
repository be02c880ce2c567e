// The interface's share of the frame loop's CPU time: new frame, building every visible window
// (top buttons, measurement panel, bottom line) and ImGui's draw lists, without the GL submission.
// Counts heap allocations per frame in the steady state.
#include <glad/gl.h>

// glad declares OpenGL; GLFW must not pull in the system's GL header as well.
#define GLFW_INCLUDE_NONE
#include <cstdio>
#include <vector>

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "AllocationCount.h"
#include "analysis/AnalysisFrame.h"
#include "settings/Settings.h"
#include "ui/Ui.h"

namespace {

void BM_InterfaceFrame(benchmark::State& st) {
    if (!glfwInit()) {
        st.SkipWithError("no display (run under scripts/with-display)");
        return;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "Pulsoria", nullptr, nullptr);
    if (!window) {
        st.SkipWithError("no OpenGL window");
        glfwTerminate();
        return;
    }
    glfwMakeContextCurrent(window);
    gladLoadGL(glfwGetProcAddress);
    {
        Ui ui;
        ui.init(window, 1.0f);
        Settings settings;
        settings.show_hud = true;
        std::vector<float> bands(96, 0.4f), waveform(512, 0.1f);
        AnalysisFrame analysis;
        analysis.bands = bands;
        analysis.peaks = bands;
        analysis.waveform = waveform;
        analysis.silent = false;
        analysis.bpm = 120;
        UiContext context;
        context.settings = &settings;
        context.analysis = &analysis;
        context.sourceState = 1;
        context.sourceName = "Demo-Signal";
        context.gpuMs = 2.5f;
        double t = 0;
        auto frame = [&] {
            t += 1.0 / 60;
            context.time = t;
            context.idleSeconds = 0.5;  // the interface is shown
            ui.beginFrame();
            benchmark::DoNotOptimize(ui.draw(context));
            ImGui::Render();
        };
        for (int i = 0; i < 240; ++i) frame();  // fonts built, windows sized, splash gone
        long allocations = 0;
        for (auto _ : st) {
            const long before = heapAllocations();
            frame();
            allocations += heapAllocations() - before;
        }
        st.counters["allocs_per_frame"] = double(allocations) / double(st.iterations());
    }
    glfwDestroyWindow(window);
    glfwTerminate();
}
BENCHMARK(BM_InterfaceFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
