// The DCT-scaled JPEG decoder against the general decoder's full picture box-averaged to the same
// size, at every scale, over sampling layouts, progressive files, restart intervals and odd
// sizes; the files it must refuse; and broken input.
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "JpegFixtures.h"
#include "render/ImageTexture.h"
#include "render/JpegThumbnailDecoder.h"

using namespace jpegfixtures;

namespace {

// Ties each named encoder to the frame marker its file must carry and to whether it must contain
// restarts. A fixture whose encoder produced a different kind of file then fails, instead of
// passing for the wrong reason.
struct Fixture {
    const char* name;
    std::function<std::string()> make;
    uint8_t frameMarker;  // SOF0 or SOF2: the file is of the kind the case means
    bool restarts = false;
};

// Each call builds a fresh test pattern of the requested size before encoding it.
std::string libjpeg(int width, int height, Encoding encoding) {
    return encode(testPattern(width, height), width, height, encoding);
}

// These helpers take and return Encoding by value, so they nest, e.g.
// restarting(progressive(factors(...)), 2).
Encoding factors(std::pair<int, int> y, std::pair<int, int> cb, std::pair<int, int> cr) {
    Encoding encoding;
    encoding.factors = {y, cb, cr};
    return encoding;
}

Encoding progressive(Encoding encoding) {
    encoding.progressive = true;
    return encoding;
}

Encoding grey() {
    Encoding encoding;
    encoding.colour = Colour::grey;
    return encoding;
}

Encoding scanPerComponent(Encoding encoding) {
    encoding.scanPerComponent = true;
    return encoding;
}

Encoding restarting(Encoding encoding, int interval) {
    encoding.restartInterval = interval;
    return encoding;
}

// Files are built inside make, so an ffmpeg case runs the tool only when the test reaches it.
// Sizes such as 161×97 and 17×9 leave partial MCUs and partial reduced boxes at the right and
// bottom edges.
const Fixture kFixtures[] = {
    {"ffmpeg 4:2:0", [] { return ffmpegJpeg(320, 240, "yuvj420p"); }, 0xC0},
    {"ffmpeg 4:2:2", [] { return ffmpegJpeg(320, 240, "yuvj422p"); }, 0xC0},
    {"ffmpeg 4:4:4", [] { return ffmpegJpeg(320, 240, "yuvj444p"); }, 0xC0},
    {"4:2:0 161x97",
     [] {
         return libjpeg(161, 97, factors({2, 2}, {1, 1}, {1, 1}));
     },
     0xC0},
    {"4:4:0 161x97",
     [] {
         // Luma has horizontal factor 1 and vertical factor 2, so chroma is halved vertically only
         // (4:4:0).
         return libjpeg(161, 97, factors({1, 2}, {1, 1}, {1, 1}));
     },
     0xC0},
    {"mixed factors 97x161",
     [] {
         // Luma is doubled vertically and Cb horizontally, so no single component holds the
         // largest factor in both directions.
         return libjpeg(97, 161, factors({1, 2}, {2, 1}, {1, 1}));
     },
     0xC0},
    {"grey 161x97", [] { return libjpeg(161, 97, grey()); }, 0xC0},
    {"1x1",
     [] {
         // A 1×1 picture still fills a whole 16×16 MCU under 4:2:0, almost all of it padding.
         return libjpeg(1, 1, factors({2, 2}, {1, 1}, {1, 1}));
     },
     0xC0},
    {"17x9",
     [] {
         return libjpeg(17, 9, factors({2, 1}, {1, 1}, {1, 1}));
     },
     0xC0},
    {"scan per component 4:2:0, restarts",
     [] {
         return libjpeg(161, 97, restarting(scanPerComponent(factors({2, 2}, {1, 1}, {1, 1})), 5));
     },
     0xC0, true},
    {"restarts 4:2:0",
     [] {
         return libjpeg(161, 97, restarting(factors({2, 2}, {1, 1}, {1, 1}), 3));
     },
     0xC0, true},
    {"progressive 4:2:0",
     [] {
         return libjpeg(161, 97, progressive(factors({2, 2}, {1, 1}, {1, 1})));
     },
     0xC2},
    {"progressive 4:4:4",
     [] {
         return libjpeg(200, 120, progressive(factors({1, 1}, {1, 1}, {1, 1})));
     },
     0xC2},
    {"progressive grey", [] { return libjpeg(161, 97, progressive(grey())); }, 0xC2},
    {"progressive 17x9",
     [] {
         return libjpeg(17, 9, progressive(factors({2, 2}, {1, 1}, {1, 1})));
     },
     0xC2},
    {"progressive restarts 4:2:2",
     [] {
         return libjpeg(161, 97, restarting(progressive(factors({2, 1}, {1, 1}, {1, 1})), 2));
     },
     0xC2, true},
};

// For each fixture, checks the file is of the intended kind and decodes it fully with the general
// decoder. It then decodes at 1/1, 1/2, 1/4 and 1/8 and holds each result to the box-averaged
// reference. The printed line records the measured mean and max for each case and scale.
TEST(JpegThumbnailDecoder, MatchesTheFullDecodeBoxAveragedAtEveryScale) {
    for (const Fixture& fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        const std::string bytes = fixture.make();
        ASSERT_TRUE(hasMarker(bytes, fixture.frameMarker));
        if (fixture.restarts) {
            ASSERT_TRUE(hasMarker(bytes, 0xD1));
        }
        // The general decoder gives the reference pixels, and its dimensions must match the source
        // size our decoder reports at every scale.
        const std::optional<DecodedImage> full = decodeImage(bytesOf(bytes));
        ASSERT_TRUE(full);
        for (int denominator : {1, 2, 4, 8}) {
            SCOPED_TRACE(denominator);
            const JpegDecodeResult ours = decodeJpegScaled(bytesOf(bytes), denominator);
            ASSERT_EQ(ours.outcome, JpegOutcome::decoded);
            EXPECT_EQ(ours.picture.sourceWidth, full->width);
            EXPECT_EQ(ours.picture.sourceHeight, full->height);
            const Difference difference = compareWithReference(ours.picture, *full, denominator);
            EXPECT_LE(difference.mean, 3.0);
            // Hard chroma edges differ most: the reference blurs them by its upsampling first.
            EXPECT_LE(difference.max, 100);
            std::printf("%-28s 1/%d  mean %.2f  max %d\n", fixture.name, denominator, difference.mean, difference.max);
        }
    }
}

TEST(JpegThumbnailDecoder, ScaleKeepsTheThumbnailSide) {
    struct Case {
        int width, height, side, denominator;
    };
    // The expected values pick the largest of 1, 2, 4 and 8 that keeps the longer side, divided
    // with rounding up, at least side. 319×100 at 1/2 gives 160, so 2 is chosen; 318 would give
    // 159, so 1. 1272 at 1/8 gives 159, so 4.
    const Case cases[] = {
        {1200, 1200, 160, 4}, {3000, 3000, 160, 8}, {1280, 720, 160, 8}, {1272, 720, 160, 4}, {720, 1272, 160, 4},
        {318, 100, 160, 1},   {319, 100, 160, 2},   {160, 160, 160, 1},  {1, 1, 160, 1},      {8192, 8192, 160, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jpegScaleDenominator(c.width, c.height, c.side), c.denominator) << c.width << "x" << c.height;
}

TEST(JpegThumbnailDecoder, DecodesForASideAtTheChosenScale) {
    const std::string bytes = libjpeg(700, 350, factors({2, 2}, {1, 1}, {1, 1}));
    const JpegDecodeResult result = decodeJpegForSide(bytesOf(bytes), 160);
    ASSERT_EQ(result.outcome, JpegOutcome::decoded);
    // Both sides are rounded up at 1/4: 700 / 4 = 175, and 350 / 4 = 87.5 becomes 88.
    EXPECT_EQ(result.picture.width, 175);  // 1/4: 700 / 8 would give 88 < 160
    EXPECT_EQ(result.picture.height, 88);
    EXPECT_EQ(result.picture.rgba.size(), size_t(175 * 88 * 4));
}

// Patches the first byte after the frame marker's length (the sample precision) or the marker.
std::string patchFrame(std::string bytes, size_t offsetFromMarker, uint8_t value) {
    // Writes value at offsetFromMarker bytes past the FF of the first FF C0 pair. Offsets 2 and 3
    // hold the segment length, 4 the precision, 5..8 the height and width, and 11 the first
    // component's sampling byte. It throws when no FF C0 pair occurs.
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (uint8_t(bytes[i]) == 0xFF && uint8_t(bytes[i + 1]) == 0xC0) {
            bytes[i + offsetFromMarker] = char(value);
            return bytes;
        }
    throw std::runtime_error("no SOF0");
}

TEST(JpegThumbnailDecoder, RefusesWhatItDoesNotHandleAsUnsupported) {
    const std::vector<uint8_t> pattern = testPattern(64, 48);
    Encoding cmyk, rgb, arithmetic;
    cmyk.colour = Colour::cmyk;
    rgb.colour = Colour::rgb;
    arithmetic.arithmetic = true;
    const std::string baseline = encode(pattern, 64, 48, Encoding{});
    // Each case breaks one property of an otherwise decodable picture. The patches set the
    // precision to 12, rewrite the marker to the lossless frame type, or set the first component's
    // factors to 0x31, i.e. horizontal 3 and vertical 1.
    const std::pair<const char*, std::string> cases[] = {
        {"cmyk", encode(pattern, 64, 48, cmyk)},
        {"rgb", encode(pattern, 64, 48, rgb)},
        {"arithmetic", encode(pattern, 64, 48, arithmetic)},
        {"12-bit", patchFrame(baseline, 4, 12)},
        {"lossless", patchFrame(baseline, 1, 0xC3)},
        {"sampling factor 3", patchFrame(baseline, 11, 0x31)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decodeJpegScaled(bytesOf(bytes), 4).outcome, JpegOutcome::unsupported);
    }
}

TEST(JpegThumbnailDecoder, RefusesTruncatedAndBrokenFilesAsMalformed) {
    const std::string baseline = libjpeg(161, 97, restarting(Encoding{}, 4));
    const std::string progressiveFile = libjpeg(161, 97, progressive(Encoding{}));
    std::string tinyHuge = libjpeg(16, 16, Encoding{});  // declared as 8192 × 8192
    // Writes 0x20, 0x00 into both the height and the width, giving 0x2000 = 8192 each, while the
    // scan holds only 16×16 pixels of data.
    for (auto [offset, value] : {std::pair{5, 0x20}, {6, 0}, {7, 0x20}, {8, 0}})
        tinyHuge = patchFrame(tinyHuge, size_t(offset), uint8_t(value));
    // Cutting at two thirds of the baseline or one fifth of the progressive file ends inside
    // entropy-coded data. substr(2) drops the two start-marker bytes.
    const std::pair<const char*, std::string> cases[] = {
        {"baseline cut in its scan", baseline.substr(0, baseline.size() * 2 / 3)},
        {"progressive cut in its first scan", progressiveFile.substr(0, progressiveFile.size() / 5)},
        {"no start marker", baseline.substr(2)},
        {"headers only", baseline.substr(0, 300)},
        {"8192x8192 frame in a few hundred bytes", tinyHuge},
        {"empty", std::string()},
        {"start marker only", std::string("\xFF\xD8", 2)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decodeJpegScaled(bytesOf(bytes), 2).outcome, JpegOutcome::malformed);
    }
}

// Runs 300 rounds over a restarting baseline and a progressive 4:2:2 file in turn, with the
// denominator cycling through 1, 2, 4 and 8. Every tenth round replaces everything after the start
// marker with noise; the others overwrite one to four random bytes. Any decoded result must have
// exactly width × height × 4 bytes. The fixed seed 7 repeats the same damage on every run.
TEST(JpegThumbnailDecoder, SurvivesGarbageAndDamagedFiles) {
    std::mt19937 random(7);
    const std::string files[] = {libjpeg(161, 97, restarting(Encoding{}, 2)),
                                 libjpeg(161, 97, progressive(factors({2, 1}, {1, 1}, {1, 1})))};
    int decoded = 0, refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bytes = files[size_t(round % 2)];
        // Damage a few bytes past the start marker, or replace the whole file with noise.
        if (round % 10 == 9) {
            for (size_t i = 2; i < bytes.size(); ++i) bytes[i] = char(random());
        } else {
            // Adding 2 to random() % (size - 2) leaves the start marker intact, so the damage
            // reaches the parsing that follows it.
            for (int n = 0; n < 1 + round % 4; ++n) bytes[2 + random() % (bytes.size() - 2)] = char(random());
        }
        const JpegDecodeResult result = decodeJpegScaled(bytesOf(bytes), 1 << (round % 4));
        if (result.outcome == JpegOutcome::decoded) {
            ++decoded;
            EXPECT_EQ(result.picture.rgba.size(), size_t(result.picture.width) * size_t(result.picture.height) * 4);
        } else {
            ++refused;
        }
    }
    // Both answers occur: damage inside coefficient data often still decodes.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
