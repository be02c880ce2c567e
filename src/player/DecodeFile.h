// Whole-file decoding for workers (track-edge analysis, loudness measurement, video export):
// the file streams through a decoder in blocks of at most 4096 frames and one reused buffer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

// Called once with the delivered rate and channel count before the first block.
using DecodeFormatFn = std::function<void(uint32_t sampleRate, uint32_t channels)>;
// Called for every block of at most 4096 interleaved frames; false stops decoding (cancel).
using DecodeSamplesFn = std::function<bool(const float* frames, uint64_t frameCount)>;

constexpr uint64_t kDecodeBlockFrames = 4096;

// Decodes `path`. startSeconds > 0 starts at ⌊startSeconds × rate⌋ when that frame lies inside
// the stream (else at 0); maxSeconds > 0 limits the frames delivered to maxSeconds × rate;
// wantChannels / wantSampleRate 0 keep the native format. Returns true when the end (or the
// limit, or a decode error after at least one block, which is logged) was reached; false for an
// unopenable file or when onSamples asked to stop.
bool decodeFile(const std::filesystem::path& path, uint32_t& sampleRate, uint32_t& channels,
                const DecodeFormatFn& onFormat, const DecodeSamplesFn& onSamples, double startSeconds = 0,
                double maxSeconds = 0, uint32_t wantChannels = 0, uint32_t wantSampleRate = 0);
