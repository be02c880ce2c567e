// Embedded JPEG/PNG pictures as mipmapped textures (thumbnails, the logo, the coffee picture).
#pragma once

#include <optional>
#include <string_view>

#include "render/GlObjects.h"

struct ImageTexture {
    Texture texture;
    int width = 0;
    int height = 0;
};

// Logs "Bild-Ressource fehlt: {}" or "Bild {} nicht dekodierbar: {}" and returns nothing on failure.
std::optional<ImageTexture> loadImageTexture(std::string_view name);
