// Ogg Opus decoder over opusfile: 48000 Hz float output with pre-skip and end trim applied by
// opusfile; channels beyond stereo are moved from the Vorbis order to the common WAVE order.
#include <vector>

#include <opusfile.h>

#include "player/DecoderBackends.h"

namespace {

int channelsOf(const OggOpusFile* file, int link) {
    const OpusHead* head = op_head(file, link);
    return head ? head->channel_count : 0;
}

// For each output channel (WAVE order), the Vorbis-order channel it comes from.
const std::vector<int>& vorbisToWave(int channels) {
    static const std::vector<int> kMaps[9] = {
        {},
        {0},
        {0, 1},
        {0, 2, 1},
        {0, 1, 2, 3},
        {0, 2, 1, 3, 4},
        {0, 2, 1, 5, 3, 4},
        {0, 2, 1, 6, 5, 3, 4},
        {0, 2, 1, 7, 5, 6, 3, 4},
    };
    return kMaps[channels >= 0 && channels <= 8 ? channels : 0];
}

class OggOpusDecoder final : public AudioDecoder {
public:
    explicit OggOpusDecoder(OggOpusFile* file) : file_(file) {
        format_.channels = uint32_t(channelsOf(file_, -1));
        format_.sampleRate = 48000;
        format_.channelMap = standardChannelMap(format_.channels);
        const ogg_int64_t total = op_pcm_total(file_, -1);
        if (total > 0) length_ = uint64_t(total);
    }
    ~OggOpusDecoder() override { op_free(file_); }

    DecodeResult read(float* out, uint64_t frameCount, uint64_t& framesRead) override {
        framesRead = 0;
        if (atLength_) return frameCount > 0 ? DecodeResult::AtEnd : DecodeResult::Success;
        const int ch = int(format_.channels);
        const bool remap = ch > 2;
        if (remap) scratch_.resize(size_t(kChunk) * ch);
        int holes = 0;
        while (framesRead < frameCount) {
            uint64_t want = frameCount - framesRead;
            if (want > kChunk) want = kChunk;
            float* target = remap ? scratch_.data() : out + framesRead * ch;
            int link = -1;
            const int got = op_read_float(file_, target, int(want) * ch, &link);
            if (got == OP_HOLE && ++holes < 64) continue;  // a gap in the stream: opusfile resumes after it
            if (got < 0) failed_ = true;
            if (got <= 0) break;
            if (channelsOf(file_, link) != ch) break;  // a chained stream changed its layout
            if (remap) {
                const std::vector<int>& map = vorbisToWave(ch);
                float* dst = out + framesRead * ch;
                for (int i = 0; i < got; ++i)
                    for (int c = 0; c < ch; ++c) dst[i * ch + c] = scratch_[size_t(i) * ch + size_t(map[size_t(c)])];
            }
            framesRead += uint64_t(got);
        }
        cursor_ += framesRead;
        if (framesRead == 0 && frameCount > 0) return failed_ ? DecodeResult::Error : DecodeResult::AtEnd;
        failed_ = false;
        return DecodeResult::Success;
    }

    DecodeResult seek(uint64_t frame) override {
        if (length_ > 0 && frame == length_) {  // opusfile refuses the end itself
            cursor_ = frame;
            atLength_ = true;
            return DecodeResult::Success;
        }
        const int rc = op_pcm_seek(file_, ogg_int64_t(frame));
        if (rc == OP_ENOSEEK) return DecodeResult::InvalidOperation;
        if (rc == OP_EINVAL) return DecodeResult::InvalidArgs;
        if (rc != 0) return DecodeResult::Error;
        cursor_ = frame;
        failed_ = atLength_ = false;
        return DecodeResult::Success;
    }
    const DecodedFormat& format() const override { return format_; }
    uint64_t cursor() const override { return cursor_; }
    DecodeResult length(uint64_t& frames) const override {
        frames = length_;
        return length_ > 0 ? DecodeResult::Success : DecodeResult::NotImplemented;
    }

private:
    static constexpr uint64_t kChunk = 1024;  // frames per opusfile call
    OggOpusFile* file_;
    DecodedFormat format_;
    uint64_t length_ = 0;
    uint64_t cursor_ = 0;
    bool failed_ = false;         // the last read stopped on a decoding error
    bool atLength_ = false;       // positioned at the very end by a seek
    std::vector<float> scratch_;  // Vorbis-order frames before remapping
};

}  // namespace

std::unique_ptr<AudioDecoder> openOpusDecoder(const std::filesystem::path& path, DecodeResult& why) {
    int err = 0;
    OggOpusFile* file = op_open_file(path.c_str(), &err);
    if (!file) {
        why = DecodeResult::InvalidFile;
        return nullptr;
    }
    const int channels = channelsOf(file, -1);
    if (channels < 1 || channels > 8) {
        op_free(file);
        why = DecodeResult::InvalidFile;
        return nullptr;
    }
    return std::make_unique<OggOpusDecoder>(file);
}
