// Signature check and hashing for updates, on libsodium.
#include "update/Crypto.h"

#include <fstream>
#include <optional>
#include <vector>

#include <sodium.h>

namespace update {

namespace {

// Accepts both letter cases; -1 marks any other character so that decodeHex can reject the whole
// text.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<uint8_t>> decodeHex(std::string_view hex) {
    // An odd length cannot be whole bytes. An empty text decodes to zero bytes, which both callers
    // reject through their size checks.
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexDigit(hex[2 * i]), low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // High nibble first: "a3" gives 10*16+3 = 163.
        bytes[i] = uint8_t(high * 16 + low);
    }
    return bytes;
}

std::string digestHex(const unsigned char (&digest)[crypto_hash_sha512_BYTES]) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Each of the 64 digest bytes becomes two lower-case digits, high nibble first, so the result
    // is always 128 characters.
    std::string hex(2 * crypto_hash_sha512_BYTES, '0');
    for (size_t i = 0; i < crypto_hash_sha512_BYTES; ++i) {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return hex;
}

}  // namespace

// A negative result (no usable random source) does not affect verification and hashing.
void initCrypto() {
    if (sodium_init() < 0) return;
}

bool verifyManifestSignature(std::string_view manifest, std::string_view signatureText, const PublicKey& key) {
    // Only trailing spaces, CR and LF are stripped, which lets a signature file end in a newline;
    // leading whitespace still makes decoding fail.
    while (!signatureText.empty() &&
           (signatureText.back() == ' ' || signatureText.back() == '\r' || signatureText.back() == '\n'))
        signatureText.remove_suffix(1);
    const std::optional<std::vector<uint8_t>> signature = decodeHex(signatureText);
    if (!signature || signature->size() != crypto_sign_BYTES) return false;
    // libsodium returns 0 only for a valid signature over exactly these manifest bytes.
    return crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(manifest.data()),
                                       manifest.size(), key.data()) == 0;
}

bool parsePublicKey(std::string_view hex, PublicKey& key) {
    const std::optional<std::vector<uint8_t>> bytes = decodeHex(hex);
    // key is written only after the decoded length matches its 32 bytes, so it stays unchanged on
    // failure.
    if (!bytes || bytes->size() != key.size()) return false;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return true;
}

std::string sha512Hex(std::span<const uint8_t> bytes) {
    unsigned char digest[crypto_hash_sha512_BYTES];
    crypto_hash_sha512(digest, bytes.data(), bytes.size());
    return digestHex(digest);
}

std::string sha512OfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    std::vector<char> block(64 * 1024);
    // The loop ends when a read comes up short at end of file; the last partial block is still
    // hashed through gcount.
    while (in) {
        in.read(block.data(), std::streamsize(block.size()));
        const std::streamsize got = in.gcount();
        if (got > 0)
            crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(block.data()), size_t(got));
    }
    // Reaching end of file sets failbit, which is expected here; only badbit, a real read error,
    // discards the digest.
    if (in.bad()) return {};
    unsigned char digest[crypto_hash_sha512_BYTES];
    crypto_hash_sha512_final(&state, digest);
    return digestHex(digest);
}

}  // namespace update
