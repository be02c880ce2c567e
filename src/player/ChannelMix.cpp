// Down- and up-mixing matrices: centre and surrounds fold into left and right at -3 dB, the LFE
// is dropped, mono is spread to every output channel, a mono output hears the mean of left/right.
#include "player/ChannelMix.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kMinus3dB = 0.70710678f;

// Left and right weights of one input speaker in a stereo fold-down.
void stereoWeights(Speaker s, float& left, float& right) {
    left = right = 0.0f;
    switch (s) {
        case Speaker::Mono:
            left = right = 1.0f;
            break;
        case Speaker::FrontLeft:
            left = 1.0f;
            break;
        case Speaker::FrontRight:
            right = 1.0f;
            break;
        case Speaker::FrontCenter:
        case Speaker::BackCenter:
            left = right = kMinus3dB;
            break;
        case Speaker::BackLeft:
        case Speaker::SideLeft:
            left = kMinus3dB;
            break;
        case Speaker::BackRight:
        case Speaker::SideRight:
            right = kMinus3dB;
            break;
        case Speaker::Lfe:
            break;
        case Speaker::Unknown:
            left = right = kMinus3dB;
            break;
    }
}

}  // namespace

ChannelMatrix makeChannelMatrix(const DecodedFormat& in, uint32_t outChannels) {
    ChannelMatrix m;
    m.inChannels = in.channels;
    m.outChannels = outChannels;
    m.weights.assign(size_t(outChannels) * in.channels, 0.0f);
    std::vector<Speaker> map = in.channelMap.size() == in.channels ? in.channelMap : standardChannelMap(in.channels);
    if (in.channels == outChannels && (outChannels != 1 || map[0] == Speaker::Mono) &&
        (outChannels != 2 || (map[0] == Speaker::FrontLeft && map[1] == Speaker::FrontRight))) {
        m.identity = true;
        return m;
    }
    std::vector<float> left(in.channels), right(in.channels);
    float leftSum = 0, rightSum = 0;
    for (uint32_t c = 0; c < in.channels; ++c) {
        stereoWeights(map[c], left[c], right[c]);
        leftSum += left[c];
        rightSum += right[c];
    }
    // A fold-down of many channels would clip: scale so each side's weights sum to at most 1.
    float leftScale = leftSum > 1.0f ? 1.0f / leftSum : 1.0f;
    float rightScale = rightSum > 1.0f ? 1.0f / rightSum : 1.0f;
    for (uint32_t c = 0; c < in.channels; ++c) {
        float l = left[c] * leftScale, r = right[c] * rightScale;
        if (outChannels == 1) {
            m.weights[c] = map[c] == Speaker::Mono ? 1.0f : 0.5f * (l + r);
        } else {
            m.weights[c] = l;
            m.weights[in.channels + c] = r;
            // Outputs beyond stereo stay silent.
        }
    }
    return m;
}

void convertChannels(const ChannelMatrix& m, const float* in, float* out, uint64_t frames) {
    if (m.identity) {
        // An empty block may come with null buffers, which memcpy must not see.
        if (frames > 0) std::memcpy(out, in, frames * m.inChannels * sizeof(float));
        return;
    }
    const uint32_t ic = m.inChannels, oc = m.outChannels;
    for (uint64_t f = 0; f < frames; ++f) {
        const float* frame = in + f * ic;
        float* dst = out + f * oc;
        for (uint32_t o = 0; o < oc; ++o) {
            const float* w = m.weights.data() + size_t(o) * ic;
            float sum = 0.0f;
            for (uint32_t c = 0; c < ic; ++c) sum += w[c] * frame[c];
            dst[o] = sum;
        }
    }
}
