// Track ids: SipHash-2-4 (libsodium's crypto_shorthash) of the path's bytes.
#include "remote/TrackIds.h"

#include <sodium.h>

TrackIds::TrackIds() {
    static_assert(crypto_shorthash_KEYBYTES == 16);
    // randombytes_buf runs only after sodium_init succeeds; each TrackIds draws its own key, so
    // ids differ between runs.
    if (sodium_init() >= 0) randombytes_buf(key_.data(), key_.size());
}

// The 8-byte hash of the path's native bytes becomes 16 hex digits, high nibble first.
std::string TrackIds::idFor(const std::filesystem::path& path) const {
    unsigned char hash[crypto_shorthash_BYTES];
    const std::string& bytes = path.native();
    crypto_shorthash(hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), key_.data());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : hash) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}
