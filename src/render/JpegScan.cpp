// Entropy decoding of sequential and progressive scans.
#include "render/JpegScan.h"

#include <algorithm>
#include <cstring>

#include "render/JpegHuffman.h"

namespace {

// Saturates instead of wrapping, so a coefficient scaled past 16 bits keeps its sign at the
// extreme: 20000 shifted by 1 is 40000 and is stored as 32767.
int16_t clamp16(int value) {
    return int16_t(std::clamp(value, -32768, 32767));
}

// ---- sequential ----

// One block of a sequential scan into `block` (natural order, zeroed by the caller); with
// kDcOnly the AC coefficients are read past but not kept.
template <bool kDcOnly>
bool decodeSequentialBlock(JpegBitReader& reader, const JpegHuffmanTable& dc, const JpegHuffmanTable& ac,
                           int& prediction, int16_t* block) {
    reader.ensure32();
    // The DC symbol is the bit count of the difference from the previous block of the same slot. A
    // negative result is a failed decode, and sizes above 15 cannot be extended.
    const int size = reader.decode(dc);
    if (size < 0 || size > 15) return false;
    // A size of 0 means a difference of 0, so the prediction is kept. Otherwise it moves by the
    // extended value and is clamped to 16 bits: a prediction of 100 and a difference of -5 give
    // 95.
    if (size) prediction = std::clamp(prediction + reader.receiveExtend(size), -32768, 32767);
    block[0] = int16_t(prediction);
    // k walks zigzag positions 1..63. The loop ends at 64 or on an end-of-block symbol.
    for (int k = 1; k < 64;) {
        reader.ensure32();
        // A nonzero fast entry packs a whole run/value pair: the value in bits 8 and up, the zero
        // run in bits 4..7 and the total code length in bits 0..3. For example (-3 << 8) | (2 <<
        // 4) | 5 skips two zeros, consumes 5 bits and stores -3. A zero entry falls back to the
        // full decode below.
        const int fast = ac.fastAc[reader.peek(JpegHuffmanTable::kFastBits)];
        if (fast) {
            k += (fast >> 4) & 15;
            reader.consume(fast & 15);
            // A run past position 63 rejects the block before anything is written outside its 64
            // entries.
            if (k > 63) return false;
            // With kDcOnly the bits are still consumed, so the reader stays in step with the next
            // block.
            if constexpr (!kDcOnly) block[kJpegNaturalOrder[size_t(k)]] = int16_t(fast >> 8);
            ++k;
            continue;
        }
        const int symbol = reader.decode(ac);
        if (symbol < 0) return false;
        const int run = symbol >> 4, bits = symbol & 15;
        if (bits == 0) {
            // Bits 0 with run 15 is sixteen zeros. Any other run is taken as end of block, leaving
            // the remaining coefficients as the caller zeroed them.
            if (run != 15) break;  // end of block
            k += 16;
            continue;
        }
        k += run;
        if (k > 63) return false;
        const int value = reader.receiveExtend(bits);
        if constexpr (!kDcOnly) block[kJpegNaturalOrder[size_t(k)]] = int16_t(value);
        ++k;
    }
    return true;
}

// ---- progressive ----

bool decodeDcFirst(JpegBitReader& reader, const JpegHuffmanTable& dc, int& prediction, int16_t* coefficient,
                   int shift) {
    // Same DC coding as sequential scans, but the prediction is stored scaled by 2^shift, the
    // scan's low approximation bit. A prediction of -7 with shift 1 stores -14, and later
    // refinement scans fill in the low bit.
    reader.ensure32();
    const int size = reader.decode(dc);
    if (size < 0 || size > 15) return false;
    if (size) prediction = std::clamp(prediction + reader.receiveExtend(size), -32768, 32767);
    *coefficient = clamp16(prediction * (1 << shift));
    return true;
}

// A DC refinement is one raw bit per block with no Huffman code, ORed in at bit `shift` of the
// value the first DC scan stored.
void decodeDcRefine(JpegBitReader& reader, int16_t* coefficient, int shift) {
    reader.ensure32();
    if (reader.bit()) *coefficient = int16_t(*coefficient | (1 << shift));
}

// First pass over one AC band of one component. endOfBandRun carries over from block to block and
// counts further blocks whose whole band is zero.
bool decodeAcFirst(JpegBitReader& reader, const JpegHuffmanTable& ac, const JpegScanHeader& scan, int16_t* block,
                   int& endOfBandRun) {
    // While a run is pending, this block's band stays zero and no bits are read.
    if (endOfBandRun > 0) {
        --endOfBandRun;
        return true;
    }
    for (int k = scan.spectralStart; k <= scan.spectralEnd;) {
        reader.ensure32();
        const int symbol = reader.decode(ac);
        if (symbol < 0) return false;
        const int run = symbol >> 4, bits = symbol & 15;
        if (bits == 0) {
            if (run < 15) {  // this band ends here and in the next endOfBandRun blocks
                // The end-of-band symbol with run r covers this block plus 2^r - 1 + (r extra
                // bits) more blocks. Run 2 with extra value 3 leaves 6 blocks to skip after this
                // one.
                endOfBandRun = (1 << run) - 1;
                if (run) endOfBandRun += reader.bits(run);
                break;
            }
            k += 16;
            continue;
        }
        k += run;
        if (k > scan.spectralEnd) return false;
        // The value is scaled by 2^approxLow and written at its natural position, matching the DC
        // point transform.
        block[kJpegNaturalOrder[size_t(k)]] = clamp16(reader.receiveExtend(bits) * (1 << scan.approxLow));
        ++k;
    }
    return true;
}

// Adds the next correction bit to a coefficient already known to be nonzero.
void refineNonzero(JpegBitReader& reader, int16_t& coefficient, int bit) {
    reader.ensure32();
    // A set correction bit adds one step away from zero, growing the magnitude. A coefficient that
    // already has that bit set is left as is. With bit 2, -4 becomes -6 and 6 stays 6.
    if (reader.bit() && (coefficient & bit) == 0) coefficient = clamp16(coefficient + (coefficient >= 0 ? bit : -bit));
}

bool decodeAcRefine(JpegBitReader& reader, const JpegHuffmanTable& ac, const JpegScanHeader& scan, int16_t* block,
                    int& endOfBandRun) {
    // The single bit position this refinement scan adds to every coefficient of the band.
    const int bit = 1 << scan.approxLow;
    int k = scan.spectralStart;
    // Symbols are read only when no end-of-band run is pending. Otherwise the whole band goes to
    // the tail loop below.
    if (endOfBandRun == 0) {
        for (; k <= scan.spectralEnd; ++k) {
            reader.ensure32();
            const int symbol = reader.decode(ac);
            if (symbol < 0) return false;
            int run = symbol >> 4;
            const int bits = symbol & 15;
            int value = 0;
            if (bits) {
                // Coefficients that become nonzero in a refinement always take exactly ±bit, so
                // only size 1 is valid.
                if (bits != 1) return false;
                value = reader.bit() ? bit : -bit;
            } else if (run != 15) {
                // Unlike the first pass, this count includes the current block, because the tail
                // below decrements it once for this block after refining the rest of its band from
                // k.
                endOfBandRun = 1 << run;
                if (run) endOfBandRun += reader.bits(run);
                break;
            }
            // Skip `run` zero coefficients, refining the nonzero ones passed on the way.
            for (; k <= scan.spectralEnd; ++k) {
                int16_t& coefficient = block[kJpegNaturalOrder[size_t(k)]];
                if (coefficient != 0) {
                    refineNonzero(reader, coefficient, bit);
                } else if (--run < 0) {
                    break;
                }
            }
            if (value) {
                // A new value with no zero left in the band to hold it is rejected.
                if (k > scan.spectralEnd) return false;
                block[kJpegNaturalOrder[size_t(k)]] = int16_t(value);
            }
        }
    }
    // Inside an end-of-band run, the nonzero coefficients still get one correction bit each, and
    // zeros stay zero.
    if (endOfBandRun > 0) {
        for (; k <= scan.spectralEnd; ++k) {
            int16_t& coefficient = block[kJpegNaturalOrder[size_t(k)]];
            if (coefficient != 0) refineNonzero(reader, coefficient, bit);
        }
        --endOfBandRun;
    }
    return true;
}

// ---- the MCU walk ----

// Calls decodeBlock(slot in the scan, block column, block row) for every block of the scan in
// coding order, handling restart markers.
template <typename DecodeBlock>
JpegOutcome forEachBlock(const JpegImageState& image, const JpegScanHeader& scan, JpegBitReader& reader,
                         std::array<int, 3>& predictions, int& endOfBandRun, DecodeBlock&& decodeBlock) {
    const JpegFrame& frame = image.frame;
    // A scan with one component is not interleaved. It covers only that component's coded blocks
    // (codedWide × codedHigh), not the padding blocks of partial MCUs. Interleaved scans walk
    // whole MCUs.
    const bool single = scan.componentCount == 1;
    const JpegComponent& first = frame.components[size_t(scan.component[0])];
    const int wide = single ? first.codedWide : frame.mcusWide;
    const int high = single ? first.codedHigh : frame.mcusHigh;
    // Counts units (MCUs, or single blocks when not interleaved) left before the next restart
    // marker. No marker is expected before the first unit.
    int untilRestart = image.restartInterval;
    int nextRestart = 0;
    for (int my = 0; my < high; ++my) {
        for (int mx = 0; mx < wide; ++mx) {
            if (image.restartInterval) {
                if (untilRestart == 0) {
                    // After each interval, RST0..RST7 must follow in cyclic order. The DC
                    // predictions and the end-of-band run start afresh in each interval.
                    if (!reader.restart(nextRestart)) return JpegOutcome::malformed;
                    nextRestart = (nextRestart + 1) & 7;
                    untilRestart = image.restartInterval;
                    predictions = {};
                    endOfBandRun = 0;
                }
                --untilRestart;
            }
            if (single) {
                if (!decodeBlock(0, mx, my)) return JpegOutcome::malformed;
                continue;
            }
            for (int slot = 0; slot < scan.componentCount; ++slot) {
                const JpegComponent& c = frame.components[size_t(scan.component[size_t(slot)])];
                // The component's h × v blocks of this MCU in raster order: with h = v = 2, MCU
                // (mx, my) gives block columns 2mx and 2mx+1 and block rows 2my and 2my+1.
                for (int by = 0; by < c.v; ++by)
                    for (int bx = 0; bx < c.h; ++bx)
                        if (!decodeBlock(slot, mx * c.h + bx, my * c.v + by)) return JpegOutcome::malformed;
            }
        }
        // The reader's overrun state is checked once per row of units, not per block.
        if (reader.overrun()) return JpegOutcome::malformed;
    }
    return JpegOutcome::decoded;
}

// Where the next marker other than a restart marker starts.
size_t skipScan(std::span<const uint8_t> bytes, size_t position) {
    // Stops at 0xFF followed by anything but 0x00 (stuffing), 0xFF (fill) or D0..D7 (restart
    // markers), and returns that 0xFF. FF 00 and FF D3 are passed over, FF D9 stops the search. If
    // no such pair exists, the result is the end of the bytes.
    for (size_t at = position; at + 1 < bytes.size(); ++at) {
        const uint8_t next = bytes[at + 1];
        if (bytes[at] == 0xFF && next != 0 && next != 0xFF && (next < 0xD0 || next > 0xD7)) return at;
    }
    return bytes.size();
}

JpegOutcome decodeSequentialScan(JpegImageState& image, const JpegTables& tables, const JpegScanHeader& scan,
                                 JpegBitReader& reader) {
    std::array<int, 3> predictions{};
    // Sequential scans have no end-of-band runs, but forEachBlock needs a counter to reset.
    int unusedRun = 0;
    alignas(16) int16_t block[64];
    return forEachBlock(image, scan, reader, predictions, unusedRun, [&](int slot, int bx, int by) {
        const int c = scan.component[size_t(slot)];
        const JpegComponent& component = image.frame.components[size_t(c)];
        const JpegHuffmanTable& dc = tables.dc[size_t(scan.dcTable[size_t(slot)])];
        const JpegHuffmanTable& ac = tables.ac[size_t(scan.acTable[size_t(slot)])];
        const int width = image.blockWidth[size_t(c)], height = image.blockHeight[size_t(c)];
        // Blocks that shrink to one sample are decoded with kDcOnly and are not zeroed first.
        if (width == 1 && height == 1) {
            if (!decodeSequentialBlock<true>(reader, dc, ac, predictions[size_t(slot)], block)) return false;
        } else {
            std::memset(block, 0, sizeof block);
            if (!decodeSequentialBlock<false>(reader, dc, ac, predictions[size_t(slot)], block)) return false;
        }
        // One plane row holds blocksWide × width samples. Block (bx, by) starts at row by × height
        // and column bx × width, so with 40 blocks of width 4 the stride is 160.
        const int stride = component.blocksWide * width;
        uint8_t* out =
            image.planes[size_t(c)].data() + size_t(by) * size_t(height) * size_t(stride) + size_t(bx) * size_t(width);
        image.idct.transform(block, image.steps[size_t(c)].data(), width, height, out, stride);
        return true;
    });
}

JpegOutcome decodeProgressiveScan(JpegImageState& image, const JpegTables& tables, const JpegScanHeader& scan,
                                  JpegBitReader& reader) {
    std::array<int, 3> predictions{};
    int endOfBandRun = 0;
    // Each component's store holds coefficientsPerBlock entries per block, in rows of blocksWide
    // blocks. A non-interleaved scan, which covers fewer blocks, therefore lands in the same slots
    // as an interleaved one.
    auto blockAt = [&](int slot, int bx, int by) {
        const int c = scan.component[size_t(slot)];
        const JpegComponent& component = image.frame.components[size_t(c)];
        return image.coefficients[size_t(c)].data() +
               (size_t(by) * size_t(component.blocksWide) + size_t(bx)) * size_t(image.coefficientsPerBlock[size_t(c)]);
    };
    // Four scan kinds follow from spectralStart (DC or AC band) and approxHigh (first pass or
    // refinement).
    if (scan.spectralStart == 0) {
        if (scan.approxHigh == 0)
            return forEachBlock(image, scan, reader, predictions, endOfBandRun, [&](int slot, int bx, int by) {
                return decodeDcFirst(reader, tables.dc[size_t(scan.dcTable[size_t(slot)])], predictions[size_t(slot)],
                                     blockAt(slot, bx, by), scan.approxLow);
            });
        return forEachBlock(image, scan, reader, predictions, endOfBandRun, [&](int slot, int bx, int by) {
            decodeDcRefine(reader, blockAt(slot, bx, by), scan.approxLow);
            return true;
        });
    }
    // parseScanHeader lets an AC scan hold a single component only, so slot 0 names its table.
    const JpegHuffmanTable& ac = tables.ac[size_t(scan.acTable[0])];
    if (scan.approxHigh == 0)
        return forEachBlock(image, scan, reader, predictions, endOfBandRun, [&](int slot, int bx, int by) {
            return decodeAcFirst(reader, ac, scan, blockAt(slot, bx, by), endOfBandRun);
        });
    return forEachBlock(image, scan, reader, predictions, endOfBandRun, [&](int slot, int bx, int by) {
        return decodeAcRefine(reader, ac, scan, blockAt(slot, bx, by), endOfBandRun);
    });
}

}  // namespace

