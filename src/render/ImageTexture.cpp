// Decodes an embedded picture with stb_image and uploads it with a full mip chain.
#include "render/ImageTexture.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#include <algorithm>
#include <bit>
#include <memory>

#include <stb_image.h>

#include "platform/Log.h"
#include "render/Assets.h"

std::optional<ImageTexture> loadImageTexture(std::string_view name) {
    const auto data = findAsset(name);
    if (!data || data->empty()) {
        logError("Bild-Ressource fehlt: {}", name);
        return std::nullopt;
    }
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(data->data(), int(std::min<size_t>(data->size(), INT32_MAX)), &w, &h, &channels, 4),
        stbi_image_free);
    if (!pixels || w <= 0 || h <= 0) {
        const char* reason = stbi_failure_reason();
        logError("Bild {} nicht dekodierbar: {}", name, reason ? reason : "");
        return std::nullopt;
    }
    ImageTexture image;
    image.width = w;
    image.height = h;
    image.texture = Texture(GL_TEXTURE_2D);
    const int levels = std::bit_width(unsigned(std::max(w, h)));  // floor(log2(max)) + 1
    allocateTexture(image.texture, GL_RGBA8, w, h, levels);
    uploadTexture(image.texture, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
    glGenerateMipmap(GL_TEXTURE_2D);  // still bound on the scratch unit
    setTextureParameter(image.texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    setTextureParameter(image.texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    setTextureParameter(image.texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    setTextureParameter(image.texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return image;
}
