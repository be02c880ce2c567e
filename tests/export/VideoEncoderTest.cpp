// The encoder stage alone: bottom-up BGRA pictures come out upright with their colours, the file
// declares exactly as many samples as went in (short last frame included), and the file written
// through a writer that patches in place is a valid MP4.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "export/ExportAudio.h"
#include "export/VideoEncoder.h"
#include "media/MediaTools.h"

namespace {

// The file in memory, with the seeks the MP4 muxer makes to patch sizes.
class MemoryWriter final : public VideoFileWriter {
public:
    bool write(const uint8_t* data, size_t size) override {
        if (position_ + size > bytes_.size()) bytes_.resize(position_ + size);
        std::memcpy(bytes_.data() + position_, data, size);
        position_ += size;
        return true;
    }
    int64_t seek(int64_t offset, int whence) override {
        const int64_t base = whence == 1 ? int64_t(position_) : whence == 2 ? int64_t(bytes_.size()) : 0;
        if (base + offset < 0) return -1;
        position_ = size_t(base + offset);
        return int64_t(position_);
    }
    int64_t size() override { return int64_t(bytes_.size()); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

TEST(VideoEncoder, UprightPicturesAndEverySample) {
    constexpr int kWidth = 64, kHeight = 48, kFrames = 10;
    constexpr uint64_t kSamples = 2 * 1024 + 452;  // two whole AAC frames and a short one
    MemoryWriter writer;
    auto encoder = makeVideoEncoder();
    VideoEncoderParams params;
    params.width = kWidth;
    params.height = kHeight;
    params.fps = 30;
    params.sampleRate = 48000;
    params.channels = 2;
    ASSERT_TRUE(encoder->open(writer, params)) << encoder->error();
    ASSERT_TRUE(encoder->hasAudio());

    // Rows bottom-up as OpenGL reads them: the first half of the buffer is the picture's lower
    // half (blue), the rest its upper half (red). Bytes are B, G, R, A.
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 4);
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &picture[(size_t(row) * kWidth + x) * 4];
            const bool lower = row < kHeight / 2;
            p[0] = lower ? 255 : 0;
            p[1] = 0;
            p[2] = lower ? 0 : 255;
            p[3] = 255;
        }
    std::vector<float> tone(kSamples * 2);
    for (size_t i = 0; i < kSamples; ++i) tone[2 * i] = tone[2 * i + 1] = 0.5f * float(std::sin(0.05 * double(i)));
    std::vector<int16_t> pcm(tone.size());
    toPcm16(tone, pcm);
    // Audio in uneven pieces, as frame ends fall.
    uint64_t done = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        const uint64_t end = std::min<uint64_t>(kSamples, (uint64_t(frame) + 1) * 250 + 7);
        ASSERT_TRUE(encoder->writeAudio(pcm.data() + done * 2, end - done));
        done = end;
        ASSERT_TRUE(encoder->writeVideoFrame(picture.data()));
    }
    ASSERT_TRUE(encoder->writeAudio(pcm.data() + done * 2, kSamples - done));
    ASSERT_TRUE(encoder->writeAudio(pcm.data(), 0));
    ASSERT_TRUE(encoder->finish()) << encoder->error();
    EXPECT_TRUE(encoder->finish());                          // once
    EXPECT_FALSE(encoder->writeVideoFrame(picture.data()));  // nothing after the end

    TempDir dir;
    const fs::path file = dir.path() / "out.mp4";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(writer.bytes().data()), std::streamsize(writer.bytes().size()));

    // Upright: red on top, blue below, in the first and the last picture.
    const fs::path rgb = dir.path() / "out.rgb";
    media::mustRun({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", rgb.string()});
    const std::string pixels = media::readFile(rgb);
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 3 * kFrames);
    for (int frame : {0, kFrames - 1}) {
        auto at = [&](int x, int y, int c) {
            return int(uint8_t(pixels[((size_t(frame) * kHeight + y) * kWidth + x) * 3 + size_t(c)]));
        };
        EXPECT_GT(at(32, 8, 0), 200);
        EXPECT_LT(at(32, 8, 2), 50);
        EXPECT_LT(at(32, 40, 0), 50);
        EXPECT_GT(at(32, 40, 2), 200);
    }

    // Every sample: the container declares their exact length (FFmpeg 5.1's decoder drops the
    // priming the edit list names but keeps the end padding, so the decoded count may exceed it
    // by less than one AAC frame).
    std::string duration;
    ASSERT_EQ(media::run({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries", "stream=duration", "-of",
                          "csv=p=0", file.string()},
                         &duration),
              0);
    EXPECT_NEAR(std::stod(duration), double(kSamples) / 48000, 1e-6);
    const fs::path wav = dir.path() / "out.wav";
    media::mustRun({"ffmpeg", "-v", "error", "-i", file.string(), "-c:a", "pcm_s16le", wav.string()});
    const std::vector<float> decoded = media::readSamples(wav);
    EXPECT_GE(decoded.size(), size_t(kSamples) * 2);
    EXPECT_LT(decoded.size(), size_t(kSamples + 1024) * 2);
}

}  // namespace
