// Particle counts per mode and density, the seed and the capacity limit.
#include "render/modes/ParticleCounts.h"

#include <algorithm>
#include <cmath>

// Every base count is a multiple of 256, and mode 31's equals kParticleCapacity; modes outside
// this list get 0, which is what isParticleMode tests.
int baseParticleCount(int mode) {
    switch (mode) {
        case 7:
        case 16:
            return 262144;
        case 9:
            return 196608;
        case 22:
        case 23:
            return 131072;
        case 25:
            return 65536;
        case 31:
            return 1048576;
        case 33:
            return 524288;
        case 8:
        case 10:
        case 24:
            return 98304;
        default:
            return 0;
    }
}

bool isParticleMode(int mode) {
    return baseParticleCount(mode) > 0;
}

int particleCountFromBase(int base, float density) {
    const double d = std::isfinite(density) ? std::clamp(double(density), 0.0, 1.0) : 0.0;
    // Density scales the base between a quarter and all of it, rounded down to whole groups of
    // 256: base 98304 at density 0.5 gives 0.625 × 98304 / 256 = 240 groups, so 61440; NaN or
    // infinity counts as density 0.
    const int count = int(std::floor((0.25 + 0.75 * d) * double(base) / 256.0)) * 256;
    // Results below 512 become 256, so a base of 0 yields 256; particleCount returns before this
    // for modes without particles.
    return count < 512 ? 256 : count;
}

int particleCount(int mode, float density, int capacity) {
    const int base = baseParticleCount(mode);
    if (base == 0) return 0;
    const int count = particleCountFromBase(base, density);
    // The capacity is rounded down to 256 but never below 256, for example 1000 gives 768 and 100
    // gives 256.
    const int limit = std::max(256, capacity / 256 * 256);
    return std::min(count, limit);
}

int32_t particleSeed(uint32_t frame) {
    // Adding 1 keeps frame 0 from giving a zero seed; the shift clears the top bit so the int32
    // seed is never negative.
    const uint32_t mixed = (frame + 1u) * 2654435761u;  // wraps modulo 2^32
    return int32_t(mixed >> 1);
}

int particleCapacityFor(bool compute, long long maxTextureBufferTexels, long long maxStorageBlockBytes) {
    // On the transform-feedback path a 48-byte particle takes three 16-byte RGBA32F texels; on the
    // compute path the whole block size is divided by the particle size.
    const long long fits = compute ? maxStorageBlockBytes / kParticleBytes : maxTextureBufferTexels / 3;
    // Negative driver values become 0, and the result is capped at kParticleCapacity and rounded
    // down to a multiple of 256.
    return int(std::clamp<long long>(fits, 0, kParticleCapacity) / 256 * 256);
}
