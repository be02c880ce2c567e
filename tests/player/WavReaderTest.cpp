// The RIFF/WAVE chunk walk over crafted headers: supported encodings, chunk padding, sizes beyond
// the file, and the layouts that must be refused.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "player/WavReader.h"

namespace {

// RIFF stores integers little-endian, so the low byte comes first: 44100 (0xAC44) becomes the
// bytes 0x44, 0xAC.
std::string le16(uint16_t v) {
    return {char(v & 0xFF), char(v >> 8)};
}
std::string le32(uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}
// The default UINT32_MAX picks the body's real length for the size field; any other value is
// written as given, so a header can claim a size the body does not have.
std::string chunk(const std::string& id, const std::string& body, uint32_t declared = UINT32_MAX) {
    std::string c = id + le32(declared == UINT32_MAX ? uint32_t(body.size()) : declared) + body;
    // An odd body gets one zero pad byte that the size field does not count: "abc" gives 4 + 4 + 3
    // + 1 = 12 bytes, and the parser must skip the pad to find the next chunk.
    if (body.size() % 2) c += '\0';
    return c;
}
std::string fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    // Block align is bytes per frame: 2 channels × 16 bits / 8 = 4, so the byte rate for 44100 Hz
    // is 176400.
    const uint16_t align = uint16_t(channels * bits / 8);
    return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits));
}
std::string riff(const std::string& chunks) {
    // The RIFF size counts the "WAVE" tag and the chunks, not the 8-byte "RIFF"+size header
    // itself.
    return "RIFF" + le32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

std::string parse(const std::string& file, WavFormat& f) {
    // Acts like a positioned read on a file: it returns 0 at or past the end and a short count
    // near it, so the parser sees exactly where the bytes run out.
    auto reader = [&](uint64_t offset, void* out, size_t size) -> size_t {
        if (offset >= file.size()) return 0;
        const size_t n = std::min<size_t>(size, file.size() - offset);
        std::memcpy(out, file.data() + offset, n);
        return n;
    };
    return parseWavFile(reader, file.size(), f);
}

TEST(WavReader, FindsFormatAndDataBehindOtherChunks) {
    // An odd-sized chunk before the data is padded to an even length.
    const std::string file = riff(fmt(1, 2, 44100, 16) + chunk("LIST", "abc") + chunk("data", std::string(400, '\0')));
    WavFormat f;
    ASSERT_EQ(parse(file, f), "");
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.sampleRate, 44100u);
    // 400 data bytes / 4 bytes per frame = 100 frames.
    EXPECT_EQ(f.frames, 100u);
    // The data chunk is last, so its body is the file's final 400 bytes.
    EXPECT_EQ(f.dataOffset, file.size() - 400);
}

TEST(WavReader, DataSizeBeyondTheFileMeansToTheEnd) {
    for (uint32_t declared : {0u, 0xFFFFFFFFu, 100000u}) {
        const std::string file = riff(fmt(1, 1, 8000, 16) + chunk("data", std::string(10, '\0'), declared));
        WavFormat f;
        ASSERT_EQ(parse(file, f), "") << declared;
        // 10 bytes of 16-bit mono are 5 frames, whatever size the header declares.
        EXPECT_EQ(f.frames, 5u) << declared;
    }
}

// Each case must give a non-empty error message; an empty string means success.
TEST(WavReader, RefusesWhatItCannotDecode) {
    const std::string data = chunk("data", std::string(8, '\0'));
    const std::vector<std::string> bad = {
        "",
        "RIFF\0\0\0\0WAVX",
        riff(data + fmt(1, 2, 44100, 16)),                  // data before fmt
        riff(fmt(1, 0, 44100, 16) + data),                  // no channels
        riff(fmt(1, 2, 0, 16) + data),                      // no rate
        riff(fmt(2, 2, 44100, 4) + data),                   // ADPCM
        riff(fmt(1, 2, 44100, 12) + data),                  // odd bit depth
        riff(fmt(3, 2, 44100, 16) + data),                  // 16-bit float
        riff(fmt(1, 2, 44100, 16)),                         // no data chunk
        riff(chunk("fmt ", std::string(10, '\1')) + data),  // short fmt
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        WavFormat f;
        EXPECT_NE(parse(bad[i], f), "") << "case " << i;
    }
}

TEST(WavReader, ExtensibleFloatAndSampleConversion) {
    // An extensible fmt: tag 0xFFFE with 22 extra bytes, and the 16-byte sub-format GUID begins
    // with 3, the float tag, so the format comes from there, not from the outer tag.
    std::string ext = le16(0xFFFE) + le16(1) + le32(48000) + le32(48000 * 4) + le16(4) + le16(32) + le16(22) +
                      le16(32) + le32(4) + le16(3) + std::string(14, '\0');
    const std::string file = riff(chunk("fmt ", ext) + chunk("data", std::string(8, '\0')));
    WavFormat f;
    ASSERT_EQ(parse(file, f), "");
    EXPECT_TRUE(f.isFloat);
    // 8 bytes / 4 bytes per mono float frame = 2 frames.
    EXPECT_EQ(f.frames, 2u);
    // An empty block arrives with the null buffers of empty vectors (the sanitizer build checks it).
    convertWavSamples(nullptr, 0, f, nullptr);

    // Only the fields the conversion reads are set, so it is tested apart from the parser.
    WavFormat pcm24;
    pcm24.channels = 1;
    pcm24.bitsPerSample = 24;
    pcm24.bytesPerSample = 3;
    // Signed 24-bit little-endian samples scaled by 1/2^23: 0x800000 is -8388608 → -1, 0x7FFFFF is
    // 8388607 → just under 1, 0x000001 → 1/8388608.
    const uint8_t bytes24[] = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00};
    float out[3];
    convertWavSamples(bytes24, 3, pcm24, out);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 8388607.0f / 8388608.0f);
    EXPECT_EQ(out[2], 1.0f / 8388608.0f);

    WavFormat pcm8 = pcm24;
    pcm8.bitsPerSample = 8;
    pcm8.bytesPerSample = 1;
    // 8-bit samples are unsigned around 128, so (v − 128) / 128 gives 0 → -1, 128 → 0, 255 →
    // 127/128.
    const uint8_t bytes8[] = {0, 128, 255};
    convertWavSamples(bytes8, 3, pcm8, out);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 127.0f / 128.0f);
}

}  // namespace
