// Parsing and ordering of manifest versions.
#include "update/Version.h"

namespace update {

namespace {

constexpr int kMaxPart = 999;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads one decimal part at `at`; false when there is no digit or the value exceeds kMaxPart
// (which also stops any overflow).
bool readPart(std::string_view text, size_t& at, int& out) {
    if (at >= text.size() || !isDigit(text[at])) return false;
    long value = 0;
    while (at < text.size() && isDigit(text[at])) {
        value = value * 10 + (text[at] - '0');
        if (value > kMaxPart) return false;
        ++at;
    }
    out = int(value);
    return true;
}

}  // namespace

std::optional<Version> parseVersion(std::string_view text) {
    size_t at = 0;
    if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) at = 1;
    Version version;
    if (!readPart(text, at, version.major)) return std::nullopt;
    if (at >= text.size() || text[at] != '.') return std::nullopt;
    ++at;
    if (!readPart(text, at, version.minor)) return std::nullopt;
    if (at < text.size() && text[at] == '.' && at + 1 < text.size() && isDigit(text[at + 1])) {
        ++at;
        if (!readPart(text, at, version.patch)) return std::nullopt;
    }
    return version;
}

int encodeVersion(const Version& version) {
    return version.major * 1000000 + version.minor * 1000 + version.patch;
}

Version currentVersion() {
    return parseVersion(PULSORIA_VERSION).value_or(Version{});
}

}  // namespace update
