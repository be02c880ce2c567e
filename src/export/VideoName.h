// The file name of an exported video: "Artist - Title", the format suffix and, when the name is
// taken, a number from 2 to 99. Pure rules; whether a name is taken is asked of the caller.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int kMaxVideoNumber = 99;
inline constexpr size_t kMaxVideoBaseBytes = 200;  // of the name from the tags, before the suffix
inline constexpr const char* kNoFreeVideoNameText = "Kein freier Dateiname für das Video";

// "Artist - Title", or the title alone without an artist. The nine characters < > : " / \ | ? *
// and every control character become "_"; the result is cut to kMaxVideoBaseBytes on a UTF-8
// character boundary; an empty result becomes "Pulsoria".
std::string videoBaseName(std::string_view artist, std::string_view title);

// " (Quadrat)", " (Hochformat)" or " (Querformat)" for the formats 0, 1, 2 (in both languages);
// values outside are clamped.
const char* videoFormatSuffix(int format);

struct VideoFileName {
    std::filesystem::path folder;
    std::string stem;                    // base name and format suffix
    int number = 1;                      // 1: no number; 2..99: " N" before the extension
    std::filesystem::path path() const;  // folder / (stem [" N"] ".mp4")
};

// The first name from `name.number` up to 99 for which `taken` is false; nothing when all are taken.
std::optional<VideoFileName> firstFreeVideoName(VideoFileName name,
                                                const std::function<bool(const std::filesystem::path&)>& taken);
