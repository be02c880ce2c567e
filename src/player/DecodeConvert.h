// Conversion of decoded float frames to a requested channel count and sample rate, for
// decodeFile callers that do not take the native format (video export asks for stereo 48 kHz).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class FrameConverter {
public:
    // 0 for `outChannels` or `outRate` keeps the input's value.
    FrameConverter(uint32_t inChannels, uint32_t inRate, uint32_t outChannels, uint32_t outRate);
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    uint32_t outChannels() const { return outChannels_; }
    uint32_t outRate() const { return outRate_; }
    bool passThrough() const { return inChannels_ == outChannels_ && inRate_ == outRate_; }
    // False when the resampler could not be created.
    bool ok() const { return passThrough() || inRate_ == outRate_ || resampler_ != nullptr; }

    // Converts `frames` input frames; `flush` drains the resampler at the end. The result stays
    // valid until the next call.
    const std::vector<float>& convert(const float* in, uint64_t frames, bool flush, uint64_t& outFrames);

private:
    uint32_t inChannels_, inRate_, outChannels_, outRate_;
    void* resampler_ = nullptr;  // soxr_t
    std::vector<float> mixed_;
    std::vector<float> resampled_;
};
