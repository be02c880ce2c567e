// Looking up the lyrics of one track, in a fixed order: an ".lrc" file beside the music file,
// the lyrics cache (K.lrc), a remembered miss (K.none, 7 days), then the online lyrics service.
// Shared by the lyrics service (what plays now) and the karaoke checker (the whole library).
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lyrics/Lyrics.h"
#include "net/Json.h"
#include "net/PercentEncode.h"  // the lookup addresses encode artist, title and album

enum class LookupStatus { Found = 0, NothingFound = 1, Failed = 2 };  // Failed: error or cancelled

struct LookupResult {
    LookupStatus status = LookupStatus::NothingFound;
    Lyrics lyrics;
    bool wentOnline = false;  // the online step was entered
};

// Environment variable that replaces the lyrics service's address (scheme and host, no path);
// used unchanged when set and not empty.
inline constexpr const char* kLyricsApiVariable = "PULSORIA_LYRICS_API";
inline constexpr double kNoneSeconds = 604800.0;  // a remembered miss keeps the service unasked this long

// The lyrics service's base address: the environment variable, else the built-in https address.
std::string lyricsApiBase();

// Seconds since 1970 UTC from the system clock.
double epochSeconds();

// Blocking; worker threads only. `cancel` ends a running request (then the result is Failed and
// nothing is cached). `now` (seconds since 1970) dates the miss records.
LookupResult findLyrics(const std::filesystem::path& cacheDir, const std::atomic<bool>& cancel, std::string_view artist,
                        std::string_view title, std::string_view album, double durationSeconds,
                        const std::filesystem::path& trackPath, bool allowOnline, double now = epochSeconds());

// ---- pieces of the lookup, pure ----

// The sidecar names to try for a music file, best first: ".lrc", then every other spelling of
// the extension's case (the file system is case-sensitive; the files come from systems that
// are not).
std::vector<std::filesystem::path> sidecarCandidates(const std::filesystem::path& trackPath);

// Whether a K.none file's content (seconds since 1970 as text) still holds at `now`: younger
// than 7 days and not in the future (a clock change or a damaged file must not block lookups).
bool missIsFresh(std::string_view noneText, double now);

// "/api/get?artist_name=…&track_name=…[&album_name=…][&duration=…]" after the base address.
std::string lyricsGetUrl(std::string_view base, std::string_view artist, std::string_view title, std::string_view album,
                         double durationSeconds);
// "/api/search?track_name=…&artist_name=…" after the base address.
std::string lyricsSearchUrl(std::string_view base, std::string_view artist, std::string_view title);

// The lyrics of one service record: "syncedLyrics" when it gives lines, else "plainLyrics";
// "instrumental": true marks the track instrumental.
Lyrics lyricsFromRecord(const net::JsonValue& record);

// Index of the best search candidate for a track of `durationSeconds` (0 = unknown), or none.
// Score = |duration difference| (candidates more than 8 s off are skipped; 4 when either
// duration is unknown) + 5 without synced lyrics; the first of equal scores wins.
std::optional<size_t> pickSearchCandidate(const net::JsonValue& candidates, double durationSeconds);
