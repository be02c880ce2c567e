// Decodes the MP3 bytes of the stream store with libmpg123, one MPEG frame at a time, as stereo
// float PCM at the stream's own rate, and says at which store byte each decoded frame began, so
// titles can be put on the audio they belong to. Decode thread only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "radio/StreamStore.h"

struct mpg123_handle_struct;

class StreamDecoder {
public:
    // Reads the store from byte `position` on; `stop` ends every wait for bytes.
    StreamDecoder(StreamStore& store, uint64_t position, const std::atomic<bool>& stop);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Finds the first MPEG audio frame and fixes the output format (waits for bytes as needed).
    // False when there is none before the store ends or the stop flag is set.
    bool start();
    uint32_t sampleRate() const { return sampleRate_; }

    struct Frame {
        const float* pcm = nullptr;  // interleaved stereo; valid until the next call
        size_t frames = 0;
        uint64_t startByte = 0;  // store position of the MPEG frame's header
    };
    // Decodes the next MPEG frame; false at the end (store closed and read, stop, or an error the
    // decoder cannot get past).
    bool next(Frame& frame);

    // Store byte after the last one the decoder has taken in.
    uint64_t readPosition() const { return reader_.position(); }

private:
    StoreReader reader_;
    mpg123_handle_struct* handle_ = nullptr;
    uint32_t sampleRate_ = 0;
};
