// RIFF/WAVE reading for the decoding stage: finds the format and the sample data of a WAVE file
// through bounded reads and turns its PCM or float samples into floats. Pure logic over bytes, so
// the fuzzer and the tests drive it without files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct WavFormat {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;   // 8, 16, 24 or 32 for integers; 32 or 64 for floats
    uint16_t bytesPerSample = 0;  // container size of one sample
    bool isFloat = false;
    uint64_t dataOffset = 0;  // file offset of the first sample byte
    uint64_t frames = 0;      // whole frames in the data chunk (clamped to the file)
    uint32_t frameBytes() const { return uint32_t(bytesPerSample) * channels; }
};

// Reads up to `size` bytes at `offset` into `out`; returns the bytes read (fewer at the end).
using WavByteReader = std::function<size_t(uint64_t offset, void* out, size_t size)>;

// Walks the chunks of a RIFF/WAVE file of `fileSize` bytes. Returns an empty string and fills
// `format` when a supported "fmt " chunk comes before a "data" chunk; otherwise a German reason.
std::string parseWavFile(const WavByteReader& read, uint64_t fileSize, WavFormat& format);

// Converts `frames` whole frames of raw sample bytes to interleaved floats in [-1, 1).
void convertWavSamples(const uint8_t* in, size_t frames, const WavFormat& format, float* out);
