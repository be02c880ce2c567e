// Playlist addresses, playlist texts and the head decision of a stream response.
#include "radio/StreamAddress.h"

#include "radio/RadioTexts.h"

namespace {

// Helpers for starting a station. isPlaylistAddress judges by the address alone, pickStreamUrl
// takes the first http(s) line of an M3U or PLS text, and decideHead sorts a response into stream,
// playlist or refusal by status and content type. Letter case is folded for ASCII only, and
// content types are matched by substring.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string_view trimLine(std::string_view line) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    return line;
}

bool isStreamAddress(std::string_view text) {
    return text.size() > 6 && (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0);
}

}  // namespace

bool isPlaylistAddress(std::string_view url) {
    const std::string path = lowerAscii(url.substr(0, url.find('?')));
    return endsWith(path, ".m3u") || endsWith(path, ".pls") || endsWith(path, ".m3u8");
}

std::string pickStreamUrl(std::string_view playlist) {
    // An HLS playlist names segments, not one stream, so any "#EXT-X-" gives no address.
    if (playlist.find("#EXT-X-") != std::string_view::npos) return {};
    while (!playlist.empty()) {
        const size_t feed = playlist.find('\n');
        std::string_view line = trimLine(playlist.substr(0, feed));
        playlist.remove_prefix(feed == std::string_view::npos ? playlist.size() : feed + 1);
        if (line.size() >= 5 && lowerAscii(line.substr(0, 4)) == "file") {
            const size_t equals = line.find('=');
            if (equals == std::string_view::npos) continue;
            line = trimLine(line.substr(equals + 1));
        }
        if (isStreamAddress(line)) return std::string(line);
    }
    return {};
}

HeadDecision decideHead(const http::ResponseInfo& head) {
    if (head.status < 200 || head.status > 299) return {HeadDecision::Kind::Refused, serverStatusText(head.status)};
    const std::string& type = head.contentType;  // lower-cased by the client
    auto has = [&](std::string_view part) { return type.find(part) != std::string::npos; };
    // Playlist types are tested before the refused formats. Because the test is a substring, both
    // "audio/ogg" and "application/ogg" are refused.
    if (has("mpegurl") || has("scpls")) return {HeadDecision::Kind::Playlist, {}};
    if (has("aac") || has("mp4") || has("ogg") || has("opus"))
        return {HeadDecision::Kind::Refused, unsupportedFormatText(type)};
    // Any other type, e.g. "audio/mpeg", or no type at all, is taken as the stream.
    return {};
}
