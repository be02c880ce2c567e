// The audio of an export: the whole track decoded into memory (MPEG-4 files at their own rate and
// channels, all others as 48 kHz stereo), within a size limit, and its 16-bit form for the encoder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

inline constexpr const char* kCannotDecodeForExportText = "Die Datei lässt sich nicht für den Export dekodieren.";
inline constexpr const char* kTrackTooLongText = "Der Titel ist zu lang für den Export";
// 2 GiB of float samples: about 93 minutes of 48 kHz stereo.
inline constexpr uint64_t kMaxExportSampleBytes = uint64_t(2) << 30;

struct ExportTrack {
    std::vector<float> samples;  // interleaved
    uint32_t sampleRate = 0;     // 44100 or 48000
    uint32_t channels = 0;       // 1 or 2
    uint64_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Whether the file is decoded at its own rate and channel count (".m4a", ".mp4", ".aac").
bool keepsNativeFormat(const std::filesystem::path& path);

// Decodes the whole file into `track`. Empty on success; else kCannotDecodeForExportText (no
// samples, or not 1–2 channels at 44.1 or 48 kHz) or kTrackTooLongText (the samples would exceed
// `maxSampleBytes`: checked against the tagged duration before decoding and while decoding).
std::string decodeTrackForExport(const std::filesystem::path& path, uint64_t maxSampleBytes, ExportTrack& track);

// Each sample clamped to −1..1, × 32767, rounded half away from zero; `out` holds in.size() values.
void toPcm16(std::span<const float> in, std::span<int16_t> out);
