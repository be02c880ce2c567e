// What goes over the wire to a WLED controller, built byte for byte: realtime colour datagrams
// (DRGB up to 490 LEDs, DNRGB beyond), the 44-byte audio-sync packet with its 16 bands, the
// JSON state text of the device's own effects, and the send-interval clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "render/Palette.h"

namespace light {

inline constexpr uint16_t kRealtimePort = 21324;
inline constexpr uint16_t kAudioSyncPort = 11988;
inline constexpr int kDrgbMaxLeds = 490;                              // one DRGB datagram carries up to this many LEDs
inline constexpr int kDnrgbLedsPerDatagram = 489;                     // beyond, DNRGB datagrams of this many
inline constexpr size_t kMaxRealtimeDatagram = 2 + 3 * kDrgbMaxLeds;  // 1472 bytes
inline constexpr uint8_t kRealtimeTimeoutSeconds = 2;                 // the controller's own mode returns after this

using RealtimeDatagram = std::array<uint8_t, kMaxRealtimeDatagram>;

// Datagrams one frame of `ledCount` LEDs takes (0 for none).
int realtimeDatagramCount(int ledCount);
// Datagram `index` of the frame whose colours are `rgb` (3 bytes per LED) into `out`; returns its
// size. DRGB: 2, 2, then the colours. DNRGB: 4, 2, start index high and low byte, the colours.
size_t buildRealtimeDatagram(std::span<const uint8_t> rgb, int index, RealtimeDatagram& out);

// Accumulates frame time; a tick when `interval` seconds have gathered, then starts over from 0
// (so at 60 FPS a 25 ms interval gives 30 sends a second).
struct SendClock {
    double interval = 0.025;  // seconds
    double gathered = 0;
    bool tick(double dt);
};

// ---- audio sync (WLED's sound-reactive effects listen to this instead of a microphone) ----

using AudioSyncPacket = std::array<uint8_t, 44>;

struct AudioSyncInput {
    float level = 0;               // this frame's level 0..1
    float smoothedLevel = 0;       // the level smoothed with e^(−6·dt)
    bool beatSeen = false;         // a beat since the last packet
    uint8_t frameCounter = 0;      // wraps at 256
    std::span<const float> bands;  // the analysis bands, log-spaced 30 Hz .. 16 kHz
};

// Format version 2: "00002\0", level and smoothed level × 255, beat, counter, 16 band bytes,
// the largest band × 1024 and its frequency (1..11025 Hz), floats little-endian.
AudioSyncPacket buildAudioSyncPacket(const AudioSyncInput& input);
// The 16 band bytes: each packet band takes the maximum of the analysis bands between its edges.
std::array<uint8_t, 16> audioSyncBands(std::span<const float> bands);
// Centre frequency of analysis band j of n: 30 × 533.333^(j/(n−1)); 30 for a single band.
float bandFrequency(int j, int n);

// ---- the device's own effects ----

// {"on":true,"bri":B,"seg":{...}} with "fx" when `effect` ≥ 0 and "pal":4,"col":[[r,g,b],…]
// when `colors` is given (channels round(c × 255), clamped).
std::string buildStateText(int brightness, int effect, const PaletteColors* colors);

}  // namespace light
