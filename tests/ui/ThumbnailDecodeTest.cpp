// The thumbnail path's choice of decoder: JPEGs through the DCT-scaled decoder give the same
// thumbnail (within rounding) as stb_image's full decode and the shrink; PNGs and JPEGs the scaled
// decoder refuses give exactly the general decoder's thumbnail.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "render/ImageTexture.h"
#include "ui/ThumbnailDecode.h"
#include "ui/ThumbnailShrink.h"

namespace {

std::string ffmpegPicture(const fs::path& file, const std::string& size, const std::string& pixelFormat) {
    media::mustRun({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=" + size, "-frames:v", "1",
                    "-pix_fmt", pixelFormat, "-q:v", "3", file.string()});
    return media::readFile(file);
}

std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The general decoder's thumbnail, as the cache made it before the scaled decoder.
std::optional<DecodedImage> generalThumbnail(const std::string& bytes) {
    std::optional<DecodedImage> picture = decodeImage(bytesOf(bytes));
    if (!picture) return std::nullopt;
    return shrinkToThumbnail(std::move(*picture));
}

// Renames the three components of a baseline file R, G and B (in the frame and scan headers),
// which marks it as RGB: the scaled decoder leaves such files to the general one.
std::string markedRgb(std::string bytes) {
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (uint8_t(bytes[i]) != 0xFF) continue;
        const uint8_t marker = uint8_t(bytes[i + 1]);
        for (size_t c = 0; c < 3; ++c) {
            if (marker == 0xC0) bytes[i + 10 + 3 * c] = "RGB"[c];
            if (marker == 0xDA) bytes[i + 5 + 2 * c] = "RGB"[c];
        }
        if (marker == 0xDA) break;
    }
    return bytes;
}

TEST(ThumbnailDecode, JpegsMatchTheFullDecodeAndShrink) {
    TempDir dir;
    for (const char* format : {"yuvj420p", "yuvj444p"}) {
        for (const char* size : {"1200x900", "700x1300", "300x200"}) {
            SCOPED_TRACE(std::string(format) + " " + size);
            const std::string bytes = ffmpegPicture(dir.path() / "cover.jpg", size, format);
            const std::optional<DecodedImage> ours = decodeThumbnail(bytesOf(bytes));
            const std::optional<DecodedImage> general = generalThumbnail(bytes);
            ASSERT_TRUE(ours && general);
            ASSERT_EQ(ours->width, general->width);
            ASSERT_EQ(ours->height, general->height);
            double total = 0.0;
            for (size_t i = 0; i < ours->rgba.size(); ++i) total += std::abs(ours->rgba[i] - general->rgba[i]);
            EXPECT_LE(total / double(ours->rgba.size()), 3.0);
        }
    }
}

TEST(ThumbnailDecode, WhatTheScaledDecoderRefusesGoesToTheGeneralDecoder) {
    TempDir dir;
    const std::string jpeg = ffmpegPicture(dir.path() / "cover.jpg", "400x300", "yuvj420p");
    const std::pair<const char*, std::string> cases[] = {
        {"png", ffmpegPicture(dir.path() / "cover.png", "400x300", "rgb24")},
        {"jpeg marked rgb", markedRgb(jpeg)},
        {"truncated jpeg", jpeg.substr(0, jpeg.size() / 2)},
        {"garbage after a start marker", std::string("\xFF\xD8\xFF\x12garbage", 12)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::optional<DecodedImage> ours = decodeThumbnail(bytesOf(bytes));
        const std::optional<DecodedImage> general = generalThumbnail(bytes);
        ASSERT_EQ(bool(ours), bool(general));
        if (ours) {
            EXPECT_EQ(ours->rgba, general->rgba);
        }
    }
    // Both of the first two decode: the fallback is not just "nothing".
    EXPECT_TRUE(decodeThumbnail(bytesOf(cases[0].second)));
    EXPECT_TRUE(decodeThumbnail(bytesOf(cases[1].second)));
}

}  // namespace
