// Screenshot read-back (UI thread) and PNG writing (worker thread).
#include "app/ScreenshotWriter.h"

#include <cstring>

#include <glad/gl.h>

#include "platform/Log.h"
#include "platform/PngFile.h"

void ScreenshotWriter::write(std::filesystem::path path, int width, int height, std::vector<uint8_t> rgba) {
    // Joining first keeps at most one encoding running, and assigning to a still joinable
    // std::thread would call std::terminate.
    wait();
    // The lambda owns the path and pixels by move, so the caller's buffers may go at once.
    worker_ = std::thread([path = std::move(path), width, height, rgba = std::move(rgba)] {
        const std::string error = writePngFile(path, width, height, rgba);
        if (!error.empty()) logError("Screenshot fehlgeschlagen: {}", error);
    });
}

void ScreenshotWriter::wait() {
    if (worker_.joinable()) worker_.join();
}

std::vector<uint8_t> readFramebufferRgba(int width, int height) {
    // Four bytes per pixel; a zero width or height gives an empty vector and skips the GL read.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    if (pixels.empty()) return pixels;
    // Alignment 1 makes glReadPixels write rows of exactly width * 4 bytes, the stride the flip
    // below assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> swap(row);
    // Swaps rows pairwise from the outside in; height 5 swaps rows 0↔4 and 1↔3 and leaves row 2.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* top = pixels.data() + size_t(y) * row;
        uint8_t* bottom = pixels.data() + size_t(height - 1 - y) * row;
        std::memcpy(swap.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, swap.data(), row);
    }
    return pixels;
}
