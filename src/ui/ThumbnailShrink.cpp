// The box-mean shrink of thumbnails.
#include "ui/ThumbnailShrink.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// The products use 64 bits so width × side cannot overflow int. 1000×500 at side 160 gives 160×80.
// 3000×10 gives 160 × max(1, 0), which is 160×1.
ThumbnailSize thumbnailSize(int width, int height, int side) {
    if (width <= side && height <= side) return {width, height};
    const int64_t longest = std::max(width, height);
    return {int(std::max<int64_t>(1, int64_t(width) * side / longest)),
            int(std::max<int64_t>(1, int64_t(height) * side / longest))};
}

namespace {

// Source rows (or columns) [first, end) that thumbnail row `i` of `count` covers.
struct Span {
    int first = 0, end = 0;
};
// The spans of consecutive i are contiguous and together cover source. For source 5 and count 2,
// i=0 covers [0, 2) and i=1 covers [2, 5). The max keeps each span at least one row wide.
Span span(int i, int source, int count) {
    const int first = int(int64_t(i) * source / count);
    return {first, std::max(first + 1, int(int64_t(i + 1) * source / count))};
}

}  // namespace

DecodedImage shrinkToThumbnail(DecodedImage picture, int side) {
    const ThumbnailSize size = thumbnailSize(picture.width, picture.height, side);
    return shrinkToSize(std::move(picture), size);
}

DecodedImage shrinkToSize(DecodedImage picture, ThumbnailSize size) {
    // The picture comes back as it is only when neither side would shrink. Otherwise the min calls
    // below keep a larger target side from enlarging, so 100×400 with a target of 160×160 becomes
    // 100×160.
    if (size.width >= picture.width && size.height >= picture.height) return picture;
    size.width = std::min(size.width, picture.width);
    size.height = std::min(size.height, picture.height);
    DecodedImage out;
    out.width = size.width;
    out.height = size.height;
    out.rgba.resize(size_t(size.width) * size_t(size.height) * 4);
    std::vector<Span> columns(size_t(size.width));
    for (int x = 0; x < size.width; ++x) columns[size_t(x)] = span(x, picture.width, size.width);
    // Bytes per source row, at four channels per pixel.
    const size_t stride = size_t(picture.width) * 4;
    for (int y = 0; y < size.height; ++y) {
        const Span rows = span(y, picture.height, size.height);
        for (int x = 0; x < size.width; ++x) {
            const Span cols = columns[size_t(x)];
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int sy = rows.first; sy < rows.end; ++sy) {
                const uint8_t* p = picture.rgba.data() + size_t(sy) * stride + size_t(cols.first) * 4;
                for (int sx = cols.first; sx < cols.end; ++sx, p += 4)
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
            }
            // Every span has at least one row and one column, so count is at least 1. The division
            // rounds each channel mean down.
            const uint64_t count = uint64_t(rows.end - rows.first) * uint64_t(cols.end - cols.first);
            uint8_t* o = out.rgba.data() + (size_t(y) * size_t(size.width) + size_t(x)) * 4;
            for (int c = 0; c < 4; ++c) o[c] = uint8_t(sum[c] / count);
        }
    }
    return out;
}
