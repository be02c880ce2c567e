// Channel mixing (mono spread to every channel, everything folded to mono by averaging, other
// counts channel by channel) and resampling with libsoxr.
#include "player/DecodeConvert.h"

#include <soxr.h>

// A zero output count or rate keeps the input's value. soxr is built with outChannels_ because
// convert mixes channels before it resamples.
FrameConverter::FrameConverter(uint32_t inChannels, uint32_t inRate, uint32_t outChannels, uint32_t outRate)
    : inChannels_(inChannels),
      inRate_(inRate),
      outChannels_(outChannels ? outChannels : inChannels),
      outRate_(outRate ? outRate : inRate) {
    if (inRate_ != outRate_ && inRate_ > 0 && outRate_ > 0) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        resampler_ = soxr_create(double(inRate_), double(outRate_), outChannels_, &error, &io, &quality, nullptr);
        if (error) resampler_ = nullptr;
    }
}

FrameConverter::~FrameConverter() {
    if (resampler_) soxr_delete(static_cast<soxr_t>(resampler_));
}

const std::vector<float>& FrameConverter::convert(const float* in, uint64_t frames, bool flush, uint64_t& outFrames) {
    const float* source = in;
    if (inChannels_ != outChannels_) {
        mixed_.resize(size_t(frames) * outChannels_);
        for (uint64_t i = 0; i < frames; ++i) {
            const float* f = in + i * inChannels_;
            float* o = mixed_.data() + i * outChannels_;
            // Folding to mono averages all input channels: a stereo frame 0.2, 0.6 becomes 0.4.
            if (outChannels_ == 1) {
                float sum = 0;
                for (uint32_t c = 0; c < inChannels_; ++c) sum += f[c];
                o[0] = sum / float(inChannels_);
            } else {
                // A mono input is copied to every output channel. Otherwise output channel c takes
                // input channel c, extra output channels get silence, and input channels past
                // outChannels_ are dropped.
                for (uint32_t c = 0; c < outChannels_; ++c)
                    o[c] = inChannels_ == 1 ? f[0] : c < inChannels_ ? f[c] : 0.0f;
            }
        }
        source = mixed_.data();
    }
    // Without resampling the caller still gets a vector, so unmixed input is copied into mixed_.
    if (inRate_ == outRate_ || !resampler_) {
        outFrames = frames;
        if (source != mixed_.data()) mixed_.assign(in, in + frames * outChannels_);
        return mixed_;
    }
    auto* soxr = static_cast<soxr_t>(resampler_);
    // Room for the expected output plus a 1024-frame margin: 4096 frames from 44100 to 48000 Hz
    // gives 4458 + 1024 = 5482 frames.
    const size_t capacity = size_t(double(frames) * outRate_ / inRate_) + 1024;
    resampled_.resize(capacity * outChannels_);
    size_t used = 0, produced = 0;
    outFrames = 0;
    // A null input on flush tells soxr the input has ended.
    soxr_process(soxr, flush ? nullptr : source, flush ? 0 : size_t(frames), &used, resampled_.data(), capacity,
                 &produced);
    outFrames = produced;
    if (flush) {  // drain everything the filter still holds
        // Each pass appends up to capacity frames (1024 on a flush, where frames is 0) behind
        // those already produced, until soxr yields none.
        while (produced > 0) {
            resampled_.resize(size_t(outFrames + capacity) * outChannels_);
            soxr_process(soxr, nullptr, 0, nullptr, resampled_.data() + outFrames * outChannels_, capacity, &produced);
            outFrames += produced;
        }
    }
    return resampled_;
}
