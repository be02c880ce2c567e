// Chroma upsampling and the YCbCr → RGB conversion of JPEG output rows.
#include "render/JpegColour.h"

#include <algorithm>
#include <vector>

namespace {

// Output row `y` of a plane, stretched to `width` samples, into `out`. `column` is scratch for the
// vertical blend, in quarters.
void stretchedRow(const JpegPlane& plane, int y, int width, std::vector<int>& column, uint8_t* out) {
    // For stretchY 2, output row y blends plane row y / 2 with its neighbour on the side y falls:
    // y = 5 uses rows 2 and 3, y = 4 rows 2 and 1, y = 0 clamps to row 0 twice; column holds
    // 3·near + far, four times the value.
    const int w = plane.width;
    column.resize(size_t(w));
    if (plane.stretchY == 2) {
        const int near = std::min(y / 2, plane.height - 1);
        const int far = std::clamp(y % 2 ? near + 1 : near - 1, 0, plane.height - 1);
        const uint8_t* a = plane.samples + size_t(near) * size_t(w);
        const uint8_t* b = plane.samples + size_t(far) * size_t(w);
        for (int x = 0; x < w; ++x) column[size_t(x)] = 3 * a[x] + b[x];
    } else {
        const uint8_t* a = plane.samples + size_t(std::min(y, plane.height - 1)) * size_t(w);
        if (plane.stretchX == 1) {
            // No stretch either way: the row is copied as is, at most width samples.
            std::copy(a, a + std::min(w, width), out);
            return;
        }
        for (int x = 0; x < w; ++x) column[size_t(x)] = 4 * a[x];
    }
    if (plane.stretchX == 2) {
        for (int x = 0; x < width; ++x) {
            const int i = std::min(x / 2, w - 1);
            const int j = std::clamp(x % 2 ? i + 1 : i - 1, 0, w - 1);
            // 3·column[i] + column[j] is sixteen times the blend and +8 rounds: columns 400 and
            // 480 give (1200 + 480 + 8) >> 4 = 105, that is 0.75·100 + 0.25·120.
            out[x] = uint8_t((3 * column[size_t(i)] + column[size_t(j)] + 8) >> 4);
        }
    } else {
        // Columns are in quarters: +2 rounds, >> 2 divides by 4.
        for (int x = 0; x < width; ++x) out[x] = uint8_t((column[size_t(x)] + 2) >> 2);
    }
}

uint8_t clampByte(int value) {
    return uint8_t(std::clamp(value, 0, 255));
}

}  // namespace

void jpegPlanesToRgba(std::span<const JpegPlane> planes, int width, int height, uint8_t* rgba) {
    std::vector<int> column;
    // One output row per plane back to back: Y at 0, Cb at width, Cr at 2·width.
    std::vector<uint8_t> rows(size_t(width) * planes.size());
    for (int y = 0; y < height; ++y) {
        for (size_t p = 0; p < planes.size(); ++p)
            stretchedRow(planes[p], y, width, column, rows.data() + p * size_t(width));
        uint8_t* out = rgba + size_t(y) * size_t(width) * 4;
        if (planes.size() == 1) {
            for (int x = 0; x < width; ++x, out += 4) {
                out[0] = out[1] = out[2] = rows[size_t(x)];
                out[3] = 255;
            }
            continue;
        }
        const uint8_t* luma = rows.data();
        const uint8_t* cb = luma + width;
        const uint8_t* cr = cb + width;
        for (int x = 0; x < width; ++x, out += 4) {
            // ITU-R BT.601 full range, 16-bit fixed point.
            const int l = luma[x], b = cb[x] - 128, r = cr[x] - 128;
            // The constants are 1.402, 0.344136, 0.714136 and 1.772 times 65536; e.g. Y 128 and Cr
            // 178 give red 128 + 70 = 198.
            out[0] = clampByte(l + ((91881 * r + 32768) >> 16));
            out[1] = clampByte(l + ((-22554 * b - 46802 * r + 32768) >> 16));
            out[2] = clampByte(l + ((116130 * b + 32768) >> 16));
            out[3] = 255;
        }
    }
}
