// Choosing the decoder of a thumbnail and shrinking its result.
#include "ui/ThumbnailDecode.h"

#include <utility>

#include "render/JpegThumbnailDecoder.h"

static_assert(kJpegMaxSide == kMaxImageSide, "both decoders refuse the same sizes");

std::optional<DecodedImage> decodeThumbnail(std::span<const uint8_t> bytes, int side) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        JpegDecodeResult jpeg = decodeJpegForSide(bytes, side);
        if (jpeg.outcome == JpegOutcome::decoded) {
            DecodedImage picture;
            picture.width = jpeg.picture.width;
            picture.height = jpeg.picture.height;
            picture.rgba = std::move(jpeg.picture.rgba);
            // The size follows the declared picture, not the reduced one, whose sides were rounded up.
            return shrinkToSize(std::move(picture),
                                thumbnailSize(jpeg.picture.sourceWidth, jpeg.picture.sourceHeight, side));
        }
    }
    std::optional<DecodedImage> picture = decodeImage(bytes);
    if (!picture) return std::nullopt;
    return shrinkToThumbnail(std::move(*picture), side);
}
