// Chooses the decoder for a file: MPEG-4 audio by extension, everything else by its first bytes
// (FLAC, RIFF/WAVE, Ogg Opus, other Ogg, else MPEG audio), and the playable-extension tests.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "player/DecoderBackends.h"

namespace {

// Lowercases ASCII letters only and looks at the last extension of the file name alone, so
// "Song.FLAC" gives ".flac" and a name with no dot gives an empty string.
std::string lowerExtension(const std::filesystem::path& path) {
    std::string ext = path.filename().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return ext;
}

// The first page of an Ogg file carries the codec's identification packet right after the
// segment table.
bool isOggOpus(const uint8_t* head, size_t size) {
    // The fixed part of an Ogg page header is 27 bytes, and byte 26 holds the segment count. With
    // one segment, the packet starts at byte 28. Only the bytes already read are examined; a
    // segment table that runs past them gives false.
    if (size < 27 || std::memcmp(head, "OggS", 4) != 0) return false;
    const size_t segments = head[26];
    const size_t packet = 27 + segments;
    return packet + 8 <= size && std::memcmp(head + packet, "OpusHead", 8) == 0;
}

// Hands on what the decoder underneath delivers with non-finite samples replaced by 0: one NaN
// passed to the mixer would reach the sound server and freeze the analysis for good.
class FiniteSamples final : public AudioDecoder {
public:
    explicit FiniteSamples(std::unique_ptr<AudioDecoder> inner) : inner_(std::move(inner)) {}
    // Forwards every call to the inner decoder; only read alters the data.
    DecodeResult read(float* out, uint64_t frameCount, uint64_t& framesRead) override {
        const DecodeResult result = inner_->read(out, frameCount, framesRead);
        // Only the samples actually delivered are scanned, even when the result is an error; the
        // rest of out is untouched.
        const uint64_t samples = framesRead * inner_->format().channels;
        for (uint64_t i = 0; i < samples; ++i)
            if (!std::isfinite(out[i])) out[i] = 0.0f;
        return result;
    }
    DecodeResult seek(uint64_t frame) override { return inner_->seek(frame); }
    const DecodedFormat& format() const override { return inner_->format(); }
    uint64_t cursor() const override { return inner_->cursor(); }
    DecodeResult length(uint64_t& frames) const override { return inner_->length(frames); }
    bool measureLength() override { return inner_->measureLength(); }

private:
    std::unique_ptr<AudioDecoder> inner_;
};

}  // namespace

// Judges by extension alone, ignoring letter case, so a listed file may still fail in openDecoder.
bool isSupportedAudioFile(const std::filesystem::path& path) {
    static constexpr std::array<const char*, 9> kExtensions = {".mp3",  ".flac", ".wav", ".ogg", ".oga",
                                                               ".opus", ".m4a",  ".aac", ".mp4"};
    const std::string ext = lowerExtension(path);
    return std::any_of(kExtensions.begin(), kExtensions.end(), [&](const char* e) { return ext == e; });
}

// These extensions go straight to the FFmpeg backend in openDecoder, whatever their contents.
bool isAacFile(const std::filesystem::path& path) {
    const std::string ext = lowerExtension(path);
    return ext == ".m4a" || ext == ".mp4" || ext == ".aac";
}

// Counts 1 to 8 get fixed layouts; any other count gets one Unknown per channel, and zero gives an
// empty map.
std::vector<Speaker> standardChannelMap(uint32_t channels) {
    using S = Speaker;
    switch (channels) {
        case 1:
            return {S::Mono};
        case 2:
            return {S::FrontLeft, S::FrontRight};
        case 3:
            return {S::FrontLeft, S::FrontRight, S::FrontCenter};
        case 4:
            return {S::FrontLeft, S::FrontRight, S::BackLeft, S::BackRight};
        case 5:
            return {S::FrontLeft, S::FrontRight, S::FrontCenter, S::BackLeft, S::BackRight};
        case 6:
            return {S::FrontLeft, S::FrontRight, S::FrontCenter, S::Lfe, S::BackLeft, S::BackRight};
        case 7:
            return {S::FrontLeft, S::FrontRight, S::FrontCenter, S::Lfe, S::BackCenter, S::SideLeft, S::SideRight};
        case 8:
            return {S::FrontLeft, S::FrontRight, S::FrontCenter, S::Lfe,
                    S::BackLeft,  S::BackRight,  S::SideLeft,    S::SideRight};
        default:
            return std::vector<S>(channels, S::Unknown);
    }
}

std::unique_ptr<AudioDecoder> openDecoder(const std::filesystem::path& path, DecodeResult* why) {
    // Stays NoBackend if no branch below picks a decoder.
    DecodeResult reason = DecodeResult::NoBackend;
    std::unique_ptr<AudioDecoder> decoder;
    if (isAacFile(path)) {
        decoder = openFfmpegDecoder(path, true, reason);
    } else {
        uint8_t head[512] = {};
        size_t size = 0;
        // The 'e' in the mode is glibc's close-on-exec flag.
        if (std::FILE* file = std::fopen(path.c_str(), "rbe")) {
            size = std::fread(head, 1, sizeof head, file);
            // FLAC may hide behind an ID3v2 tag; look at what follows the tag.
            if (size >= 10 && std::memcmp(head, "ID3", 3) == 0) {
                // The ID3v2 size is four 7-bit bytes; the 10-byte header and, when flag 0x10 is
                // set, a 10-byte footer are added. Size bytes 00 00 02 01 give 257, so tagEnd is
                // 267.
                const long tagEnd =
                    10 + ((head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 | (head[8] & 0x7F) << 7 | (head[9] & 0x7F)) +
                    ((head[5] & 0x10) ? 10 : 0);
                uint8_t magic[4] = {};
                if (std::fseek(file, tagEnd, SEEK_SET) == 0 && std::fread(magic, 1, 4, file) == 4 &&
                    std::memcmp(magic, "fLaC", 4) == 0)
                    std::memcpy(head, magic, 4);
            }
            std::fclose(file);
        } else {
            // With size still zero no branch below matches, so the caller gets Error.
            reason = DecodeResult::Error;
        }
        // The Opus test must come before the plain Ogg test because both start with OggS.
        if (size >= 4 && std::memcmp(head, "fLaC", 4) == 0)
            decoder = openFlacDecoder(path, reason);
        else if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
            decoder = openWavDecoder(path, reason);
        else if (isOggOpus(head, size))
            decoder = openOpusDecoder(path, reason);
        else if (size >= 4 && std::memcmp(head, "OggS", 4) == 0)
            decoder = openFfmpegDecoder(path, false, reason);
        else if (size >= 4)
            decoder = openMp3Decoder(path, reason);
    }
    if (!decoder) {
        // A decoder that failed without setting a reason is reported as NoBackend, so a null
        // result never comes with Success.
        if (why) *why = reason == DecodeResult::Success ? DecodeResult::NoBackend : reason;
        return nullptr;
    }
    // Every decoder returned is wrapped in the non-finite sample filter.
    return std::make_unique<FiniteSamples>(std::move(decoder));
}
