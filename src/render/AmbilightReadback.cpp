// Asynchronous ambilight read-back.
#include "render/AmbilightReadback.h"

#include <algorithm>
#include <cstring>

void AmbilightReadback::deleteFences() {
    for (GLsync& fence : fences_) {
        if (fence) glDeleteSync(fence);
        fence = nullptr;
    }
    // Zeroing the recorded sizes means a slot without a fence maps nothing.
    slotWidth_.fill(0);
    slotHeight_.fill(0);
}

void AmbilightReadback::release() {
    deleteFences();
    // The three pack buffers are generated and deleted together, so the first name stands for all.
    if (buffers_[0]) glDeleteBuffers(3, buffers_.data());
    buffers_.fill(0);
    if (fullFramebuffer_) glDeleteFramebuffers(1, &fullFramebuffer_);
    if (smallFramebuffer_) glDeleteFramebuffers(1, &smallFramebuffer_);
    if (texture_) glDeleteTextures(1, &texture_);
    fullFramebuffer_ = smallFramebuffer_ = texture_ = 0;
    targetWidth_ = targetHeight_ = 0;
    image_.clear();
    imageWidth_ = imageHeight_ = 0;
}

void AmbilightReadback::recreate(int targetWidth, int targetHeight) {
    // Pending reads belong to the old buffers: drop them with their sizes.
    release();
    targetWidth_ = targetWidth;
    targetHeight_ = targetHeight;
    level_ = 0;
    while ((targetWidth >> level_) > 64) ++level_;
    smallWidth_ = std::max(1, targetWidth >> level_);
    smallHeight_ = std::max(1, targetHeight >> level_);

    // Binding on unit 15 changes only that unit; every level up to level_ is allocated and
    // MAX_LEVEL ends the chain there.
    glActiveTexture(GL_TEXTURE15);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    for (int i = 0; i <= level_; ++i)
        glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, std::max(1, targetWidth >> i), std::max(1, targetHeight >> i), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    // Binding GL_FRAMEBUFFER replaces both read and draw bindings, so the caller's are saved and
    // restored after attaching.
    GLint previousRead = 0, previousDraw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glGenFramebuffers(1, &fullFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, fullFramebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glGenFramebuffers(1, &smallFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, smallFramebuffer_);
    // Attaching the last level makes reads from this framebuffer return the downscaled image.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, level_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));

    // Three buffers, each sized for one RGBA8 read of the small level, let reads rotate while
    // earlier ones are still in flight.
    glGenBuffers(3, buffers_.data());
    for (GLuint buffer : buffers_) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(smallWidth_) * smallHeight_ * 4, nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    slot_ = 0;
}

void AmbilightReadback::capture(int windowWidth, int windowHeight) {
    // Half the window, at least 1 pixel; a size change or missing texture rebuilds everything and
    // drops pending reads.
    const int targetWidth = std::max(1, windowWidth / 2);
    const int targetHeight = std::max(1, windowHeight / 2);
    if (targetWidth != targetWidth_ || targetHeight != targetHeight_ || !texture_) recreate(targetWidth, targetHeight);

    // The scissor test would clip the blit, so it is off until the end.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    GLint previousRead = 0, previousDraw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fullFramebuffer_);
    // Scales the default framebuffer into level 0; mipmap generation then averages it down to the
    // small level.
    glBlitFramebuffer(0, 0, windowWidth, windowHeight, 0, 0, targetWidth, targetHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glActiveTexture(GL_TEXTURE15);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glGenerateMipmap(GL_TEXTURE_2D);

    // Slot s last received a read three reads ago; its result is collected before the slot is
    // reused.
    const size_t s = size_t(slot_);
    bool readNow = true;
    if (fences_[s]) {
        // A zero timeout makes this a poll that never stalls the frame.
        const GLenum state = glClientWaitSync(fences_[s], 0, 0);
        if (state == GL_TIMEOUT_EXPIRED) {
            readNow = false;  // still in flight: nothing is read this frame
        } else {
            glDeleteSync(fences_[s]);
            fences_[s] = nullptr;
            // Uses the size recorded when this slot was read, not the current small size.
            const size_t bytes = size_t(slotWidth_[s]) * size_t(slotHeight_[s]) * 4;
            glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[s]);
            const void* mapped =
                bytes > 0 ? glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT) : nullptr;
            // image_ keeps the last completed read, a few frames behind the screen, and keeps its
            // old contents when nothing is mapped.
            if (mapped) {
                image_.resize(bytes);  // allocates only when the size changes
                std::memcpy(image_.data(), mapped, bytes);
                imageWidth_ = slotWidth_[s];
                imageHeight_ = slotHeight_[s];
                glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            }
        }
    }
    // While the fence is pending slot_ stays put, so the same slot is polled next frame.
    if (readNow) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, smallFramebuffer_);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[s]);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // With a pack buffer bound the null pointer is an offset into it, so the copy proceeds
        // without waiting for the GPU.
        glReadPixels(0, 0, smallWidth_, smallHeight_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        fences_[s] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        slotWidth_[s] = smallWidth_;
        slotHeight_[s] = smallHeight_;
        slot_ = (slot_ + 1) % 3;
    }
    // Unbinding the pack buffer keeps later glReadPixels calls writing to client memory.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
    if (scissor) glEnable(GL_SCISSOR_TEST);
}
