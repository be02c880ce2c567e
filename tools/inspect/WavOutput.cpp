// Float WAV writer.
#include "WavOutput.h"

#include <cstring>

namespace {
// Writes the value little-endian, low byte first, as the RIFF format requires.
void put32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
void put16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}
// Builds the 44-byte header with a single fmt chunk. Format 3 is IEEE float, with 4 bytes per
// sample. For 44100 Hz stereo, the byte rate is 44100·2·4 = 352800 and the block alignment is 8.
void fillHeader(unsigned char (&h)[44], uint32_t rate, uint32_t channels, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 3);  // IEEE float
    put16(h + 22, uint16_t(channels));
    put32(h + 24, rate);
    put32(h + 28, rate * channels * 4);
    put16(h + 32, uint16_t(channels * 4));
    put16(h + 34, 32);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}
}  // namespace

// If finish() was never called, the file is closed with the placeholder sizes of zero still in its
// header.
WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

std::string WavWriter::open(const std::filesystem::path& path, uint32_t sampleRate, uint32_t channels) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return "Datei kann nicht angelegt werden: " + path.string();
    channels_ = channels;
    unsigned char header[44];
    // The sizes are zero for now. finish() seeks back and rewrites the whole header once the frame
    // count is known.
    fillHeader(header, sampleRate, channels, 0);
    // After a short header write, failed_ stays set, so every later write() is refused and
    // finish() reports an error.
    failed_ = std::fwrite(header, 1, sizeof header, file_) != sizeof header;
    // The rate is written again by finish() together with the sizes.
    sampleRate_ = sampleRate;
    return failed_ ? "Schreiben fehlgeschlagen" : "";
}

bool WavWriter::write(const float* frames, uint64_t frameCount) {
    if (!file_ || failed_) return false;
    const size_t values = size_t(frameCount) * channels_;
    // frames_ is advanced even when this write comes up short. failed_ still makes finish() return
    // the error.
    if (std::fwrite(frames, sizeof(float), values, file_) != values) failed_ = true;
    frames_ += frameCount;
    return !failed_;
}

std::string WavWriter::finish() {
    if (!file_) return "Datei nicht offen";
    const uint64_t dataBytes = frames_ * channels_ * 4;
    // The RIFF size field holds 36 + dataBytes, so dataBytes must stay at or below 2^32 − 37. For
    // 44100 Hz stereo, that allows 536870907 frames, about 3.4 hours.
    if (dataBytes > 0xFFFFFFFFull - 36) failed_ = true;
    unsigned char header[44];
    fillHeader(header, sampleRate_, channels_, uint32_t(dataBytes));
    if (!failed_ &&
        (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file_) != sizeof header))
        failed_ = true;
    // The file is closed even when something has already failed. file_ is cleared so the
    // destructor does not close it again and a second finish() reports "Datei nicht offen".
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return failed_ ? "Schreiben fehlgeschlagen" : "";
}
