// The WLED wire formats byte for byte: DRGB and DNRGB datagrams, the send rates at several frame
// clocks, the audio-sync packet with its band mapping, and the state text of the device's effects.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "light/WledPackets.h"

using namespace light;

namespace {

// Fills the colours with (i × 7 + 3) truncated to a byte, so neighbouring bytes differ and any
// shifted or misplaced byte shows. Example: bytes 0, 1 and 2 are 3, 10 and 17.
std::vector<uint8_t> colorsFor(int ledCount) {
    std::vector<uint8_t> rgb(size_t(ledCount) * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + 3);
    return rgb;
}

// Up to 490 LEDs fit in one DRGB datagram: 2 header bytes plus 3 × 490 = 1470 colour bytes, 1472
// in all. For 300 LEDs that is 902 bytes.
TEST(RealtimeDatagrams, UpTo490LedsGoInOneDrgbDatagram) {
    for (const int count : {1, 300, 490}) {
        const std::vector<uint8_t> rgb = colorsFor(count);
        ASSERT_EQ(realtimeDatagramCount(count), 1);
        RealtimeDatagram out{};
        const size_t size = buildRealtimeDatagram(rgb, 0, out);
        EXPECT_EQ(size, size_t(2 + 3 * count));
        EXPECT_EQ(out[0], 2);  // DRGB
        EXPECT_EQ(out[1], 2);  // back to the controller's own mode 2 s after the last frame
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 2, out.begin() + long(size)), rgb);
    }
    RealtimeDatagram out{};
    EXPECT_EQ(buildRealtimeDatagram(colorsFor(300), 0, out), 902u);
    EXPECT_EQ(buildRealtimeDatagram(colorsFor(490), 0, out), 1472u);
    // Asking for datagram 1 when one datagram covers everything yields size 0, and no LEDs means
    // no datagrams.
    EXPECT_EQ(buildRealtimeDatagram(colorsFor(300), 1, out), 0u);
    EXPECT_EQ(realtimeDatagramCount(0), 0);
}

// Above 490 LEDs each DNRGB datagram carries a 4-byte header and at most 489 LEDs: 4 + 1467 = 1471
// bytes. For 1000 LEDs that is 489 + 489 + 22. The counts follow from 489 per datagram: 978 = 2 ×
// 489 needs two, and 4096 needs nine because 8 × 489 = 3912 leaves 184.
TEST(RealtimeDatagrams, MoreLedsGoInDnrgbDatagramsOf489) {
    const std::vector<uint8_t> rgb = colorsFor(1000);
    ASSERT_EQ(realtimeDatagramCount(1000), 3);
    const int starts[3] = {0, 489, 978};
    const int counts[3] = {489, 489, 22};
    for (int i = 0; i < 3; ++i) {
        RealtimeDatagram out{};
        const size_t size = buildRealtimeDatagram(rgb, i, out);
        EXPECT_EQ(size, size_t(4 + 3 * counts[i]));
        EXPECT_EQ(out[0], 4);  // DNRGB
        EXPECT_EQ(out[1], 2);
        // The start LED is big-endian in bytes 2 and 3; start 489 is stored as 1, 233.
        EXPECT_EQ(out[2] * 256 + out[3], starts[i]);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4, out.begin() + long(size)),
                  std::vector<uint8_t>(rgb.begin() + starts[i] * 3, rgb.begin() + (starts[i] + counts[i]) * 3));
    }
    EXPECT_EQ(realtimeDatagramCount(491), 2);
    EXPECT_EQ(realtimeDatagramCount(978), 2);
    EXPECT_EQ(realtimeDatagramCount(4096), 9);
}

