// Capture and benchmark runs: the --frames end with its screenshot (a --clean one read before the
// interface is drawn), the --benchmark walk through the modes and its table, and the screenshot
// command.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

// OpenGL comes from glad (through the renderer); GLFW must not pull in the system GL header.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/App.h"
#include "app/ScreenshotName.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PngFile.h"
#include "ui/Language.h"

bool App::runBenchmarkStep() {
    // Each built mode shows for a fixed number of frames; from the 60th on its GPU time is sampled.
    const long long index = frameCounter_ / kBenchmarkFramesPerMode;
    if (index >= (long long)benchmarkTimings_.size()) return false;
    ModeTiming& timing = benchmarkTimings_[size_t(index)];
    const float gpuMs = renderer_->lastGpuMs();
    if (frameCounter_ % kBenchmarkFramesPerMode >= kBenchmarkFirstSampledFrame && gpuMs >= 0 &&
        settings_.mode == timing.mode)
        timing.samplesMs.push_back(gpuMs);
    const PassTimes& stages = renderer_->lastPassMs();
    if (frameCounter_ % kBenchmarkFramesPerMode >= kBenchmarkFirstSampledFrame && stages.composite >= 0 &&
        settings_.mode == timing.mode) {
        const float values[4] = {stages.mode, stages.afterglow, stages.bloom, stages.composite};
        for (size_t i = 0; i < 4; ++i) timing.stageSumsMs[i] += values[i];
        timing.resolutionSum += renderer_->resolutionFactor();
        ++timing.stageSamples;
    }
    settings_.mode = timing.mode;
    return true;
}

void App::finishBenchmark(int fbWidth, int fbHeight) {
    // The split by stage goes to the log; standard output keeps the table alone.
    for (const std::string& line : formatStageLines(benchmarkTimings_)) logInfo("{}", line);
    const std::string table = formatBenchmarkTable(fbWidth, fbHeight, benchmarkTimings_);
    std::fwrite(table.data(), 1, table.size(), stdout);
    std::fflush(stdout);
    ui_->render();  // close the interface frame that was begun
    glfwSetWindowShouldClose(window_, GLFW_TRUE);
}

void App::captureCleanFrame(int fbWidth, int fbHeight) {
    const bool lastFrame = options_.frames > 0 && frameCounter_ + 1 >= options_.frames;
    if (!lastFrame || !options_.clean || options_.screenshotPath.empty()) return;
    cleanCapture_ = readFramebufferRgba(fbWidth, fbHeight);
    cleanCaptureTaken_ = true;
}

void App::finishAutomationFrame(int fbWidth, int fbHeight) {
    if (options_.frames <= 0 || frameCounter_ < options_.frames) return;
    // Tests read the last frame's uniform block back from the file this variable names.
    if (const char* blockPath = std::getenv("PULSORIA_TEST_FRAME_BLOCK")) {
        std::ofstream out(blockPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&renderer_->frameBlock()), sizeof(FrameBlock));
    }
    if (!options_.screenshotPath.empty()) {
        std::vector<uint8_t> pixels =
            cleanCaptureTaken_ ? std::move(cleanCapture_) : readFramebufferRgba(fbWidth, fbHeight);
        const std::string error = writePngFile(options_.screenshotPath, fbWidth, fbHeight, pixels);
        if (!error.empty()) {
            logError("Screenshot fehlgeschlagen");
            logError("{}: {}", options_.screenshotPath.string(), error);
            automationFailed_ = true;
        }
    }
    glfwSetWindowShouldClose(window_, GLFW_TRUE);
}

void App::takeScreenshot(int fbWidth, int fbHeight) {
    screenshotWriter_.wait();
    std::vector<uint8_t> pixels = readFramebufferRgba(fbWidth, fbHeight);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::filesystem::path path = screenshotPathFor(screenshotDir(), local, [](const std::filesystem::path& p) {
        std::error_code ec;
        return std::filesystem::exists(p, ec);
    });
    screenshotWriter_.write(path, fbWidth, fbHeight, std::move(pixels));
    showToast(std::string(tr("Screenshot gespeichert: ")) + path.filename().string());
}
