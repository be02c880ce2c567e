// Whole-track decoding for the export with the format rule and the size limit, and the 16-bit
// conversion.
#include "export/ExportAudio.h"

#include <algorithm>
#include <cmath>

#include "library/Tags.h"
#include "player/DecodeFile.h"

namespace {

// Both the format callback and the final check use this rule, so a decoder that reports, say,
// 96000 Hz or 6 channels leads to the "cannot decode" text instead of an export.
bool exportableFormat(uint32_t rate, uint32_t channels) {
    return (rate == 44100 || rate == 48000) && (channels == 1 || channels == 2);
}

}  // namespace

bool keepsNativeFormat(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // Lower-cases ASCII letters only, so ".M4A" matches ".m4a"; every other byte, including those
    // of non-ASCII names, passes through unchanged.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return ext == ".m4a" || ext == ".mp4" || ext == ".aac";
}

std::string decodeTrackForExport(const std::filesystem::path& path, uint64_t maxSampleBytes, ExportTrack& track) {
    track = {};
    const bool native = keepsNativeFormat(path);
    // Worked number: the default 2 GiB limit gives 536,870,912 float samples, which is about 5592
    // s (93 min) of 48 kHz stereo at 96,000 samples a second.
    const uint64_t maxSamples = maxSampleBytes / sizeof(float);
    const double taggedSeconds = readTags(path).duration;
    bool unusable = false, tooLong = false;
    uint32_t rate = 0, channels = 0;
    const bool ok = decodeFile(
        path, rate, channels,
        [&](uint32_t r, uint32_t c) {
            if (!exportableFormat(r, c)) {
                unusable = true;
                return;
            }
            // The tagged duration tells most files' size before a sample is decoded; one second
            // more covers the resampler's tail.
            const double expected = (taggedSeconds + 1.0) * r * c;
            // Example: a file tagged at 100 s, at 48000 Hz stereo, needs 9.6 M samples. That is
            // under the limit, so (100 + 1) × 96000 = 9.696 M is reserved. A tagged duration of 0
            // skips both the early refusal and the reserve.
            if (taggedSeconds > 0 && taggedSeconds * r * c > double(maxSamples))
                tooLong = true;
            else if (taggedSeconds > 0)
                track.samples.reserve(size_t(std::min(expected, double(maxSamples))));
        },
        [&](const float* frames, uint64_t count) {
            // Once the file is refused, each further block is turned away by returning false.
            if (unusable || tooLong) return false;
            // `count` is in frames; `channels` is the variable handed to decodeFile by reference,
            // so the value count depends on what decodeFile stored there.
            const uint64_t values = count * channels;
            if (track.samples.size() + values > maxSamples) {
                tooLong = true;
                return false;
            }
            track.samples.insert(track.samples.end(), frames, frames + values);
            return true;
        },
        0, 0, native ? 0 : 2, native ? 0 : 48000);
    // Tested before `ok`, so that a decode cut short by the size limit reports the length text and
    // not the decoding text.
    if (tooLong) {
        track = {};
        return kTrackTooLongText;
    }
    if (!ok || unusable || track.samples.empty() || !exportableFormat(rate, channels)) {
        track = {};
        return kCannotDecodeForExportText;
    }
    track.sampleRate = rate;
    track.channels = channels;
    return {};
}

void toPcm16(std::span<const float> in, std::span<int16_t> out) {
    const size_t n = std::min(in.size(), out.size());
    for (size_t i = 0; i < n; ++i) {
        const float v = std::isnan(in[i]) ? 0.0f : std::clamp(in[i], -1.0f, 1.0f);
        // Example: 0.5 × 32767 = 16383.5, which rounds to 16384; −1 gives −32767, so −32768 is
        // never produced.
        out[i] = int16_t(std::lround(v * 32767.0f));  // halves away from zero
    }
}
