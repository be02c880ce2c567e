// decodeFile: open, optional seek, then fixed blocks through the optional format converter.
#include "player/DecodeFile.h"

#include <cmath>
#include <vector>

#include "platform/Log.h"
#include "player/DecodeConvert.h"
#include "player/Decoder.h"

// The reported format is the converted one, so onFormat, the limit and deliver count output
// frames. Seeking and the read buffer use native frames.
bool decodeFile(const std::filesystem::path& path, uint32_t& sampleRate, uint32_t& channels,
                const DecodeFormatFn& onFormat, const DecodeSamplesFn& onSamples, double startSeconds,
                double maxSeconds, uint32_t wantChannels, uint32_t wantSampleRate) {
    std::unique_ptr<AudioDecoder> decoder = openDecoder(path);
    if (!decoder) return false;
    const DecodedFormat& native = decoder->format();
    // Zero is refused here because the converter divides by both values.
    if (native.channels == 0 || native.sampleRate == 0) return false;
    FrameConverter converter(native.channels, native.sampleRate, wantChannels, wantSampleRate);
    if (!converter.ok()) return false;
    sampleRate = converter.outRate();
    channels = converter.outChannels();
    if (onFormat) onFormat(sampleRate, channels);

    // The start is a native frame index: 2.5 s at 44100 Hz is frame 110250. The 1.8e19 bound keeps
    // it below UINT64_MAX for the cast.
    if (startSeconds > 0 && std::isfinite(startSeconds)) {
        const double start = std::floor(startSeconds * native.sampleRate);
        uint64_t total = 0;
        const bool known = decoder->length(total) == DecodeResult::Success;
        if (start < 1.8e19 && (!known || uint64_t(start) < total)) {
            // With an unknown length the seek is tried anyway, and a failed seek returns to frame
            // 0.
            if (decoder->seek(uint64_t(start)) != DecodeResult::Success) decoder->seek(0);
        }
    }
    uint64_t limit = UINT64_MAX;
    // 10 s at 48000 Hz allows at most 480000 output frames.
    if (maxSeconds > 0 && std::isfinite(maxSeconds) && maxSeconds * sampleRate < 1.8e19)
        limit = uint64_t(maxSeconds * sampleRate);

    std::vector<float> block(size_t(kDecodeBlockFrames) * native.channels);
    uint64_t delivered = 0;
    uint64_t blocks = 0;
    // Hands converted frames on in blocks of at most 4096 frames.
    auto deliver = [&](const float* frames, uint64_t count) {
        // Cuts the last block at the limit and returns false only when onSamples refuses.
        while (count > 0 && delivered < limit) {
            uint64_t n = count < kDecodeBlockFrames ? count : kDecodeBlockFrames;
            if (n > limit - delivered) n = limit - delivered;
            if (!onSamples(frames, n)) return false;
            delivered += n;
            frames += n * channels;
            count -= n;
        }
        return true;
    };
    while (delivered < limit) {
        uint64_t got = 0;
        const DecodeResult rc = decoder->read(block.data(), kDecodeBlockFrames, got);
        // An error before the first block fails the call. A later error keeps what was delivered,
        // still flushes, and returns true.
        if (rc != DecodeResult::Success && rc != DecodeResult::AtEnd) {
            if (blocks == 0) return false;
            logWarn("Dekodierfehler nach {} Blöcken, Rest übersprungen: {}", blocks, path.string());
            break;
        }
        if (got == 0) break;
        ++blocks;
        if (converter.passThrough()) {
            if (!deliver(block.data(), got)) return false;
        } else {
            uint64_t outFrames = 0;
            // The vector stays valid only until the next convert call, and deliver uses it up
            // before that.
            const std::vector<float>& out = converter.convert(block.data(), got, false, outFrames);
            if (!deliver(out.data(), outFrames)) return false;
        }
    }
    // Drains the resampler's held-back tail. With only a channel change this yields no frames.
    if (!converter.passThrough() && delivered < limit) {
        uint64_t outFrames = 0;
        const std::vector<float>& out = converter.convert(nullptr, 0, true, outFrames);
        if (!deliver(out.data(), outFrames)) return false;
    }
    return true;
}
