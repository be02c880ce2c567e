// Realtime datagrams, the audio-sync packet and the state text for WLED controllers.
#include "light/WledPackets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "light/LightColor.h"

namespace light {
namespace {

void putFloatLittleEndian(uint8_t* out, float value) {
    // Bytes are written lowest first whatever the host's byte order.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(bits >> (8 * i));
}

uint8_t unitByte(float v) {
    // Values are clamped, then rounded to nearest: 0.5 gives lround(127.5) = 128.
    return uint8_t(std::lround(clamp01(v) * 255.0f));
}

// First analysis band of a packet band edge, limited to n − 1.
int edgeBand(float edgeHz, int n) {
    if (n <= 1) return 0;
    // This is the inverse of bandFrequency. With n = 64, edge 43 Hz gives ln(1.433)/ln(533.333) ×
    // 63 ≈ 3.6, which rounds to band 4. Edges below 30 Hz fall below 0 and are clamped.
    const float at = std::log(edgeHz / 30.0f) / std::log(533.333f) * float(n - 1);
    return std::clamp(int(std::lround(at)), 0, n - 1);
}

}  // namespace

int realtimeDatagramCount(int ledCount) {
    if (ledCount <= 0) return 0;
    if (ledCount <= kDrgbMaxLeds) return 1;
    // Rounding up: 1000 LEDs give (1000 + 488) / 489 = 3 datagrams, while 490 LEDs still fit one
    // DRGB datagram.
    return (ledCount + kDnrgbLedsPerDatagram - 1) / kDnrgbLedsPerDatagram;
}

size_t buildRealtimeDatagram(std::span<const uint8_t> rgb, int index, RealtimeDatagram& out) {
    const int ledCount = int(rgb.size() / 3);
    // An index outside the frame writes nothing and returns 0; trailing bytes of rgb beyond a
    // multiple of 3 are ignored.
    if (index < 0 || index >= realtimeDatagramCount(ledCount)) return 0;
    if (ledCount <= kDrgbMaxLeds) {
        out[0] = 2;  // DRGB
        out[1] = kRealtimeTimeoutSeconds;
        std::memcpy(&out[2], rgb.data(), size_t(ledCount) * 3);
        return 2 + size_t(ledCount) * 3;
    }
    const int start = index * kDnrgbLedsPerDatagram;
    // For example, 1000 LEDs at index 2 give start 978 and count min(489, 22) = 22, with header
    // bytes 3 and 210, for a size of 70.
    const int count = std::min(kDnrgbLedsPerDatagram, ledCount - start);
    out[0] = 4;  // DNRGB
    out[1] = kRealtimeTimeoutSeconds;
    out[2] = uint8_t(start >> 8);
    out[3] = uint8_t(start & 0xff);
    std::memcpy(&out[4], rgb.data() + size_t(start) * 3, size_t(count) * 3);
    return 4 + size_t(count) * 3;
}

bool SendClock::tick(double dt) {
    if (std::isfinite(dt) && dt > 0) gathered += dt;
    // The surplus above interval is dropped, not carried over, so a long frame yields only one
    // tick.
    if (gathered < interval) return false;
    gathered = 0;
    return true;
}

std::array<uint8_t, 16> audioSyncBands(std::span<const float> bands) {
    static constexpr float kEdges[17] = {43,   86,   129,  216,  301,  430,  560,  818, 1120,
                                         1421, 1895, 2412, 3015, 3704, 4479, 7106, 9259};
    std::array<uint8_t, 16> out{};
    const int n = int(bands.size());
    // Without bands, all 16 bytes stay 0.
    if (n == 0) return out;
    for (int b = 0; b < 16; ++b) {
        const int first = edgeBand(kEdges[b], n);
        // The max guarantees at least one analysis band even when both edges round to the same
        // band.
        const int last = std::max(first, edgeBand(kEdges[b + 1], n));
        float strongest = 0.0f;
        for (int i = first; i <= last; ++i) strongest = std::max(strongest, finiteOr0(bands[size_t(i)]));
        out[size_t(b)] = unitByte(strongest);
    }
    return out;
}

float bandFrequency(int j, int n) {
    if (n <= 1) return 30.0f;
    return 30.0f * std::pow(533.333f, float(j) / float(n - 1));
}

AudioSyncPacket buildAudioSyncPacket(const AudioSyncInput& in) {
    AudioSyncPacket p{};
    // Bytes 6 and 7 stay zero from the value-initialised array; the floats start at 8.
    std::memcpy(p.data(), "00002", 6);  // with its NUL
    putFloatLittleEndian(&p[8], clamp01(in.level) * 255.0f);
    putFloatLittleEndian(&p[12], clamp01(in.smoothedLevel) * 255.0f);
    p[16] = in.beatSeen ? 1 : 0;
    p[17] = in.frameCounter;
    const std::array<uint8_t, 16> bands = audioSyncBands(in.bands);
    std::copy(bands.begin(), bands.end(), p.begin() + 18);
    float strongest = 0.0f;
    int strongestBand = -1;
    for (size_t i = 0; i < in.bands.size(); ++i) {
        const float v = finiteOr0(in.bands[i]);
        // The first band is taken even if it is 0 or negative; on a tie the earlier band stays.
        if (strongestBand < 0 || v > strongest) {
            strongest = v;
            strongestBand = int(i);
        }
    }
    // With no bands, strongest stays 0 and the frequency is 1.
    const float frequency = strongestBand < 0 ? 1.0f : bandFrequency(strongestBand, int(in.bands.size()));
    putFloatLittleEndian(&p[36], strongest * 1024.0f);
    // With n = 2, band 1 lies at 30 × 533.333 ≈ 16000 Hz and is clamped to 11025.
    putFloatLittleEndian(&p[40], std::clamp(frequency, 1.0f, 11025.0f));
    return p;
}

std::string buildStateText(int brightness, int effect, const PaletteColors* colors) {
    std::string text = "{\"on\":true,\"bri\":" + std::to_string(brightness) + ",\"seg\":{";
    if (effect >= 0) text += "\"fx\":" + std::to_string(effect);
    if (colors) {
        // A comma is needed only when "fx" precedes, so effect -1 with no colours yields
        // {"on":true,"bri":B,"seg":{}}.
        if (effect >= 0) text += ",";
        text += "\"pal\":4,\"col\":[";
        for (size_t i = 0; i < colors->size(); ++i) {
            const Color3& c = (*colors)[i];
            if (i > 0) text += ",";
            text += "[" + std::to_string(unitByte(c.r)) + "," + std::to_string(unitByte(c.g)) + "," +
                    std::to_string(unitByte(c.b)) + "]";
        }
        text += "]";
    }
    return text + "}}";
}

}  // namespace light
