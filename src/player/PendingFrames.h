// The decoded frames of one codec block that the caller has not taken yet. Codecs deliver
// whole blocks while readers ask for any number of frames, so each block waits here.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class PendingFrames {
public:
    // Makes room for a new block of `frames` interleaved frames and returns where to write it.
    float* fill(uint64_t frames, uint32_t channels) {
        samples_.resize(size_t(frames) * channels);
        channels_ = channels;
        frames_ = frames;
        position_ = 0;
        return samples_.data();
    }
    void clear() { frames_ = position_ = 0; }
    uint64_t available() const { return frames_ - position_; }
    bool empty() const { return position_ >= frames_; }

    // Drops up to `frames` frames; returns how many were dropped.
    uint64_t skip(uint64_t frames) {
        if (frames > available()) frames = available();
        position_ += frames;
        return frames;
    }

    // Copies up to `maxFrames` frames to `out`; returns how many were copied.
    uint64_t takeInto(float* out, uint64_t maxFrames) {
        const uint64_t take = maxFrames < available() ? maxFrames : available();
        if (take == 0) return 0;  // nothing to copy, and both buffers may be null
        std::memcpy(out, samples_.data() + position_ * channels_, size_t(take * channels_) * sizeof(float));
        position_ += take;
        return take;
    }

private:
    std::vector<float> samples_;
    uint32_t channels_ = 0;
    uint64_t frames_ = 0;
    uint64_t position_ = 0;
};
