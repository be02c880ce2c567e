// Thumbnails of covers: pictures larger than 160 pixels on a side shrunk by box means, each
// source pixel counted in exactly one thumbnail pixel. Pure code.
#pragma once

#include "render/ImageTexture.h"

inline constexpr int kThumbnailSide = 160;

struct ThumbnailSize {
    int width = 0, height = 0;
};

// The thumbnail's size: the picture's own up to `side`, else side × side / max(w, h) in integers
// for the long side and the short one (at least 1).
ThumbnailSize thumbnailSize(int width, int height, int side = kThumbnailSide);

// The picture shrunk to thumbnailSize (channel means over each source block, rounded down), or
// itself when it is small enough.
DecodedImage shrinkToThumbnail(DecodedImage picture, int side = kThumbnailSide);

// The picture shrunk to `size` the same way (itself when it has that size already); used when a
// picture was decoded at a reduced scale and its thumbnail size comes from its full size.
DecodedImage shrinkToSize(DecodedImage picture, ThumbnailSize size);