JpegOutcome decodeScan(JpegImageState& image, const JpegTables& tables, const JpegScanHeader& scan,
                       std::span<const uint8_t> bytes, size_t& position) {
    // The steps are copied again on every scan until the component is marked scanned. A
    // quantisation table redefined after that point no longer affects the component.
    for (int slot = 0; slot < scan.componentCount; ++slot) {
        const int c = scan.component[size_t(slot)];
        if (image.scanned[size_t(c)]) continue;
        const JpegQuantTable& quant = tables.quant[size_t(image.frame.components[size_t(c)].quantTable)];
        // A component whose quantisation table was never defined makes the scan malformed.
        if (!quant.defined) return JpegOutcome::malformed;
        for (size_t i = 0; i < 64; ++i) image.steps[size_t(c)][i] = float(quant.steps[i]);
    }
    // Blocks of one sample need only the DC coefficient: AC scans of progressive files are skipped.
    if (image.frame.progressive && scan.spectralStart > 0 &&
        image.coefficientsPerBlock[size_t(scan.component[0])] == 1) {
        // The bytes are not read: position jumps to the next marker that is not a restart marker.
        position = skipScan(bytes, position);
        return JpegOutcome::decoded;
    }
    JpegBitReader reader(bytes, position);
    const JpegOutcome outcome = image.frame.progressive ? decodeProgressiveScan(image, tables, scan, reader)
                                                        : decodeSequentialScan(image, tables, scan, reader);
    if (outcome != JpegOutcome::decoded) return outcome;
    // Only sequential scans and DC scans mark components as scanned. decode later requires every
    // component to be marked, so a progressive file needs at least its DC scans.
    if (!image.frame.progressive || scan.spectralStart == 0)
        for (int slot = 0; slot < scan.componentCount; ++slot)
            image.scanned[size_t(scan.component[size_t(slot)])] = true;
    // The reader reports where it stopped, which becomes the position of the next marker.
    position = reader.markerPosition();
    return JpegOutcome::decoded;
}

