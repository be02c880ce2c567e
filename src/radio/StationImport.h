// Station lists exchanged with other programs: M3U and PLS read by one parser, M3U written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "radio/Station.h"

inline constexpr size_t kStationImportLimitBytes = 4u << 20;  // larger files import nothing
inline constexpr const char* kStationExportFileName = "Pulsoria-Sender.m3u";

// The stations of an M3U or PLS text: stream lines named by the "#EXTINF:" line before them,
// then PLS "FileN"/"TitleN" entries in the order of their numbers. Only http(s) addresses; a url
// already taken is skipped.
std::vector<Station> importStationList(std::string_view text);

// "#EXTM3U", then "#EXTINF:-1,<name>" and the url for each station.
std::string exportStationList(const std::vector<Station>& favourites);
