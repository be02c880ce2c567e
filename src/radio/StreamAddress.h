// Where a station's audio comes from: playlists recognised by their address, the stream address
// picked from a playlist's text, and the decision on a stream response's head.
#pragma once

#include <string>
#include <string_view>

#include "net/Http.h"

// True when the address, cut at the first "?" and lower-cased, ends in ".m3u", ".pls" or ".m3u8".
bool isPlaylistAddress(std::string_view url);

// The stream address of an M3U or PLS playlist: the first line (or PLS "File…=" value) longer
// than 6 characters that begins with "http://" or "https://" (case-sensitive). Empty for an HLS
// playlist (any "#EXT-X-") and when there is none.
std::string pickStreamUrl(std::string_view playlist);

// What the network loop does with a stream response, decided from its head in this order: a
// status outside 2xx fails, a playlist content type ("mpegurl", "scpls") is read as a playlist, an
// AAC, MP4, Ogg or Opus content type fails, anything else (also none) is taken as the stream.
struct HeadDecision {
    enum class Kind { Stream, Playlist, Refused };
    Kind kind = Kind::Stream;
    std::string failure;  // the failure text when refused
};
HeadDecision decideHead(const http::ResponseInfo& head);
