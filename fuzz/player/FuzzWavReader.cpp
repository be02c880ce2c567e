// Fuzzes the RIFF/WAVE chunk walk and the sample conversion over arbitrary bytes.
#include <cstring>
#include <vector>

#include "player/WavReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto reader = [&](uint64_t offset, void* out, size_t count) -> size_t {
        if (offset >= size) return 0;
        const size_t n = count < size - offset ? count : size_t(size - offset);
        std::memcpy(out, data + offset, n);
        return n;
    };
    WavFormat format;
    if (!parseWavFile(reader, size, format).empty()) return 0;
    // Convert what lies in the buffer, as the decoder would block by block.
    if (format.dataOffset > size) return 0;
    uint64_t frames = (size - format.dataOffset) / format.frameBytes();
    if (frames > format.frames) frames = format.frames;
    if (frames > 4096) frames = 4096;
    std::vector<float> out(size_t(frames) * format.channels);
    convertWavSamples(data + format.dataOffset, size_t(frames), format, out.data());
    return 0;
}
