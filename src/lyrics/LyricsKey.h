// The lyrics cache key of a track: a 64-bit FNV-1a hash of the trimmed, ASCII-lowered artist and
// title, as 16 lower-case hexadecimal digits. Names the cache files K.lrc and K.none.
#pragma once

#include <string>
#include <string_view>

std::string lyricsKey(std::string_view artist, std::string_view title);
