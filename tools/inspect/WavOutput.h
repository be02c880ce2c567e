// 32-bit float WAV files for decoded and rendered audio.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// Streams interleaved float frames into a WAVE_FORMAT_IEEE_FLOAT file; the header's sizes are
// filled in by finish(). Files beyond 4 GiB of samples are refused.
class WavWriter {
public:
    ~WavWriter();
    std::string open(const std::filesystem::path& path, uint32_t sampleRate, uint32_t channels);
    bool write(const float* frames, uint64_t frameCount);
    std::string finish();  // empty on success
    uint64_t frames() const { return frames_; }

private:
    std::FILE* file_ = nullptr;
    uint32_t channels_ = 0;
    uint64_t frames_ = 0;
    bool failed_ = false;
    uint32_t sampleRate_ = 0;
};