TEST(SendClock, SendsPerSecondAtSeveralFrameRates) {
    struct Case {
        double fps;
        int realtime, sync;
    };
    // The realtime clock sends every 0.025 s and the sync clock every 0.020 s, and the remainder
    // is dropped on each send. At 30 fps one frame (0.0333 s) covers both intervals. At 60 fps two
    // frames are needed for each, giving 30 a second. At 144 fps (0.00694 s a frame) realtime
    // needs 4 frames and sync 3, giving 36 and 48 a second.
    for (const Case c : {Case{30, 30, 30}, Case{60, 30, 30}, Case{144, 36, 48}}) {
        SendClock realtime{0.025}, sync{0.020};
        int realtimeSends = 0, syncSends = 0;
        const int frames = int(c.fps * 10);
        for (int frame = 0; frame < frames; ++frame) {
            realtimeSends += realtime.tick(1.0 / c.fps);
            syncSends += sync.tick(1.0 / c.fps);
        }
        EXPECT_EQ(realtimeSends, c.realtime * 10) << c.fps << " FPS";
        EXPECT_EQ(syncSends, c.sync * 10) << c.fps << " FPS";
    }
    SendClock clock{0.025};
    // A NaN or negative frame time never triggers a send.
    EXPECT_FALSE(clock.tick(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(clock.tick(-1.0));
    // 0.03 exceeds 0.025, so it sends; gathered drops to 0, not to the 0.005 left over.
    EXPECT_TRUE(clock.tick(0.03));
    EXPECT_EQ(clock.gathered, 0.0);  // reset on send: the rest is dropped
}

// Assembles four bytes in little-endian order and reinterprets them as an IEEE float with
// std::bit_cast.
float floatAt(const AudioSyncPacket& p, size_t offset) {
    // Little-endian on the wire, whatever this machine's byte order.
    const uint32_t bits = uint32_t(p[offset]) | uint32_t(p[offset + 1]) << 8 | uint32_t(p[offset + 2]) << 16 |
                          uint32_t(p[offset + 3]) << 24;
    return std::bit_cast<float>(bits);
}

TEST(AudioSync, PacketOfACraftedFrame) {
    std::vector<float> bands(96);
    for (size_t i = 0; i < bands.size(); ++i) bands[i] = float(i) / 95.0f;
    bands[40] = 1.5f;  // the strongest band
    AudioSyncInput input;
    input.level = 0.5f;
    input.smoothedLevel = 0.25f;
    input.beatSeen = true;
    input.frameCounter = 7;
    input.bands = bands;
    const AudioSyncPacket p = buildAudioSyncPacket(input);
    ASSERT_EQ(p.size(), 44u);
    EXPECT_EQ(std::memcmp(p.data(), "00002\0", 6), 0);
    EXPECT_EQ(p[6], 0);
    EXPECT_EQ(p[7], 0);
    // 127.5 as a little-endian IEEE float is the byte sequence 00 00 ff 42.
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 8, p.begin() + 12), (std::vector<uint8_t>{0x00, 0x00, 0xff, 0x42}));
    EXPECT_EQ(floatAt(p, 8), 127.5f);
    EXPECT_EQ(floatAt(p, 12), 63.75f);
    EXPECT_EQ(p[16], 1);
    EXPECT_EQ(p[17], 7);
    EXPECT_EQ(p[34], 0);
    EXPECT_EQ(p[35], 0);
    EXPECT_FLOAT_EQ(floatAt(p, 36), 1.5f * 1024.0f);
    EXPECT_NEAR(floatAt(p, 40), 422.018f, 0.01f);  // 30 × 533.333^(40/95)

    // A level of 3 is clamped, so offset 8 reads 255. With no bands the magnitude is 0, the
    // frequency falls back to 1.0, and bytes 18 to 33 stay zero.
    input.level = 3.0f;  // clamped to 1
    input.beatSeen = false;
    input.bands = {};
    const AudioSyncPacket empty = buildAudioSyncPacket(input);
    EXPECT_EQ(floatAt(empty, 8), 255.0f);
    EXPECT_EQ(empty[16], 0);
    EXPECT_EQ(floatAt(empty, 36), 0.0f);
    EXPECT_EQ(floatAt(empty, 40), 1.0f);  // no bands
    for (size_t i = 18; i < 34; ++i) EXPECT_EQ(empty[i], 0);
}

// For ramps the expected bytes show how analysis bands fold into the 16 packet bands. In the
// 16-band case each input is i / 15, so a byte of 51 is 255 × 3 / 15: analysis band 3 shows up in
// packet bands 0 and 1 alike.
TEST(AudioSync, BandBytesFor96And16AnalysisBands) {
    // Expected bytes worked out from the band edges 43 … 9259 Hz: with rising bands each packet
    // band shows its last analysis band, with falling bands its first.
    struct Case {
        int n;
        std::array<uint8_t, 16> rising, falling;
    };
    const Case cases[] = {
        {96,
         {43, 59, 81, 94, 107, 118, 134, 148, 156, 169, 177, 188, 196, 204, 223, 234},
         {242, 212, 196, 174, 161, 148, 137, 121, 107, 99, 86, 78, 67, 59, 51, 32}},
        {16,
         {51, 51, 85, 102, 102, 119, 136, 153, 153, 170, 170, 187, 204, 204, 221, 238},
         {238, 204, 204, 170, 153, 153, 136, 119, 102, 102, 85, 85, 68, 51, 51, 34}},
    };
    for (const Case& c : cases) {
        std::vector<float> rising(size_t(c.n)), falling(size_t(c.n));
        for (int i = 0; i < c.n; ++i) {
            rising[size_t(i)] = float(i) / float(c.n - 1);
            falling[size_t(i)] = float(c.n - 1 - i) / float(c.n - 1);
        }
        EXPECT_EQ(audioSyncBands(rising), c.rising) << c.n;
        EXPECT_EQ(audioSyncBands(falling), c.falling) << c.n;
    }
    // One band or none: no division by zero, everything in range.
    const std::vector<float> one{0.5f};
    // A single band of 0.5 scales to 127.5 and comes out as 128 in the last packet band; frequency
    // index 0 of 1 band is the bottom of the range, 30 Hz.
    EXPECT_EQ(audioSyncBands(one)[15], 128);
    EXPECT_EQ(bandFrequency(0, 1), 30.0f);
    const std::vector<float> broken{std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()};
    // NaN and negative infinity both come out as 0 in every byte.
    for (uint8_t byte : audioSyncBands(broken)) EXPECT_EQ(byte, 0);
}

// buildStateText leaves out "fx" for effect -1 and leaves out "pal" and "col" for a null colour
// list. Colours are scaled by 255, rounded and clamped: 0.5 gives 128, 0.2 gives 51, 2.0 gives
// 255, -1 gives 0, and 0.999 (254.7) gives 255. Palette 4 always accompanies colours, and effect 0
// is still written.
TEST(StateText, EffectColoursBothAndNeither) {
    const PaletteColors colors{Color3{1.0f, 0.0f, 0.5f}, Color3{0.2f, 0.4f, 0.6f}, Color3{2.0f, -1.0f, 0.999f}};
    EXPECT_EQ(buildStateText(204, 12, nullptr), R"({"on":true,"bri":204,"seg":{"fx":12}})");
    EXPECT_EQ(buildStateText(204, -1, &colors),
              R"({"on":true,"bri":204,"seg":{"pal":4,"col":[[255,0,128],[51,102,153],[255,0,255]]}})");
    EXPECT_EQ(buildStateText(1, 0, &colors),
              R"({"on":true,"bri":1,"seg":{"fx":0,"pal":4,"col":[[255,0,128],[51,102,153],[255,0,255]]}})");
    EXPECT_EQ(buildStateText(255, -1, nullptr), R"({"on":true,"bri":255,"seg":{}})");
}

}  // namespace
