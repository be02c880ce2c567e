// MPEG frame headers and finding the first real frame from any byte of a stream (where a seek
// lands): bytes inside a frame that look like a header are passed over.
#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "radio/Mp3Frames.h"
#include "radio/MpegSync.h"

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(v);
    return out;
}

TEST(MpegSync, ReadsFrameHeaders) {
    struct Case {
        std::string header;
        int version, layer;
        uint32_t rate;
        size_t frameBytes;
    };
    const Case cases[] = {
        {bytes({0xFF, 0xFB, 0x90, 0x00}), 1, 3, 44100, 417},  // 128 kbit/s
        {bytes({0xFF, 0xFB, 0x92, 0x00}), 1, 3, 44100, 418},  // with the padding byte
        {bytes({0xFF, 0xFB, 0xE4, 0x00}), 1, 3, 48000, 960},  // 320 kbit/s
        {bytes({0xFF, 0xF3, 0x48, 0x00}), 2, 3, 16000, 144},  // MPEG-2, 32 kbit/s
        {bytes({0xFF, 0xE3, 0x18, 0x00}), 25, 3, 8000, 72},   // MPEG-2.5, 8 kbit/s
        {bytes({0xFF, 0xFD, 0xA4, 0x00}), 1, 2, 48000, 576},  // layer II, 192 kbit/s
        {bytes({0xFF, 0xFF, 0x10, 0x00}), 1, 1, 44100, 32},   // layer I, 32 kbit/s
    };
    for (const auto& c : cases) {
        const auto h = parseMpegHeader(c.header);
        ASSERT_TRUE(h) << c.frameBytes;
        EXPECT_EQ(h->version, c.version);
        EXPECT_EQ(h->layer, c.layer);
        EXPECT_EQ(h->sampleRate, c.rate);
        EXPECT_EQ(h->frameBytes, c.frameBytes);
    }
    for (const std::string& refused : {bytes({0xFF, 0xEB, 0x90, 0x00}),  // reserved version
                                       bytes({0xFF, 0xF9, 0x90, 0x00}),  // reserved layer
                                       bytes({0xFF, 0xFB, 0x00, 0x00}),  // free format
                                       bytes({0xFF, 0xFB, 0xF0, 0x00}),  // bit-rate index 15
                                       bytes({0xFF, 0xFB, 0x9C, 0x00}),  // sample-rate index 3
                                       bytes({0xFE, 0xFB, 0x90, 0x00}), bytes({0xFF, 0xFB, 0x90})})
        EXPECT_FALSE(parseMpegHeader(refused));
}

TEST(MpegSync, FindsTheNextRealFrameFromAnyByte) {
    TempDir dir;
    const fs::path wav = dir.path() / "t.wav", mp3 = dir.path() / "t.mp3";
    media::mustRun({"sox", "-n",  "-r",  "44100", "-c",    "2", wav.string(), "synth", "3",   "sine",
                    "440", "vol", "0.5", ":",     "synth", "3", "sine",       "880",   "vol", "0.5"});
    media::mustRun({"lame", "--quiet", "-t", "--cbr", "-b", "128", wav.string(), mp3.string()});
    const std::string stream = media::readFile(mp3);
    const auto offsets = mp3::frameOffsets(stream);
    ASSERT_GT(offsets.size(), 200u);
    size_t next = 0;
    for (size_t start = 0; start + 2000 < stream.size(); start += 3) {
        while (offsets[next] < start) ++next;
        const size_t found = findMpegFrame(std::string_view(stream).substr(start, 8192));
        ASSERT_EQ(start + found, offsets[next]) << "from byte " << start;
    }
    EXPECT_EQ(findMpegFrame(std::string(5000, 'x')), std::string::npos);
    EXPECT_EQ(findMpegFrame(stream.substr(0, 417)), std::string::npos) << "no second header to confirm it";
}

}  // namespace
