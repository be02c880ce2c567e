// The embedded assets: every file of the assets folder (shaders, thumbnails, pictures, the change
// log, fonts) compiled into the executable as one table sorted by name in byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct EmbeddedAsset {
    std::string_view name;          // path below assets/, e.g. "shaders/common.glsl"
    std::span<const uint8_t> data;  // raw bytes; a zero byte follows them in memory
};

// The generated table, sorted by name in byte order.
std::span<const EmbeddedAsset> embeddedAssets();

// Binary search in a table sorted by name; the whole name must match (length and every byte).
std::optional<std::span<const uint8_t>> findAssetIn(std::span<const EmbeddedAsset> table, std::string_view name);

// The asset's bytes, or nothing.
inline std::optional<std::span<const uint8_t>> findAsset(std::string_view name) {
    return findAssetIn(embeddedAssets(), name);
}

// The asset as text, or empty when it is missing.
std::string_view assetText(std::string_view name);
