// Decoding the entropy-coded data of one JPEG scan: sequential scans transform each block to its
// reduced size at once; progressive scans (spectral selection, successive approximation) gather
// coefficients that are transformed when the file ends. Pure code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "render/JpegReducedIdct.h"
#include "render/JpegSegments.h"

// The picture as the scans build it.
struct JpegImageState {
    JpegFrame frame;
    JpegReducedIdct idct;
    // Samples kept per block, across and down, per component: subsampled components keep more
    // than full ones (up to 8), so that they reach the output resolution where they can.
    std::array<int, 3> blockWidth{}, blockHeight{};
    // Per component: blocksWide × blockWidth by blocksHigh × blockHeight samples.
    std::array<std::vector<uint8_t>, 3> planes;
    // Progressive files, per component: coefficientsPerBlock values per block, natural order. Only
    // the DC coefficient is kept when the blocks shrink to one sample.
    std::array<std::vector<int16_t>, 3> coefficients;
    std::array<int, 3> coefficientsPerBlock{};
    // Dequantisation steps, taken when a component first appears in a scan.
    std::array<std::array<float, 64>, 3> steps{};
    std::array<bool, 3> scanned{};  // the component's blocks (progressive: their DC) were coded
    int restartInterval = 0;
};

// Decodes the scan whose entropy-coded data start at `position` and sets `position` to the
// marker after it. Malformed when a code is unknown, a restart marker is missing or the data end
// early.
JpegOutcome decodeScan(JpegImageState& image, const JpegTables& tables, const JpegScanHeader& scan,
                       std::span<const uint8_t> bytes, size_t& position);

// Transforms the gathered coefficients of a progressive file into the planes.
void transformCoefficients(JpegImageState& image);
