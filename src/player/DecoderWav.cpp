// WAVE decoder: our own RIFF reader over a file, converting blocks of samples to floats.
#include <cstdio>
#include <vector>

#include "player/DecoderBackends.h"
#include "player/WavReader.h"

namespace {

// Reads the data chunk straight from the file in blocks of at most kChunkFrames and converts each
// block to floats. The fseek happens lazily, only while positioned_ is false.
class WavDecoder final : public AudioDecoder {
public:
    // Takes ownership of the open file and closes it in the destructor.
    WavDecoder(std::FILE* file, const WavFormat& wav) : file_(file), wav_(wav) {
        format_.channels = wav.channels;
        format_.sampleRate = wav.sampleRate;
        format_.channelMap = standardChannelMap(wav.channels);
    }
    ~WavDecoder() override { std::fclose(file_); }

    // Clamps each request to the frames left. With 10000 frames, the cursor at 9000 and 4096 asked
    // for, one block of 1000 is read.
    DecodeResult read(float* out, uint64_t frameCount, uint64_t& framesRead) override {
        framesRead = 0;
        const uint32_t frameBytes = wav_.frameBytes();
        while (framesRead < frameCount && cursor_ < wav_.frames) {
            uint64_t want = frameCount - framesRead;
            if (want > wav_.frames - cursor_) want = wav_.frames - cursor_;
            if (want > kChunkFrames) want = kChunkFrames;
            raw_.resize(size_t(want) * frameBytes);
            if (!positioned_) {
                if (std::fseek(file_, long(wav_.dataOffset + cursor_ * frameBytes), SEEK_SET) != 0) break;
                positioned_ = true;
            }
            // Bytes of a trailing incomplete frame are dropped by the integer division.
            const size_t got = std::fread(raw_.data(), 1, raw_.size(), file_) / frameBytes;
            if (got == 0) {
                positioned_ = false;
                break;
            }
            convertWavSamples(raw_.data(), got, wav_, out + framesRead * wav_.channels);
            framesRead += got;
            cursor_ += got;
            // A short read means the file ended early or failed; clearing positioned_ forces a
            // fresh fseek on the next call.
            if (got < want) {
                positioned_ = false;
                break;
            }
        }
        // Read errors are not told apart from the end: either way, nothing read gives AtEnd.
        return framesRead == 0 && frameCount > 0 ? DecodeResult::AtEnd : DecodeResult::Success;
    }

    DecodeResult seek(uint64_t frame) override {
        // Seeking to exactly the frame count is allowed; the next read then returns AtEnd.
        if (frame > wav_.frames) return DecodeResult::InvalidArgs;
        cursor_ = frame;
        // The actual file seek is deferred to read.
        positioned_ = false;
        return DecodeResult::Success;
    }
    const DecodedFormat& format() const override { return format_; }
    uint64_t cursor() const override { return cursor_; }
    DecodeResult length(uint64_t& frames) const override {
        frames = wav_.frames;
        return DecodeResult::Success;
    }

private:
    static constexpr uint64_t kChunkFrames = 8192;
    std::FILE* file_;
    WavFormat wav_;
    DecodedFormat format_;
    uint64_t cursor_ = 0;
    bool positioned_ = false;  // the file position matches cursor_
    // Holds the raw bytes of one block; reused between calls and resized for each block.
    std::vector<uint8_t> raw_;
};

}  // namespace

std::unique_ptr<AudioDecoder> openWavDecoder(const std::filesystem::path& path, DecodeResult& why) {
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file) {
        why = DecodeResult::Error;
        return nullptr;
    }
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    WavFormat wav;
    // Parsing moves the file position through this same FILE. The decoder therefore starts with
    // positioned_ false, so its first read seeks to the data offset.
    auto readAt = [file](uint64_t offset, void* out, size_t count) -> size_t {
        if (std::fseek(file, long(offset), SEEK_SET) != 0) return 0;
        return std::fread(out, 1, count, file);
    };
    // A failure to get the file size, or a non-empty result from parseWavFile, is treated as an
    // invalid file.
    if (ec || !parseWavFile(readAt, size, wav).empty()) {
        std::fclose(file);
        why = DecodeResult::InvalidFile;
        return nullptr;
    }
    return std::make_unique<WavDecoder>(file, wav);
}
