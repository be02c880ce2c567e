// Writes screenshots as PNG on a worker thread, so the frame loop only pays for the read-back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

class ScreenshotWriter {
public:
    ScreenshotWriter() = default;
    ~ScreenshotWriter() { wait(); }
    ScreenshotWriter(const ScreenshotWriter&) = delete;
    ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

    // Waits for the previous PNG, then encodes `rgba` (top-down) to `path` in the background.
    // Failures are logged by the worker.
    void write(std::filesystem::path path, int width, int height, std::vector<uint8_t> rgba);
    void wait();

private:
    std::thread worker_;
};

// Reads the bound framebuffer (bottom-up in OpenGL) into top-down RGBA rows.
std::vector<uint8_t> readFramebufferRgba(int width, int height);
