// The encoder stage of the video export: BGRA pictures and 16-bit samples in, an MP4 file with
// H.264 video and AAC audio out, written through a VideoFileWriter. One implementation
// (VideoEncoderFfmpeg.cpp); frame thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Where the encoder's bytes go. The MP4 index is written at the end and patched in place, so the
// writer must be able to seek.
class VideoFileWriter {
public:
    virtual ~VideoFileWriter() = default;
    // Writes all bytes at the current position; false on a failure.
    virtual bool write(const uint8_t* data, size_t size) = 0;
    // `whence` 0 from the start, 1 from the current position, 2 from the end; the new position or −1.
    virtual int64_t seek(int64_t offset, int whence) = 0;
    // The size written so far, or −1.
    virtual int64_t size() = 0;
};

struct VideoEncoderParams {
    int width = 1080;
    int height = 1080;
    int fps = 30;
    uint32_t sampleRate = 48000;
    uint32_t channels = 2;
};

// Seconds spent in the encoder's stages since it was opened (measurements).
struct EncoderTimes {
    double conversion = 0;  // BGRA → YUV 4:2:0
    double encoding = 0;    // H.264 and AAC encoding and muxing
};

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;
    // Prepares both streams and writes the file header into `output`, which must outlive the
    // encoder. False with error() set when a stage is refused.
    virtual bool open(VideoFileWriter& output, const VideoEncoderParams& params) = 0;
    // One picture of width × height BGRA pixels, rows bottom-up (as OpenGL reads them back).
    virtual bool writeVideoFrame(const uint8_t* bgra) = 0;
    // `frames` interleaved frames of `channels` samples; zero frames is a success.
    virtual bool writeAudio(const int16_t* samples, uint64_t frames) = 0;
    virtual bool hasAudio() const = 0;
    // Drains both encoders and writes the index; once. False when that or anything before failed.
    virtual bool finish() = 0;
    // The first error text (German with the library's message as suffix); empty = none.
    virtual const std::string& error() const = 0;
    virtual EncoderTimes times() const = 0;
};

std::unique_ptr<VideoEncoder> makeVideoEncoder();
