// Picture bytes to a thumbnail: JPEGs through the DCT-scaled decoder, which decodes at the
// smallest scale that keeps the thumbnail side; anything it refuses, and PNGs, through the
// general decoder. Both then shrunk by box means. Pure code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "render/ImageTexture.h"
#include "ui/ThumbnailShrink.h"

// The thumbnail of a JPEG or PNG picture; nothing when neither decoder can read the bytes.
std::optional<DecodedImage> decodeThumbnail(std::span<const uint8_t> bytes, int side = kThumbnailSide);
