// The per-frame uniform block shared by every shader (std140, binding 0, 256 bytes): sixteen
// vectors of four 32-bit values. Field meanings are listed in shaders/common.glsl as well.
#pragma once

#include <cstddef>
#include <cstdint>

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};
struct IVec4 {
    int32_t x = 0, y = 0, z = 0, w = 0;
};

struct FrameBlock {
    Vec4 uResolution;  // scene size, 1 / size
    Vec4 uTime;        // time, particle journey, beat pulse, level
    Vec4 uEnergy;      // bass, mids, highs, glow strength
    Vec4 uColorA;
    Vec4 uColorB;
    Vec4 uColorC;      // w = colour drift on
    IVec4 uCounts;     // bands, waveform samples, mirrored bars, star-flight particles
    Vec4 uExtra;       // history fraction, newest history row, history rows, rotation angle
    Vec4 uView;        // yaw, pitch, zoom
    Vec4 uFx;          // drop flash, dynamics
    Vec4 uVoice;       // level, syllable pulse, pitch, presence
    Vec4 uVoiceColor;  // rgb, voice phase
    Vec4 uStereo;      // left and right needles
    Vec4 uDyn;         // build-up, calm, impact, outro
    Vec4 uDyn2;        // breath, relative energy, high onsets, impact this frame
    Vec4 uCoverInfo;   // visible, aspect, background strength, own-cover flag
};

static_assert(sizeof(FrameBlock) == 256);
static_assert(offsetof(FrameBlock, uResolution) == 0);
static_assert(offsetof(FrameBlock, uTime) == 16);
static_assert(offsetof(FrameBlock, uEnergy) == 32);
static_assert(offsetof(FrameBlock, uColorA) == 48);
static_assert(offsetof(FrameBlock, uColorB) == 64);
static_assert(offsetof(FrameBlock, uColorC) == 80);
static_assert(offsetof(FrameBlock, uCounts) == 96);
static_assert(offsetof(FrameBlock, uExtra) == 112);
static_assert(offsetof(FrameBlock, uView) == 128);
static_assert(offsetof(FrameBlock, uFx) == 144);
static_assert(offsetof(FrameBlock, uVoice) == 160);
static_assert(offsetof(FrameBlock, uVoiceColor) == 176);
static_assert(offsetof(FrameBlock, uStereo) == 192);
static_assert(offsetof(FrameBlock, uDyn) == 208);
static_assert(offsetof(FrameBlock, uDyn2) == 224);
static_assert(offsetof(FrameBlock, uCoverInfo) == 240);
