// A small copy of the finished picture for the room light's ambilight: the window is blitted into a
// mipmapped texture at half size and a level of at most 64 pixels width is read back through a
// three-deep ring of pixel-pack buffers with fences, so the GPU is never stalled.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <glad/gl.h>

class AmbilightReadback {
public:
    AmbilightReadback() = default;
    ~AmbilightReadback() { release(); }
    AmbilightReadback(const AmbilightReadback&) = delete;
    AmbilightReadback& operator=(const AmbilightReadback&) = delete;

    // Call after the scene is drawn into the window and before the interface and the swap.
    void capture(int windowWidth, int windowHeight);
    void release();

    // The latest small picture (RGBA8, rows bottom to top as GL reads them); empty at first.
    const std::vector<uint8_t>& image() const { return image_; }
    int imageWidth() const { return imageWidth_; }
    int imageHeight() const { return imageHeight_; }

private:
    void recreate(int targetWidth, int targetHeight);
    void deleteFences();

    int targetWidth_ = 0, targetHeight_ = 0;  // half the window
    int level_ = 0;
    int smallWidth_ = 0, smallHeight_ = 0;
    GLuint texture_ = 0;
    GLuint fullFramebuffer_ = 0;
    GLuint smallFramebuffer_ = 0;
    std::array<GLuint, 3> buffers_{};
    std::array<GLsync, 3> fences_{};
    std::array<int, 3> slotWidth_{}, slotHeight_{};  // size each slot's pending read was made with
    int slot_ = 0;
    std::vector<uint8_t> image_;
    int imageWidth_ = 0, imageHeight_ = 0;
};
