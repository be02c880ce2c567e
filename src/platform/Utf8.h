// UTF-8 checks and conversions for text that comes from outside (tags, station names, stream
// titles): strict validation, ISO 8859-1 as the fallback reading, and shortening that never cuts
// a character in two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Appends one code point (at most U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, uint32_t codePoint);
// Strictly valid UTF-8: correct lead and continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);
// Every byte read as ISO 8859-1.
std::string latin1ToUtf8(std::string_view text);
// The text itself when it is valid UTF-8, else read as ISO 8859-1.
std::string utf8OrLatin1(std::string_view text);
// At most `maxBytes` bytes of valid UTF-8 `text`, cut before the first character that does not
// fit whole.
std::string shortenUtf8(std::string_view text, size_t maxBytes);
