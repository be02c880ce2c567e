// MP3 decoder over libmpg123: float output, gapless (encoder delay and padding from the LAME
// header removed), sample-accurate seeking through mpg123's frame index, and a length only when
// it is exact (the header's frame count, or a scan of every frame header).
#include <mpg123.h>

#include "player/DecoderBackends.h"

namespace {

class Mp3Decoder final : public AudioDecoder {
public:
    explicit Mp3Decoder(mpg123_handle* handle) : handle_(handle) {}
    ~Mp3Decoder() override {
        mpg123_close(handle_);
        mpg123_delete(handle_);
    }

    bool start() {
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) return false;
        if (rate <= 0 || channels <= 0 || encoding != MPG123_ENC_FLOAT_32) return false;
        // Fix the format so a later frame with another rate cannot change what read delivers.
        mpg123_format_none(handle_);
        mpg123_format(handle_, rate, channels, MPG123_ENC_FLOAT_32);
        format_.channels = uint32_t(channels);
        format_.sampleRate = uint32_t(rate);
        format_.channelMap = standardChannelMap(format_.channels);
        // Without an Info/LAME frame mpg123_length is a guess from the file size; the length stays
        // unknown until measureLength scans the frame headers.
        long encoderDelay = -1;
        double unused = 0;
        if (mpg123_getstate(handle_, MPG123_ENC_DELAY, &encoderDelay, &unused) == MPG123_OK && encoderDelay >= 0) {
            const off_t total = mpg123_length(handle_);
            if (total > 0) length_ = uint64_t(total);
        }
        return true;
    }

    bool measureLength() override {
        if (length_ > 0) return true;
        if (mpg123_scan(handle_) != MPG123_OK) return false;
        const off_t total = mpg123_length(handle_);
        if (total <= 0) return false;
        length_ = uint64_t(total);
        return true;
    }

    DecodeResult read(float* out, uint64_t frameCount, uint64_t& framesRead) override {
        framesRead = 0;
        const size_t frameBytes = sizeof(float) * format_.channels;
        int emptyReads = 0;  // a stream that keeps giving nothing ends instead of spinning
        while (framesRead < frameCount && !atEnd_) {
            size_t done = 0;
            const int rc = mpg123_read(handle_, reinterpret_cast<unsigned char*>(out + framesRead * format_.channels),
                                       size_t(frameCount - framesRead) * frameBytes, &done);
            framesRead += done / frameBytes;
            if (rc == MPG123_DONE)
                atEnd_ = true;
            else if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
                atEnd_ = failed_ = true;
            else if (done == 0 && ++emptyReads > 64)
                atEnd_ = true;
        }
        cursor_ += framesRead;
        if (framesRead == 0 && frameCount > 0) return failed_ ? DecodeResult::Error : DecodeResult::AtEnd;
        return DecodeResult::Success;
    }

    DecodeResult seek(uint64_t frame) override {
        const off_t at = mpg123_seek(handle_, off_t(frame), SEEK_SET);
        if (at < 0) return DecodeResult::Error;
        cursor_ = uint64_t(at);
        atEnd_ = failed_ = false;
        return DecodeResult::Success;
    }
    const DecodedFormat& format() const override { return format_; }
    uint64_t cursor() const override { return cursor_; }
    DecodeResult length(uint64_t& frames) const override {
        frames = length_;
        return length_ > 0 ? DecodeResult::Success : DecodeResult::NotImplemented;
    }

private:
    mpg123_handle* handle_;
    DecodedFormat format_;
    uint64_t length_ = 0;
    uint64_t cursor_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;  // the stream ended on an error, not at its end
};

}  // namespace

std::unique_ptr<AudioDecoder> openMp3Decoder(const std::filesystem::path& path, DecodeResult& why) {
    int err = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &err);
    if (!handle) {
        why = DecodeResult::Error;
        return nullptr;
    }
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0);
    mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_FUZZY, 0);  // exact seeks, never guessed
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(handle, path.c_str()) != MPG123_OK) {
        mpg123_delete(handle);
        why = DecodeResult::Error;
        return nullptr;
    }
    auto decoder = std::make_unique<Mp3Decoder>(handle);
    if (!decoder->start()) {
        why = DecodeResult::InvalidFile;
        return nullptr;
    }
    return decoder;
}
