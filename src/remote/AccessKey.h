// The remote's access key: 16 characters of an alphabet without look-alikes, drawn from the
// system's random source, and a comparison that looks at every byte before deciding.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view kAccessKeyAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";
inline constexpr size_t kAccessKeyLength = 16;

// Uniform over the alphabet: random bytes of 248 and above are drawn again (248 = 8 × 31).
std::string generateAccessKey();
bool isValidAccessKey(std::string_view key);
// Same length, then every byte compared before the answer.
bool accessKeyMatches(std::string_view given, std::string_view key);
