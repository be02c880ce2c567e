// The pure rules of a lookup: sidecar names, the age of a remembered miss, the service's
// request addresses, reading its records and choosing among search candidates.
#include <charconv>
#include <cmath>

#include "lyrics/LyricsLookup.h"

namespace {

// The scores are in seconds, so the penalty for lacking synced lyrics weighs like five seconds of
// duration mismatch.
constexpr double kMaxDurationDiff = 8.0;       // seconds; candidates further off are skipped
constexpr double kUnknownDurationScore = 4.0;  // distance when either duration is unknown
constexpr double kPlainTextPenalty = 5.0;      // added for candidates without synced lyrics

// A missing field, a non-string and an empty string all count as no synced lyrics.
bool isNonEmptyString(const net::JsonValue* value) {
    return value && value->kind() == net::JsonKind::String && !value->text().empty();
}

}  // namespace

std::vector<std::filesystem::path> sidecarCandidates(const std::filesystem::path& trackPath) {
    // ".lrc" first, ".LRC" next, then the mixed spellings.
    constexpr unsigned kOrder[] = {0, 7, 1, 2, 3, 4, 5, 6};
    std::vector<std::filesystem::path> names;
    names.reserve(8);
    // Bit i of `upper` raises letter i+1 of ".lrc". For example, 1 gives ".Lrc", 2 gives ".lRc"
    // and 7 gives ".LRC". The list always has eight paths, one for each case spelling.
    for (unsigned upper : kOrder) {
        std::string extension = ".lrc";
        for (unsigned i = 0; i < 3; ++i)
            if (upper & (1u << i)) extension[1 + i] = char(extension[1 + i] - 32);
        // replace_extension works on a copy, so a track name without an extension gets ".lrc"
        // appended.
        names.push_back(std::filesystem::path(trackPath).replace_extension(extension));
    }
    return names;
}

// Example: a text of "1000" is fresh for now from 1000 up to, but not including, 1000 + 604800. An
// empty or blank text, trailing junk, or a time after now gives false.
bool missIsFresh(std::string_view noneText, double now) {
    constexpr std::string_view blanks = " \t\r\n";
    const size_t first = noneText.find_first_not_of(blanks);
    if (first == std::string_view::npos) return false;
    noneText = noneText.substr(first, noneText.find_last_not_of(blanks) - first + 1);
    double when = 0;
    const auto [end, error] = std::from_chars(noneText.data(), noneText.data() + noneText.size(), when);
    if (error != std::errc() || end != noneText.data() + noneText.size()) return false;
    return when <= now && now - when < kNoneSeconds;
}

std::string lyricsGetUrl(std::string_view base, std::string_view artist, std::string_view title, std::string_view album,
                         double durationSeconds) {
    std::string url(base);
    url += "/api/get?artist_name=" + percentEncode(artist) + "&track_name=" + percentEncode(title);
    if (!album.empty()) url += "&album_name=" + percentEncode(album);
    // Durations that are zero, negative, NaN or infinite are left out. Others are capped at 1e12
    // and rounded, so 215.6 is sent as "&duration=216".
    if (durationSeconds > 0 && std::isfinite(durationSeconds))
        url += "&duration=" + std::to_string(std::llround(std::min(durationSeconds, 1e12)));
    return url;
}

std::string lyricsSearchUrl(std::string_view base, std::string_view artist, std::string_view title) {
    std::string url(base);
    // The search sends only title and artist; duration is used later by pickSearchCandidate.
    url += "/api/search?track_name=" + percentEncode(title) + "&artist_name=" + percentEncode(artist);
    return url;
}

Lyrics lyricsFromRecord(const net::JsonValue& record) {
    Lyrics lyrics;
    const net::JsonValue* synced = net::find(record, "syncedLyrics");
    if (synced && synced->kind() == net::JsonKind::String) lyrics = parseLrc(synced->text());
    const net::JsonValue* plain = net::find(record, "plainLyrics");
    // The plain text is read only when the synced field gave no lines. An instrumental flag set
    // while parsing the synced text survives that replacement.
    if (lyrics.lines.empty() && plain && plain->kind() == net::JsonKind::String) {
        const bool instrumental = lyrics.instrumental;
        lyrics = parseLrc(plain->text());
        lyrics.instrumental = lyrics.instrumental || instrumental;
    }
    const net::JsonValue* instrumental = net::find(record, "instrumental");
    // The record's own "instrumental" field can only set the flag, never clear it.
    if (instrumental && instrumental->kind() == net::JsonKind::Bool && instrumental->boolean())
        lyrics.instrumental = true;
    return lyrics;
}

std::optional<size_t> pickSearchCandidate(const net::JsonValue& candidates, double durationSeconds) {
    std::optional<size_t> best;
    double bestScore = 0;
    const auto items = candidates.items();
    for (size_t i = 0; i < items.size(); ++i) {
        const net::JsonValue& candidate = items[i];
        if (candidate.kind() != net::JsonKind::Object) continue;
        const double duration = net::getNumber(candidate, "duration", 0.0);
        double distance = kUnknownDurationScore;
        if (durationSeconds > 0 && duration > 0) {
            distance = std::fabs(duration - durationSeconds);
            // Written as !(distance <= 8) so that a NaN distance is skipped as well.
            if (!(distance <= kMaxDurationDiff)) continue;
        }
        const double score =
            distance + (isNonEmptyString(net::find(candidate, "syncedLyrics")) ? 0.0 : kPlainTextPenalty);
        // The strict < keeps the first of equal scores. Example for a 200 s track: a 203 s synced
        // candidate scores 3, while a 200 s plain candidate scores 5, so the synced one wins.
        if (!best || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}
