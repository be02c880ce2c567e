// zstd frame checks and decoding for update downloads. Decoding is single-shot into a buffer of
// the known size: the frame was checked complete first, and the old file is only referenced.
// The frame-header reader is in libzstd's advanced API; Debian's shared libzstd 1.5.4 exports it.
#define ZSTD_STATIC_LINKING_ONLY
#include <memory>

#include <zstd.h>
#include <zstd_errors.h>

#include "update/Unpack.h"

namespace update {

namespace {

// Deleter that frees the decompression context on every return path.
struct DctxFree {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

}  // namespace

std::string unpackFrame(std::span<const uint8_t> packed, std::span<const uint8_t> oldFile, uint64_t maxBytes,
                        std::vector<uint8_t>& out) {
    out.clear();
    ZSTD_frameHeader header{};
    // A non-zero result means an error or too few bytes for a header. Skippable frames are refused
    // as well.
    if (ZSTD_getFrameHeader(&header, packed.data(), packed.size()) != 0 || header.frameType != ZSTD_frame)
        return "Kein gültiges Update-Paket";
    const bool sizeDeclared = header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN;
    // A declared size above 256 MiB fails before anything is allocated.
    if (sizeDeclared && header.frameContentSize > kMaxUnpackedBytes) return "Update-Datei zu groß";
    const size_t frameBytes = ZSTD_findFrameCompressedSize(packed.data(), packed.size());
    if (ZSTD_isError(frameBytes))
        return ZSTD_getErrorCode(frameBytes) == ZSTD_error_srcSize_wrong ? "Update-Paket unvollständig"
                                                                         : "Update-Paket beschädigt";
    // The input must hold exactly one frame; trailing bytes, even a second frame, count as damage.
    if (frameBytes != packed.size()) return "Update-Paket beschädigt";

    // capacity is the smaller of maxBytes and the cap, and a declared size replaces it. With
    // maxBytes 4096, a frame declaring 1000 gets a 1000-byte buffer, while one declaring 5000
    // fails.
    uint64_t capacity = std::min(maxBytes, kMaxUnpackedBytes);
    if (sizeDeclared) {
        if (header.frameContentSize > capacity) return "Update-Paket hat die falsche Größe";
        capacity = header.frameContentSize;
    }
    std::unique_ptr<ZSTD_DCtx, DctxFree> context(ZSTD_createDCtx());
    if (!context) return "Zu wenig Speicher";
    // 28 allows windows up to 2^28 bytes, equal to kMaxUnpackedBytes; frames needing a larger
    // window fail to decode.
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, 28);
    // The old file is only referenced as a prefix, so `oldFile` must stay alive until
    // decompression returns. An empty `oldFile` means a plain frame.
    if (!oldFile.empty() && ZSTD_isError(ZSTD_DCtx_refPrefix(context.get(), oldFile.data(), oldFile.size())))
        return "Patch konnte nicht vorbereitet werden";
    try {
        out.resize(size_t(capacity));
    } catch (const std::bad_alloc&) {
        return "Zu wenig Speicher";
    }
    // Without a declared size, a frame producing more than capacity ends in dstSize_tooSmall,
    // which is reported as the wrong size.
    const size_t produced = ZSTD_decompressDCtx(context.get(), out.data(), out.size(), packed.data(), packed.size());
    if (ZSTD_isError(produced)) {
        out.clear();
        if (ZSTD_getErrorCode(produced) == ZSTD_error_dstSize_tooSmall) return "Update-Paket hat die falsche Größe";
        if (ZSTD_getErrorCode(produced) == ZSTD_error_memory_allocation) return "Zu wenig Speicher";
        return std::string("Entpacken fehlgeschlagen: ") + ZSTD_getErrorName(produced);
    }
    // With a declared size, the output must match it exactly.
    if (sizeDeclared && produced != header.frameContentSize) {
        out.clear();
        return "Update-Paket hat die falsche Größe";
    }
    // Shrinks the buffer to the bytes produced, which matters only when no size was declared.
    out.resize(produced);
    return {};
}

}  // namespace update
