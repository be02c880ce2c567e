// libmpg123 over the stream store through its reader-handle callbacks.
#include "radio/StreamDecoder.h"

#include <mpg123.h>

namespace {

mpg123_ssize_t readCallback(void* handle, void* buffer, size_t count) {
    return mpg123_ssize_t(static_cast<StoreReader*>(handle)->read(static_cast<char*>(buffer), count));
}

off_t seekCallback(void* handle, off_t offset, int whence) {
    return off_t(static_cast<StoreReader*>(handle)->seek(int64_t(offset), whence));
}

}  // namespace

StreamDecoder::StreamDecoder(StreamStore& store, uint64_t position, const std::atomic<bool>& stop)
    : reader_(store, position, stop) {
    int error = MPG123_OK;
    handle_ = mpg123_new(nullptr, &error);
    if (!handle_) return;
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO | MPG123_FORCE_FLOAT, 0);
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(handle_, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_replace_reader_handle(handle_, readCallback, seekCallback, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle_, &reader_) != MPG123_OK) {
        mpg123_delete(handle_);
        handle_ = nullptr;
    }
}

StreamDecoder::~StreamDecoder() {
    if (!handle_) return;
    mpg123_close(handle_);
    mpg123_delete(handle_);
}

bool StreamDecoder::start() {
    if (!handle_) return false;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) return false;
    if (rate <= 0 || channels != 2 || encoding != MPG123_ENC_FLOAT_32) return false;
    // A later frame at another rate must not change what the ring holds.
    mpg123_format_none(handle_);
    mpg123_format(handle_, rate, MPG123_STEREO, MPG123_ENC_FLOAT_32);
    sampleRate_ = uint32_t(rate);
    reader_.endDetection();
    return true;
}

bool StreamDecoder::next(Frame& frame) {
    if (!handle_ || sampleRate_ == 0) return false;
    // Frames that give no output (a format change, a frame the decoder skips) are passed over, but
    // a stream that keeps giving nothing ends instead of spinning.
    for (int empty = 0; empty < 64; ++empty) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int rc = mpg123_decode_frame(handle_, &number, &audio, &bytes);
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) return false;
        if (bytes == 0) continue;
        frame.pcm = reinterpret_cast<const float*>(audio);
        frame.frames = bytes / (2 * sizeof(float));
        frame.startByte = reader_.start() + uint64_t(mpg123_framepos(handle_));
        return true;
    }
    return false;
}
