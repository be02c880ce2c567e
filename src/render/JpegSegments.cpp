// Reading the header segments of a JPEG file.
#include "render/JpegSegments.h"

#include <algorithm>

namespace {

// Big-endian 16-bit read. The caller checks that both bytes exist.
int be16(std::span<const uint8_t> bytes, size_t at) {
    return (int(bytes[at]) << 8) | int(bytes[at + 1]);
}

}  // namespace

JpegOutcome parseFrame(std::span<const uint8_t> payload, bool progressive, JpegFrame& frame) {
    // Layout: precision, 16-bit height, 16-bit width, component count, then 3 bytes per component
    // (id, factors, table).
    if (payload.size() < 6) return JpegOutcome::malformed;
    if (payload[0] != 8) return JpegOutcome::unsupported;  // 12-bit samples
    frame = JpegFrame{};
    frame.progressive = progressive;
    frame.height = be16(payload, 1);
    frame.width = be16(payload, 3);
    frame.componentCount = payload[5];
    // A height of 0 is announced later by a DNL segment, which is not supported.
    if (frame.width == 0 || frame.height == 0) return JpegOutcome::unsupported;
    if (frame.width > kJpegMaxSide || frame.height > kJpegMaxSide) return JpegOutcome::unsupported;
    if (frame.componentCount != 1 && frame.componentCount != 3) return JpegOutcome::unsupported;
    if (payload.size() < 6 + size_t(frame.componentCount) * 3) return JpegOutcome::malformed;
    for (int i = 0; i < frame.componentCount; ++i) {
        JpegComponent& c = frame.components[size_t(i)];
        const size_t at = 6 + size_t(i) * 3;
        c.id = payload[at];
        c.h = payload[at + 1] >> 4;
        c.v = payload[at + 1] & 15;
        c.quantTable = payload[at + 2];
        // Zero factors or a table id above 3 break the format. Factors of 3 or 4 are valid but
        // refused as unsupported.
        if (c.h < 1 || c.v < 1 || c.quantTable > 3) return JpegOutcome::malformed;
        if (c.h > 2 || c.v > 2) return JpegOutcome::unsupported;
        // Ids must be unique because scan headers find components by id.
        for (int j = 0; j < i; ++j)
            if (frame.components[size_t(j)].id == c.id) return JpegOutcome::malformed;
        frame.hMax = std::max(frame.hMax, c.h);
        frame.vMax = std::max(frame.vMax, c.v);
    }
    // A single component is coded block by block whatever its factors say.
    if (frame.componentCount == 1) frame.components[0].h = frame.components[0].v = frame.hMax = frame.vMax = 1;
    // MCU counts round up: a width of 1000 with hMax 2 gives 16-sample MCUs and 63 across,
    // covering 1008 samples.
    frame.mcusWide = (frame.width + 8 * frame.hMax - 1) / (8 * frame.hMax);
    frame.mcusHigh = (frame.height + 8 * frame.vMax - 1) / (8 * frame.vMax);
    for (int i = 0; i < frame.componentCount; ++i) {
        JpegComponent& c = frame.components[size_t(i)];
        c.blocksWide = frame.mcusWide * c.h;
        c.blocksHigh = frame.mcusHigh * c.v;
        // The component's own sample count rounds up before being cut into blocks. At width 1000
        // and hMax 2, a component with h = 1 has 500 samples, so codedWide and blocksWide are both
        // 63. With h = 2 it has 1000 samples, so codedWide is 125 and blocksWide is 126.
        const int samplesWide = (frame.width * c.h + frame.hMax - 1) / frame.hMax;
        const int samplesHigh = (frame.height * c.v + frame.vMax - 1) / frame.vMax;
        c.codedWide = (samplesWide + 7) / 8;
        c.codedHigh = (samplesHigh + 7) / 8;
    }
    return JpegOutcome::decoded;
}

JpegOutcome parseQuantTables(std::span<const uint8_t> payload, JpegTables& tables) {
    size_t at = 0;
    while (at < payload.size()) {
        // Each table is a precision/id byte followed by 64 one-byte steps or 64 two-byte steps.
        const int precision = payload[at] >> 4;
        const int id = payload[at] & 15;
        if (precision > 1 || id > 3) return JpegOutcome::malformed;
        const size_t size = precision ? 128 : 64;
        // at is below the size here, so the subtraction cannot wrap.
        if (payload.size() - at - 1 < size) return JpegOutcome::malformed;
        JpegQuantTable& table = tables.quant[size_t(id)];
        for (size_t k = 0; k < 64; ++k) {
            const uint16_t step = precision ? uint16_t(be16(payload, at + 1 + 2 * k)) : payload[at + 1 + k];
            // Steps arrive in zigzag order and are stored at their natural positions.
            table.steps[kJpegNaturalOrder[k]] = step;
        }
        table.defined = true;
        at += 1 + size;
    }
    return JpegOutcome::decoded;
}