// Runs after every scan of a progressive file. Each stored block is dequantised and transformed
// into the same plane position a sequential scan would have written.
void transformCoefficients(JpegImageState& image) {
    // Zeroed once and only ever written at [0], so a store of one coefficient per block expands
    // into a block whose AC entries are all zero.
    alignas(16) int16_t block[64] = {};
    for (int c = 0; c < image.frame.componentCount; ++c) {
        const JpegComponent& component = image.frame.components[size_t(c)];
        const int width = image.blockWidth[size_t(c)], height = image.blockHeight[size_t(c)];
        const int per = image.coefficientsPerBlock[size_t(c)];
        const int stride = component.blocksWide * width;
        const int16_t* coefficients = image.coefficients[size_t(c)].data();
        for (int by = 0; by < component.blocksHigh; ++by) {
            for (int bx = 0; bx < component.blocksWide; ++bx) {
                const int16_t* source =
                    coefficients + (size_t(by) * size_t(component.blocksWide) + size_t(bx)) * size_t(per);
                if (per == 1) {
                    block[0] = source[0];
                    source = block;
                }
                uint8_t* out = image.planes[size_t(c)].data() + size_t(by) * size_t(height) * size_t(stride) +
                               size_t(bx) * size_t(width);
                image.idct.transform(source, image.steps[size_t(c)].data(), width, height, out, stride);
            }
        }
    }
}
