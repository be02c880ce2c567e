// The update's cryptography on libsodium: the manifest's Ed25519 signature and SHA-512 digests
// of files and buffers, written as 128 lower-case hex digits.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace update {

using PublicKey = std::array<uint8_t, 32>;

// Readies libsodium; safe to call from any thread, any number of times.
void initCrypto();

// The signature text (trailing spaces, CR and LF ignored) must be the hex form of exactly 64
// bytes and an Ed25519 signature of `manifest` as downloaded.
bool verifyManifestSignature(std::string_view manifest, std::string_view signatureText, const PublicKey& key);

// Parses 64 hex digits; false for anything else.
bool parsePublicKey(std::string_view hex, PublicKey& key);

std::string sha512Hex(std::span<const uint8_t> bytes);
// Read in blocks of 64 KiB; "" when the file cannot be read.
std::string sha512OfFile(const std::filesystem::path& file);

}  // namespace update
