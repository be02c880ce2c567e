// libjpeg and ffmpeg fixtures and the box-averaged reference of the thumbnail decoder's tests.
#include "JpegFixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

#include "TempDir.h"
#include "media/MediaTools.h"

namespace jpegfixtures {

// Fills three bytes per pixel, row by row. Red is a horizontal ramp except inside the squares
// where (x/24 + y/24) is a multiple of 5. Green is a vertical ramp. Blue is a wave around 128. The
// max(1, ...) guards keep a 1-pixel side from dividing by zero: with width 1, the only column gets
// 0 * 255 / 1 = 0.
std::vector<uint8_t> testPattern(int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
            const bool block = (x / 24 + y / 24) % 5 == 0;  // hard-edged squares
            p[0] = uint8_t(block ? 230 : x * 255 / std::max(1, width - 1));
            p[1] = uint8_t(y * 255 / std::max(1, height - 1));
            // 128 ± 100 keeps blue within 28..228, so the uint8_t conversion never wraps.
            p[2] = uint8_t(128 + 100 * std::sin(x / 9.0) * std::cos(y / 13.0));
        }
    }
    return rgb;
}

// Builds a libjpeg compressor that writes into a memory buffer and reshapes the RGB input into the
// component layout the colour needs. It applies the defaults, then overrides colour space,
// quality, sampling, restarts, coding and scan script, writes one scanline per call, and returns
// the bytes as a string. Errors go to libjpeg's standard error manager, which ends the process
// rather than throwing.
std::string encode(const std::vector<uint8_t>& rgb, int width, int height, const Encoding& encoding) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates out and sets size by the time jpeg_finish_compress returns, so both are
    // read only after that.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    // Grey input is the green channel; CMYK input the inverted RGB with black 0.
    std::vector<uint8_t> input;
    if (encoding.colour == Colour::grey) {
        info.input_components = 1;
        info.in_color_space = JCS_GRAYSCALE;
        for (size_t i = 1; i < rgb.size(); i += 3) input.push_back(rgb[i]);
    } else if (encoding.colour == Colour::cmyk) {
        info.input_components = 4;
        info.in_color_space = JCS_CMYK;
        for (size_t i = 0; i < rgb.size(); i += 3)
            input.insert(input.end(), {uint8_t(255 - rgb[i]), uint8_t(255 - rgb[i + 1]), uint8_t(255 - rgb[i + 2]), 0});
    } else {
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        input = rgb;
    }
    // jpeg_set_defaults derives the stored colour space and component count from in_color_space,
    // so it must come after the branch above. Every override below must come after it, or it would
    // be reset.
    jpeg_set_defaults(&info);
    // Without this call, RGB input would be stored as YCbCr; JCS_RGB keeps the three channels
    // untransformed.
    if (encoding.colour == Colour::rgb) jpeg_set_colorspace(&info, JCS_RGB);
    jpeg_set_quality(&info, encoding.quality, TRUE);
    // Sampling factors are set for YCbCr only. For example, the default {2,2},{1,1},{1,1} stores
    // luma at twice the chroma resolution each way (4:2:0).
    if (encoding.colour == Colour::ycbcr)
        for (int c = 0; c < 3; ++c) {
            info.comp_info[c].h_samp_factor = encoding.factors[size_t(c)].first;
            info.comp_info[c].v_samp_factor = encoding.factors[size_t(c)].second;
        }
    info.restart_interval = unsigned(encoding.restartInterval);
    info.arith_code = encoding.arithmetic ? TRUE : FALSE;
    if (encoding.progressive) jpeg_simple_progression(&info);
    // libjpeg keeps the scan_info pointer, so this array must live until compression finishes,
    // which it does because everything runs in this scope.
    jpeg_scan_info scans[3] = {};
    if (encoding.scanPerComponent) {
        for (int c = 0; c < info.num_components; ++c) {
            scans[c].comps_in_scan = 1;
            scans[c].component_index[0] = c;
            // Ss, Ah and Al stay zero from the initialiser, so each scan covers coefficients
            // 0..63, a full sequential band for one component.
            scans[c].Se = 63;
        }
        info.scan_info = scans;
        info.num_scans = info.num_components;
    }
    // TRUE writes all tables into the file, so each fixture decodes on its own.
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(width) * size_t(info.input_components);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = input.data() + size_t(info.next_scanline) * stride;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer is copied before std::free, because it was allocated by libjpeg with malloc.
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

// Renders one frame of ffmpeg's lavfi testsrc2 source at quality 3 into a temporary file and reads
// it back. The pixel format, e.g. yuvj420p, picks the chroma layout.
std::string ffmpegJpeg(int width, int height, const std::string& pixelFormat) {
    TempDir dir;
    const fs::path file = dir.path() / "picture.jpg";
    media::mustRun({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=s=" + std::to_string(width) + "x" + std::to_string(height), "-frames:v", "1", "-pix_fmt",
                    pixelFormat, "-q:v", "3", file.string()});
    return media::readFile(file);
}

// Requires the reduced size to be the ceiling of the source size over the denominator, else it
// throws. Each output pixel is compared with the rounded mean of its source box. Example: 161 wide
// at denominator 4 gives (161 + 3) / 4 = 41 columns; the last box covers only column 160, so it
// counts toward max but not toward mean.
Difference compareWithReference(const JpegPicture& ours, const DecodedImage& full, int denominator) {
    if (ours.width != (full.width + denominator - 1) / denominator ||
        ours.height != (full.height + denominator - 1) / denominator)
        throw std::runtime_error("sizes differ");
    Difference difference;
    double total = 0.0;
    int counted = 0;
    for (int y = 0; y < ours.height; ++y) {
        for (int x = 0; x < ours.width; ++x) {
            const int x1 = std::min(full.width, (x + 1) * denominator);
            const int y1 = std::min(full.height, (y + 1) * denominator);
            // A box cut by the picture's edge is compared with the whole block our sample covers,
            // encoder padding included: it counts for the maximum only.
            const bool whole = x1 - x * denominator == denominator && y1 - y * denominator == denominator;
            counted += whole ? 3 : 0;
            for (int c = 0; c < 3; ++c) {
                int sum = 0, count = 0;
                for (int sy = y * denominator; sy < y1; ++sy)
                    for (int sx = x * denominator; sx < x1; ++sx, ++count)
                        sum += full.rgba[(size_t(sy) * size_t(full.width) + size_t(sx)) * 4 + size_t(c)];
                // Adding count / 2 rounds to nearest: a sum of 10 over 4 samples gives (10 + 2) /
                // 4 = 3.
                const int reference = (sum + count / 2) / count;
                const int value = ours.rgba[(size_t(y) * size_t(ours.width) + size_t(x)) * 4 + size_t(c)];
                const int delta = std::abs(value - reference);
                if (whole) total += delta;
                difference.max = std::max(difference.max, delta);
            }
        }
    }
    // counted is zero only when no box is whole, e.g. a 1×1 source at denominator 2, and the mean
    // is then 0.
    difference.mean = counted ? total / counted : 0.0;
    return difference;
}

// Matches any FF-then-code byte pair anywhere in the bytes, not only at segment starts; an empty
// or one-byte string gives false.
bool hasMarker(const std::string& bytes, uint8_t code) {
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (uint8_t(bytes[i]) == 0xFF && uint8_t(bytes[i + 1]) == code) return true;
    return false;
}

}  // namespace jpegfixtures
