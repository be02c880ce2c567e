// The marker walk of the thumbnail JPEG decoder: segments in order, scans decoded as they come,
// then the planes turned into RGBA.
#include "render/JpegThumbnailDecoder.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "render/JpegColour.h"
#include "render/JpegScan.h"

namespace {

// Progressive files keep every coefficient until the end; beyond this many the general decoder
// takes over (8192 × 8192 grey needs 64 Mi).
constexpr size_t kMaxCoefficients = size_t(96) << 20;

bool isRgbFrame(const JpegFrame& frame) {
    const JpegComponent* c = frame.components.data();
    // Component ids 'R', 'G' and 'B' are taken as an RGB file, which is refused as unsupported.
    return frame.componentCount == 3 && c[0].id == 'R' && c[1].id == 'G' && c[2].id == 'B';
}

// Sets up the planes (and coefficient stores) for the frame at 1/denominator.
JpegOutcome prepareImage(JpegImageState& image, int denominator, size_t bytesLeft) {
    const JpegFrame& frame = image.frame;
    // Denominators 1, 2, 4 and 8 give 8, 4, 2 and 1 samples per block side.
    const int size = 8 / denominator;  // samples per block side of a full-resolution component
    size_t coded = 0, coefficients = 0;
    for (int c = 0; c < frame.componentCount; ++c) {
        const JpegComponent& component = frame.components[size_t(c)];
        // Subsampled components keep proportionally more samples, capped at 8. At denominator 4
        // with hMax 2, a chroma component with h = 1 keeps 4 samples across and luma keeps 2. At
        // denominator 1 chroma would need 16, so it keeps 8.
        image.blockWidth[size_t(c)] = std::min(8, size * frame.hMax / component.h);
        image.blockHeight[size_t(c)] = std::min(8, size * frame.vMax / component.v);
        const bool dcOnly = image.blockWidth[size_t(c)] == 1 && image.blockHeight[size_t(c)] == 1;
        image.coefficientsPerBlock[size_t(c)] = dcOnly ? 1 : 64;
        coded += size_t(component.codedWide) * size_t(component.codedHigh);
        coefficients +=
            size_t(component.blocksWide) * size_t(component.blocksHigh) * size_t(image.coefficientsPerBlock[size_t(c)]);
    }
    // Every coded block takes at least one bit: a header that promises more blocks than the bytes
    // left can hold is refused before anything is allocated.
    if (coded > bytesLeft * 8) return JpegOutcome::malformed;
    // Only progressive files keep coefficients, so only they meet this limit.
    if (frame.progressive && coefficients > kMaxCoefficients) return JpegOutcome::unsupported;
    for (int c = 0; c < frame.componentCount; ++c) {
        const JpegComponent& component = frame.components[size_t(c)];
        const size_t count = size_t(component.blocksWide) * size_t(component.blocksHigh);
        // Planes are zero-filled and sized to whole MCUs, padding included.
        image.planes[size_t(c)].assign(
            count * size_t(image.blockWidth[size_t(c)]) * size_t(image.blockHeight[size_t(c)]), 0);
        if (frame.progressive)
            image.coefficients[size_t(c)].assign(count * size_t(image.coefficientsPerBlock[size_t(c)]), 0);
    }
    return JpegOutcome::decoded;
}

JpegPicture toPicture(const JpegImageState& image, int denominator) {
    const JpegFrame& frame = image.frame;
    JpegPicture picture;
    picture.sourceWidth = frame.width;
    picture.sourceHeight = frame.height;
    // Output sides round up: width 1001 at denominator 4 gives 251.
    picture.width = (frame.width + denominator - 1) / denominator;
    picture.height = (frame.height + denominator - 1) / denominator;
    picture.rgba.resize(size_t(picture.width) * size_t(picture.height) * 4);
    const int size = 8 / denominator;
    JpegPlane planes[3];
    for (int c = 0; c < frame.componentCount; ++c) {
        const JpegComponent& component = frame.components[size_t(c)];
        JpegPlane& plane = planes[c];
        plane.samples = image.planes[size_t(c)].data();
        plane.width = component.blocksWide * image.blockWidth[size_t(c)];
        plane.height = component.blocksHigh * image.blockHeight[size_t(c)];
        // How many output samples each plane sample spans. Chroma with h = 1 and hMax 2 spans 16 /
        // 8 = 2 at denominator 1, and 4 / 4 = 1 at denominator 4.
        plane.stretchX = size * frame.hMax / component.h / image.blockWidth[size_t(c)];
        plane.stretchY = size * frame.vMax / component.v / image.blockHeight[size_t(c)];
    }
    jpegPlanesToRgba(std::span(planes, size_t(frame.componentCount)), picture.width, picture.height,
                     picture.rgba.data());
    return picture;
}

JpegDecodeResult decode(std::span<const uint8_t> bytes, const std::function<int(int, int)>& chooseDenominator) {
    JpegDecodeResult result;
    auto fail = [&](JpegOutcome outcome) {
        result.outcome = outcome;
        return result;
    };
    // The file must open with SOI.
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return fail(JpegOutcome::malformed);
    JpegImageState image;
    JpegTables tables;
    bool haveFrame = false, anyScan = false, adobeRgb = false;
    int denominator = 1;
    size_t position = 2;
    for (;;) {
        if (position >= bytes.size()) {
            if (!anyScan) return fail(JpegOutcome::malformed);
            break;  // a file cut right before its end marker still holds every scan
        }
        // Each segment must begin at a 0xFF. Runs of 0xFF fill bytes before the marker code are
        // skipped.
        if (bytes[position] != 0xFF) return fail(JpegOutcome::malformed);
        while (position < bytes.size() && bytes[position] == 0xFF) ++position;  // fill bytes
        if (position >= bytes.size()) return fail(JpegOutcome::malformed);
        const uint8_t marker = bytes[position++];
        if (marker == 0xD9) break;                                           // EOI
        // TEM and RST0..RST7 carry no length. A second SOI or an FF 00 between segments breaks the
        // format.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no segment follows
        if (marker == 0xD8 || marker == 0x00) return fail(JpegOutcome::malformed);
        if (bytes.size() - position < 2) return fail(JpegOutcome::malformed);
        // The length counts its own two bytes, so the payload is length - 2 bytes long.
        const size_t length = (size_t(bytes[position]) << 8) | bytes[position + 1];
        if (length < 2 || bytes.size() - position < length) return fail(JpegOutcome::malformed);
        const std::span<const uint8_t> payload = bytes.subspan(position + 2, length - 2);
        position += length;
        JpegOutcome outcome = JpegOutcome::decoded;
        switch (marker) {
            case 0xC0:
            case 0xC1:
            case 0xC2: {
                // A second frame header is malformed.
                if (haveFrame) return fail(JpegOutcome::malformed);
                outcome = parseFrame(payload, marker == 0xC2, image.frame);
                if (outcome != JpegOutcome::decoded) break;
                haveFrame = true;
                if (isRgbFrame(image.frame)) return fail(JpegOutcome::unsupported);
                // The scale is fixed as soon as the size is known, and the planes are allocated
                // from it at once. The bytes after the frame segment bound the block count.
                denominator = chooseDenominator(image.frame.width, image.frame.height);
                outcome = prepareImage(image, denominator, bytes.size() - position);
                break;
            }
            case 0xC4:
                outcome = parseHuffmanTables(payload, tables);
                break;
            case 0xDB:
                outcome = parseQuantTables(payload, tables);
                break;
            case 0xDD:
                outcome = parseRestartInterval(payload, image.restartInterval);
                break;
            case 0xDA: {
                if (!haveFrame) return fail(JpegOutcome::malformed);
                JpegScanHeader scan;
                outcome = parseScanHeader(payload, image.frame, tables, scan);
                // decodeScan moves position past the entropy-coded data to the marker that
                // follows.
                if (outcome == JpegOutcome::decoded) outcome = decodeScan(image, tables, scan, bytes, position);
                anyScan = true;
                break;
            }
            case 0xEE:  // Adobe: a colour transform of 0 means the three components are RGB
                // The marker is only recorded here. It refuses the file after the walk, and only
                // when there are three components.
                if (payload.size() >= 12 && std::memcmp(payload.data(), "Adobe", 5) == 0 && payload[11] == 0)
                    adobeRgb = true;
                break;
            case 0xDC:  // DNL
                outcome = JpegOutcome::unsupported;
                break;
            default:
                // Lossless, hierarchical and arithmetic-coded frames and arithmetic tables.
                if ((marker >= 0xC3 && marker <= 0xCF)) outcome = JpegOutcome::unsupported;
                break;  // APPn, COM and the rest carry nothing the picture needs
        }
        if (outcome != JpegOutcome::decoded) return fail(outcome);
    }
    // After the walk: a frame is required, and every component must have been marked scanned.
    if (!haveFrame) return fail(JpegOutcome::malformed);
    if (adobeRgb && image.frame.componentCount == 3) return fail(JpegOutcome::unsupported);
    for (int c = 0; c < image.frame.componentCount; ++c)
        if (!image.scanned[size_t(c)]) return fail(JpegOutcome::malformed);
    // Progressive planes are only filled here, once all refinements are in.
    if (image.frame.progressive) transformCoefficients(image);
    result.outcome = JpegOutcome::decoded;
    result.picture = toPicture(image, denominator);
    return result;
}

}  // namespace

int jpegScaleDenominator(int width, int height, int side) {
    const int longest = std::max(width, height);
    int denominator = 1;
    while (denominator < 8 && (longest + denominator * 2 - 1) / (denominator * 2) >= side) denominator *= 2;
    return denominator;
}

JpegDecodeResult decodeJpegScaled(std::span<const uint8_t> bytes, int denominator) {
    // Any other denominator returns a default-constructed result without reading the bytes.
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) return {};
    return decode(bytes, [denominator](int, int) { return denominator; });
}

JpegDecodeResult decodeJpegForSide(std::span<const uint8_t> bytes, int side) {
    // The denominator is picked from the frame's own width and height once its header has been
    // read.
    return decode(bytes, [side](int width, int height) { return jpegScaleDenominator(width, height, side); });
}
