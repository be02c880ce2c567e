// Program versions as the update manifest writes them ("v1.7", "1.6.2"): parsing, ordering and
// the integer form kept in the settings (`update_skipped`, `update_seen`).
#pragma once

#include <optional>
#include <string_view>
#include <tuple>

namespace update {

struct Version {
    int major = 0;
    int minor = 0;
    int patch = 0;  // 0 when the text names only major and minor

    friend bool operator==(const Version&, const Version&) = default;
    friend bool operator<(const Version& a, const Version& b) {
        return std::tie(a.major, a.minor, a.patch) < std::tie(b.major, b.minor, b.patch);
    }
};

// An optional 'v' or 'V', then major '.' minor, optionally '.' patch; the rest of the text is
// ignored. A lone number, a non-number and any part above 999 (the settings form could not
// tell it apart) are invalid.
std::optional<Version> parseVersion(std::string_view text);

// major·1,000,000 + minor·1,000 + patch: unique for parts up to 999.
int encodeVersion(const Version& version);

// The version of this build (PULSORIA_VERSION).
Version currentVersion();

}  // namespace update
