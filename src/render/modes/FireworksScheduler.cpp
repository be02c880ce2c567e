// The fireworks burst timing, placement and the index ring.
#include "render/modes/FireworksScheduler.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kMinBeatGap = 0.12f;  // s; closer beats share one burst
constexpr float kQuietGap = 1.2f;     // s without a beat until a burst goes off anyway
constexpr float kSilentGap = 2.8f;    // the same in silence
}  // namespace

float nextXorshift(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return float(state >> 8) / 16777216.0f;
}

FireworksFrame scheduleFireworks(FireworksScheduler& s, const FireworksInput& in) {
    FireworksFrame frame;
    // The timer advances only on finite positive dt, and it does so even when the mode has no
    // particles.
    if (std::isfinite(in.dt) && in.dt > 0) s.timer += in.dt;
    if (in.count <= 0) return frame;
    // xorshift maps a zero state to zero forever, so a zeroed state is reseeded before any draw.
    if (s.random == 0) s.random = 0x9E3779B9u;

    int bursts = 0;
    // A beat within 0.12 s of the last burst yields none and leaves the timer running.
    if (in.beat && s.timer > kMinBeatGap)
        bursts = in.bass > 0.75f ? 2 : 1;
    else if (!in.beat && s.timer > (in.silent ? kSilentGap : kQuietGap))
        bursts = 1;
    bursts = std::min(bursts, kMaxBursts);

    // With count 100000 and bass 0.5: (0.3 + 0.7) × 0.022 × 100000 = 2200 sparks; small counts get
    // at least 256, which `reserved` caps at the particle count.
    const int sparks = std::max(256, int((0.6f * in.bass + 0.7f) * 0.022f * float(in.count)));
    const int reserved = std::min(sparks, in.count);
    for (int b = 0; b < bursts; ++b) {
        FireworksBurst& burst = frame.bursts[size_t(b)];
        burst.x = (2 * nextXorshift(s.random) - 1) * 0.5f * in.aspect * 0.72f;
        burst.y = 0.35f * nextXorshift(s.random) - 0.05f;
        burst.strength = 0.08f * nextXorshift(s.random) + (in.beat ? 0.3f + 0.22f * in.bass : 0.2f);
        burst.hue = nextXorshift(s.random);
        const float k = nextXorshift(s.random);
        burst.kind = k < 0.45f  ? BurstKind::Sphere
                     : k < 0.6f ? BurstKind::Ring
                     : k < 0.8f ? BurstKind::Willow
                                : BurstKind::Crackle;
        burst.first = s.ring % in.count;
        burst.count = reserved;
        // The ring wraps: count 1000, ring 900, reserved 256 gives first 900 and a new ring of
        // 156; a second burst in the same frame takes the next range. The 64-bit sum cannot
        // overflow.
        s.ring = int32_t((int64_t(burst.first) + reserved) % in.count);
        s.timer = 0;
    }
    frame.burstCount = bursts;
    return frame;
}
