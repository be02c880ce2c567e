// Where the music really starts and ends in a stretch of a track, and its tempo and beat grid:
// what cross-fades and the Auto-DJ need to skip silence and to enter a successor on the beat.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>

struct TrackEdge {
    double bpm = 0;         // tempo in beats per minute; 0 when none was found
    double beat = 0;        // seconds: the earliest beat ≥ 0, relative to the stretch
    double confidence = 0;  // 0…1 strength of the tempo estimate
    double soundStart = 0;  // seconds: start of the first loud frame, relative to the stretch
    double soundEnd = 0;    // seconds: end of the last loud frame, relative to the stretch
    double from = 0;        // seconds: where in the file the stretch began
    bool valid = false;     // soundEnd > 0
};

inline constexpr double kEdgeLoudRms = 0.00316;  // about −50 dBFS
inline constexpr double kOutgoingEdgeSeconds = 45.0;
inline constexpr double kIncomingEdgeSeconds = 40.0;

// Analyses mono samples at `sampleRate` (non-finite samples count as 0); `from` is copied into the
// result. All zero for fewer than 4096 samples or no loud frame; bpm 0 when the stretch is too
// short for the tempo range or carries no onsets.
TrackEdge analyzeEdgeSamples(std::span<const float> mono, uint32_t sampleRate, double from);

// Decodes `length` seconds of the file from `from` at its native rate, mixes every frame to the
// mean of its channels and analyses it. A file that cannot be decoded, or a set `cancel`, gives an
// all-zero edge with `from` set. Worker threads only.
TrackEdge analyzeTrackEdge(const std::filesystem::path& path, double from, double length,
                           const std::atomic<bool>* cancel = nullptr);
