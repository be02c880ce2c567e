// Opaque track ids for phones: a keyed hash of the file path with a key drawn at each start, so
// no path of the user's files reaches a phone; ids are mapped back through the library snapshot.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

class TrackIds {
public:
    TrackIds();  // draws the key
    // 16 lower-case hex digits.
    std::string idFor(const std::filesystem::path& path) const;

private:
    std::array<uint8_t, 16> key_{};
};
