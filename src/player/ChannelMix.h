// Channel conversion from a decoder's layout to the output's channel count (mono or stereo
// output; any layout in). Pure and allocation-free.
#pragma once

#include <cstdint>
#include <vector>

#include "player/Decoder.h"

// Per-output-channel weights of each input channel, built once per voice.
struct ChannelMatrix {
    uint32_t inChannels = 0;
    uint32_t outChannels = 0;
    std::vector<float> weights;  // outChannels × inChannels, row per output channel
    bool identity = false;       // same layout: plain copy
};

ChannelMatrix makeChannelMatrix(const DecodedFormat& in, uint32_t outChannels);
// Converts `frames` frames from `in` (inChannels interleaved) to `out` (outChannels interleaved).
void convertChannels(const ChannelMatrix& matrix, const float* in, float* out, uint64_t frames);
