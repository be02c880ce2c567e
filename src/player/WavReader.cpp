// Chunk walking and sample conversion of RIFF/WAVE files.
#include "player/WavReader.h"

#include <cstring>

namespace {

// Little-endian readers: the first byte is the least significant, so the bytes 0x34 0x12 give
// 0x1234.
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kMaxChunks = 4096;  // a file of nothing but empty chunks still ends quickly

// Reads the "fmt " chunk body; empty string when the encoding is one we decode.
std::string readFmt(const uint8_t* body, uint32_t size, WavFormat& f) {
    // The basic body is 16 bytes: format tag, channels, rate, byte rate (never read here), block
    // alignment and bits per sample.
    if (size < 16) return "WAV: fmt-Block zu kurz";
    uint16_t tag = le16(body);
    f.channels = le16(body + 2);
    f.sampleRate = le32(body + 4);
    uint16_t blockAlign = le16(body + 12);
    f.bitsPerSample = le16(body + 14);
    if (tag == kFormatExtensible) {
        // The extensible form carries its sub-format at offset 24, so it needs the full 40 bytes
        // that the caller reads at most.
        if (size < 40) return "WAV: fmt-Block zu kurz";
        // The first two bytes of the sub-format GUID carry the plain format tag; the container
        // size decides how samples are read (valid bits only narrow the range).
        tag = le16(body + 24);
    }
    if (f.channels == 0 || f.channels > 32) return "WAV: ungültige Kanalzahl";
    if (f.sampleRate == 0 || f.sampleRate > 1536000) return "WAV: ungültige Abtastrate";
    if (tag == kFormatPcm) {
        if (f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 24 && f.bitsPerSample != 32)
            return "WAV: nicht unterstützte Bittiefe";
        f.isFloat = false;
    } else if (tag == kFormatFloat) {
        if (f.bitsPerSample != 32 && f.bitsPerSample != 64) return "WAV: nicht unterstützte Bittiefe";
        f.isFloat = true;
    } else {
        return "WAV: nicht unterstütztes Format";
    }
    // The container size comes from the bit depth. For example, 24-bit stereo gives 3 bytes per
    // sample and 6 per frame, which the stated block alignment must match.
    f.bytesPerSample = uint16_t(f.bitsPerSample / 8);
    if (blockAlign != f.frameBytes()) return "WAV: Blockgröße passt nicht zum Format";
    return {};
}

}  // namespace

std::string parseWavFile(const WavByteReader& read, uint64_t fileSize, WavFormat& format) {
    uint8_t head[12];
    // The 12-byte header is "RIFF", a size this code never checks, then "WAVE".
    if (fileSize < 12 || read(0, head, 12) != 12) return "WAV: Datei zu kurz";
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return "WAV: kein RIFF/WAVE";
    bool haveFmt = false;
    uint64_t pos = 12;
    // The walk stops after kMaxChunks headers, when no full 8-byte header fits before fileSize, or
    // when a header read comes back short.
    for (uint32_t n = 0; n < kMaxChunks && pos + 8 <= fileSize; ++n) {
        uint8_t chunk[8];
        if (read(pos, chunk, 8) != 8) break;
        const uint32_t size = le32(chunk + 4);
        const uint64_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Zero-filled so that a shorter chunk leaves zeros behind its bytes. readFmt still
            // gets the stated size, so it rejects short chunks by size rather than reading the
            // zeros.
            uint8_t fmt[40] = {};
            const uint32_t want = size < 40 ? size : 40;
            if (body + want > fileSize || read(body, fmt, want) != want) return "WAV: fmt-Block abgeschnitten";
            WavFormat f;
            std::string error = readFmt(fmt, size, f);
            if (!error.empty()) return error;
            // A later "fmt " chunk replaces an earlier one; the "data" chunk uses whichever came
            // last.
            format = f;
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFmt) return "WAV: data-Block vor dem fmt-Block";
            // A size beyond the file (streamed writers leave 0 or 0xFFFFFFFF) means "to the end".
            uint64_t bytes = size;
            // For example, with the body at 44, a file of 1044 bytes and a stated size of
            // 0xFFFFFFFF, bytes becomes 1000.
            if (bytes == 0 || body + bytes > fileSize) bytes = fileSize - body;
            format.dataOffset = body;
            // A partial last frame is dropped: 1000 bytes at 6 bytes per frame give 166 frames.
            format.frames = bytes / format.frameBytes();
            return {};
        }
        // RIFF pads odd-sized chunks to an even length. A 5-byte chunk whose body starts at 20
        // puts the next header at 26, not 25.
        pos = body + uint64_t(size) + (size & 1u);
    }
    return haveFmt ? "WAV: kein data-Block" : "WAV: kein fmt-Block";
}

void convertWavSamples(const uint8_t* in, size_t frames, const WavFormat& f, float* out) {
    const size_t count = frames * f.channels;
    if (count == 0) return;  // an empty block may come with null buffers, which memcpy must not see
    if (f.isFloat) {
        if (f.bitsPerSample == 32) {
            std::memcpy(out, in, count * sizeof(float));
        } else {
            for (size_t i = 0; i < count; ++i) {
                double d;
                std::memcpy(&d, in + i * 8, 8);
                out[i] = float(d);
            }
        }
        return;
    }
    switch (f.bitsPerSample) {
        case 8:
            // 8-bit PCM is unsigned and centred on 128, so 0 maps to -1.0 and 255 maps to 127/128.
            for (size_t i = 0; i < count; ++i) out[i] = float(int(in[i]) - 128) * (1.0f / 128.0f);
            break;
        case 16:
            for (size_t i = 0; i < count; ++i) out[i] = float(int16_t(le16(in + i * 2))) * (1.0f / 32768.0f);
            break;
        case 24:
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* p = in + i * 3;
                // The three bytes fill the top of a 32-bit word. The arithmetic shift right by 8
                // then sign-extends, so FF FF FF gives -1 and 00 00 80 gives -8388608, which maps
                // to -1.0.
                const int32_t v = int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
                out[i] = float(v) * (1.0f / 8388608.0f);
            }
            break;
        // Only 32-bit integers reach this branch, since readFmt accepts no other integer depth.
        default:
            for (size_t i = 0; i < count; ++i) out[i] = float(int32_t(le32(in + i * 4))) * (1.0f / 2147483648.0f);
            break;
    }
}
