// JPEG/PNG pictures as mipmapped textures: embedded ones (thumbnails, the logo, the coffee picture)
// and pictures from bytes (the cover of a music file).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "render/GlObjects.h"

struct ImageTexture {
    Texture texture;
    int width = 0;
    int height = 0;
};

// A decoded picture: RGBA8, rows top to bottom.
struct DecodedImage {
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
};

// Largest side of a picture decoded from outside bytes; larger ones are refused unread.
inline constexpr int kMaxImageSide = 8192;

// Decodes JPEG or PNG bytes; nothing for other or broken data or a side above kMaxImageSide.
std::optional<DecodedImage> decodeImage(std::span<const uint8_t> bytes);
// Uploads a decoded picture with a full mip chain (GL thread).
ImageTexture uploadImageTexture(const DecodedImage& image);

// Logs "Bild-Ressource fehlt: {}" or "Bild {} nicht dekodierbar: {}" and returns nothing on failure.
std::optional<ImageTexture> loadImageTexture(std::string_view name);
