// FNV-1a 64 from the program's own starting state (not the usual offset basis): the lyrics cache
// key and the audio fingerprint of tag backups hash with it.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr uint64_t kFnvStartState = 0x14650fb0739d0383ull;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// Continues `state` over `bytes`.
constexpr uint64_t fnv1a64(std::string_view bytes, uint64_t state = kFnvStartState) {
    for (char c : bytes) state = (state ^ static_cast<unsigned char>(c)) * kFnvPrime;
    return state;
}