JpegOutcome parseHuffmanTables(std::span<const uint8_t> payload, JpegTables& tables) {
    size_t at = 0;
    while (at < payload.size()) {
        // Each table is a class/id byte, 16 code-length counts and then `total` symbol bytes.
        if (payload.size() - at < 17) return JpegOutcome::malformed;
        const int kind = payload[at] >> 4;
        const int id = payload[at] & 15;
        if (kind > 1 || id > 3) return JpegOutcome::malformed;
        const std::span<const uint8_t, 16> counts = payload.subspan(at + 1).first<16>();
        size_t total = 0;
        for (uint8_t n : counts) total += n;
        // More than 256 symbols, or fewer bytes than the counts promise, is malformed.
        // buildHuffmanTable may still refuse the codes themselves.
        if (total > 256 || payload.size() - at - 17 < total) return JpegOutcome::malformed;
        JpegHuffmanTable& table = kind ? tables.ac[size_t(id)] : tables.dc[size_t(id)];
        if (!buildHuffmanTable(counts, payload.subspan(at + 17, total), table)) return JpegOutcome::malformed;
        at += 17 + total;
    }
    return JpegOutcome::decoded;
}

JpegOutcome parseScanHeader(std::span<const uint8_t> payload, const JpegFrame& frame, const JpegTables& tables,
                            JpegScanHeader& scan) {
    // Layout: count, two bytes per component (id, DC/AC table ids), then spectral start, spectral
    // end and the approximation byte. The size must match exactly.
    if (payload.empty()) return JpegOutcome::malformed;
    scan = JpegScanHeader{};
    scan.componentCount = payload[0];
    if (scan.componentCount < 1 || scan.componentCount > frame.componentCount) return JpegOutcome::malformed;
    if (payload.size() != 4 + size_t(scan.componentCount) * 2) return JpegOutcome::malformed;
    for (int i = 0; i < scan.componentCount; ++i) {
        const uint8_t id = payload[1 + size_t(i) * 2];
        const uint8_t tables = payload[2 + size_t(i) * 2];
        int index = -1;
        for (int c = 0; c < frame.componentCount; ++c)
            if (frame.components[size_t(c)].id == id) index = c;
        if (index < 0) return JpegOutcome::malformed;
        for (int j = 0; j < i; ++j)
            if (scan.component[size_t(j)] == index) return JpegOutcome::malformed;
        scan.component[size_t(i)] = index;
        scan.dcTable[size_t(i)] = tables >> 4;
        scan.acTable[size_t(i)] = tables & 15;
        if (scan.dcTable[size_t(i)] > 3 || scan.acTable[size_t(i)] > 3) return JpegOutcome::malformed;
    }
    const size_t tail = 1 + size_t(scan.componentCount) * 2;
    scan.spectralStart = payload[tail];
    scan.spectralEnd = payload[tail + 1];
    scan.approxHigh = payload[tail + 2] >> 4;
    scan.approxLow = payload[tail + 2] & 15;
    bool needDc = true, needAc = true;
    if (!frame.progressive) {
        // Sequential files name these values but do not use them.
        scan.spectralStart = 0;
        scan.spectralEnd = 63;
        scan.approxHigh = scan.approxLow = 0;
    } else {
        if (scan.spectralEnd > 63 || scan.spectralStart > scan.spectralEnd) return JpegOutcome::malformed;
        // approxHigh is 0 for a first pass, or exactly approxLow + 1 when refining by one bit.
        if (scan.approxLow > 13 || (scan.approxHigh != 0 && scan.approxHigh != scan.approxLow + 1))
            return JpegOutcome::malformed;
        if (scan.spectralStart == 0) {
            // DC scans may interleave components but carry coefficient 0 only. AC bands must stay
            // within one component.
            if (scan.spectralEnd != 0) return JpegOutcome::malformed;
            needAc = false;
            needDc = scan.approxHigh == 0;  // refinement bits are not Huffman coded
        } else {
            if (scan.componentCount != 1) return JpegOutcome::malformed;
            needDc = false;
        }
    }
    for (int i = 0; i < scan.componentCount; ++i) {
        // Every table a scan will decode with is checked here, so decoding can index the tables
        // without further checks.
        if (needDc && !tables.dc[size_t(scan.dcTable[size_t(i)])].defined) return JpegOutcome::malformed;
        if (needAc && !tables.ac[size_t(scan.acTable[size_t(i)])].defined) return JpegOutcome::malformed;
    }
    return JpegOutcome::decoded;
}

JpegOutcome parseRestartInterval(std::span<const uint8_t> payload, int& interval) {
    if (payload.size() != 2) return JpegOutcome::malformed;
    // 0 means no restart markers.
    interval = be16(payload, 0);
    return JpegOutcome::decoded;
}
