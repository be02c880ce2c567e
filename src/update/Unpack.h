// Unpacks one update download: a single zstd frame, optionally made against the old file as its
// raw-content prefix (zstd's "patch-from"). Bounded: nothing beyond `maxBytes` is produced.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace update {

constexpr uint64_t kMaxUnpackedBytes = 268435456;  // 256 MiB, also the patch window limit

// Fills `out` with the frame's content. `maxBytes` bounds the output (the entry's size; a frame
// that declares no size is decoded within it) and is itself capped at 256 MiB. Returns an error
// text, empty on success.
std::string unpackFrame(std::span<const uint8_t> packed, std::span<const uint8_t> oldFile, uint64_t maxBytes,
                        std::vector<uint8_t>& out);

}  // namespace update
