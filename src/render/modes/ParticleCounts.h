// How many particles each particle mode simulates at a given density, the per-frame random seed and
// the capacity a driver's buffer limits allow. Pure logic.
#pragma once

#include <cstdint>

inline constexpr int kParticleCapacity = 1 << 20;  // particles, 48 bytes each
inline constexpr int kParticleBytes = 48;
inline constexpr int kMinimumParticleCapacity = 65536;  // below this start-up fails

// The modes drawn by the particle system (7, 8, 9, 10, 16, 22, 23, 24, 25, 31, 33).
bool isParticleMode(int mode);

// The mode's count at full density; 0 for other modes.
int baseParticleCount(int mode);

// floor((0.25 + 0.75 × clamp(density, 0, 1)) × base / 256) × 256; a result below 512 becomes 256.
int particleCountFromBase(int base, float density);

// The mode's count at `density`, at most `capacity` (rounded down to a multiple of 256); 0 for
// modes without particles.
int particleCount(int mode, float density, int capacity = kParticleCapacity);

// ((frame + 1) × 2654435761 mod 2^32) >> 1.
int32_t particleSeed(uint32_t frame);

// The capacity that fits the driver: texture-buffer texels (three per particle) on the
// transform-feedback path, shader-storage block bytes on the compute path; a multiple of 256.
int particleCapacityFor(bool compute, long long maxTextureBufferTexels, long long maxStorageBlockBytes);
