// Drawing and checking the access key (libsodium's system random source).
#include "remote/AccessKey.h"

#include <cstdint>

#include <sodium.h>

std::string generateAccessKey() {
    // When libsodium fails to initialise, the result is empty, and an empty key is rejected by
    // isValidAccessKey and never matches in accessKeyMatches.
    if (sodium_init() < 0) return {};
    std::string key;
    // One batch of 32 bytes usually yields 16 characters, because only 8 of 256 values are
    // skipped; the loop draws further batches when too many were skipped.
    while (key.size() < kAccessKeyLength) {
        uint8_t bytes[32];
        randombytes_buf(bytes, sizeof bytes);
        for (uint8_t b : bytes)
            if (b < 248 && key.size() < kAccessKeyLength) key += kAccessKeyAlphabet[b % kAccessKeyAlphabet.size()];
    }
    return key;
}

bool isValidAccessKey(std::string_view key) {
    if (key.size() != kAccessKeyLength) return false;
    for (char c : key)
        if (kAccessKeyAlphabet.find(c) == std::string_view::npos) return false;
    return true;
}

bool accessKeyMatches(std::string_view given, std::string_view key) {
    // An empty key never matches, not even an empty `given`.
    if (given.size() != key.size() || key.empty()) return false;
    uint8_t difference = 0;
    // OR-ing every XOR means the loop never stops at the first difference, so the time taken does
    // not depend on where the strings differ.
    for (size_t i = 0; i < key.size(); ++i) difference |= uint8_t(given[i] ^ key[i]);
    return difference == 0;
}
