// Decodes pictures with stb_image and uploads them with a full mip chain.
#include "render/ImageTexture.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>

#include <stb_image.h>

#include "platform/Log.h"
#include "render/Assets.h"

std::optional<DecodedImage> decodeImage(std::span<const uint8_t> bytes) {
    // stb takes the length as int, so larger spans are refused before the cast.
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    // Only the header is read first, so an oversized or unreadable picture is refused before any
    // pixels are decoded.
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels) || w <= 0 || h <= 0 ||
        w > kMaxImageSide || h > kMaxImageSide)
        return std::nullopt;
    // The stb buffer is freed by stbi_image_free on every path out; asking for 4 channels makes it
    // RGBA whatever the source holds.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4), stbi_image_free);
    if (!pixels || w <= 0 || h <= 0) return std::nullopt;
    DecodedImage image;
    image.width = w;
    image.height = h;
    image.rgba.resize(size_t(w) * size_t(h) * 4);
    std::memcpy(image.rgba.data(), pixels.get(), image.rgba.size());
    return image;
}

ImageTexture uploadImageTexture(const DecodedImage& image) {
    ImageTexture texture;
    texture.width = image.width;
    texture.height = image.height;
    texture.texture = Texture(GL_TEXTURE_2D);
    // For 1000 × 600, bit_width(1000) is 10: levels of width 1000, 500, 250, 125, 62, 31, 15, 7, 3
    // and 1.
    const int levels = std::bit_width(unsigned(std::max(image.width, image.height)));  // floor(log2(max)) + 1
    allocateTexture(texture.texture, GL_RGBA8, image.width, image.height, levels);
    uploadTexture(texture.texture, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    // Fills levels 1 and up from level 0, so it must follow the upload.
    glGenerateMipmap(GL_TEXTURE_2D);  // still bound on the scratch unit
    // Trilinear minification over the mip chain; clamped edges keep opposite borders from bleeding
    // in.
    setTextureParameter(texture.texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    setTextureParameter(texture.texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    setTextureParameter(texture.texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    setTextureParameter(texture.texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

std::optional<ImageTexture> loadImageTexture(std::string_view name) {
    const auto data = findAsset(name);
    if (!data || data->empty()) {
        logError("Bild-Ressource fehlt: {}", name);
        return std::nullopt;
    }
    const std::optional<DecodedImage> image = decodeImage(*data);
    if (!image) {
        // A null reason is logged as an empty text.
        const char* reason = stbi_failure_reason();
        logError("Bild {} nicht dekodierbar: {}", name, reason ? reason : "");
        return std::nullopt;
    }
    return uploadImageTexture(*image);
}
