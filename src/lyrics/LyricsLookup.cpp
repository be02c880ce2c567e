// findLyrics: the four steps of a lookup (sidecar, cache, remembered miss, online service) and
// the cache writes that follow an online answer.
#include "lyrics/LyricsLookup.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "lyrics/LyricsKey.h"
#include "net/Http.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kRecordLimit = size_t(1) << 20;  // one record from "/api/get"
constexpr size_t kSearchLimit = size_t(2) << 20;  // the candidate list from "/api/search"
// A K.none file over 64 bytes reads as empty, and missIsFresh then rejects it, so the service is
// asked again.
constexpr size_t kNoneLimit = 64;

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Lyrics from an LRC file, empty when it is missing, unreadable, too large or says nothing.
Lyrics lyricsFromFile(const fs::path& path) {
    // readTextFile gives "" on failure, and parseLrc("") yields no lines, so every failure ends as
    // empty Lyrics.
    return isRegularFile(path) ? parseLrc(readTextFile(path, kLrcFileLimit)) : Lyrics{};
}

void writeCacheFile(const fs::path& path, std::string_view content) {
    // A failed cache write is only logged; the caller still gets the lyrics that were found.
    if (const std::string error = writeFileAtomically(path, content); !error.empty())
        logWarn("Songtext-Cache nicht schreibbar ({}): {}", path.string(), error);
}

LookupResult found(Lyrics lyrics, bool wentOnline) {
    return {LookupStatus::Found, std::move(lyrics), wentOnline};
}

}  // namespace

std::string lyricsApiBase() {
    if (const char* value = std::getenv(kLyricsApiVariable); value && *value) return value;
    return PULSORIA_LYRICS_API_DEFAULT;
}

double epochSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The local steps return Found with wentOnline false, or a default result (NothingFound,
// wentOnline false). Any return after the online step starts carries wentOnline true.
LookupResult findLyrics(const fs::path& cacheDir, const std::atomic<bool>& cancel, std::string_view artist,
                        std::string_view title, std::string_view album, double durationSeconds,
                        const fs::path& trackPath, bool allowOnline, double now) {
    // Beside the music file; of several spellings of the extension only the first present counts.
    if (!trackPath.empty()) {
        // The loop breaks at the first sidecar that exists, even when it gives empty lyrics. The
        // other spellings are then not tried, and the lookup moves on to the cache.
        for (const fs::path& sidecar : sidecarCandidates(trackPath)) {
            if (!isRegularFile(sidecar)) continue;
            if (Lyrics lyrics = parseLrc(readTextFile(sidecar, kLrcFileLimit)); !lyrics.empty())
                return found(std::move(lyrics), false);
            break;
        }
    }
    const std::string key = lyricsKey(artist, title);
    if (Lyrics cached = lyricsFromFile(cacheDir / (key + ".lrc")); !cached.empty())
        return found(std::move(cached), false);
    const fs::path nonePath = cacheDir / (key + ".none");
    // A fresh miss ends the lookup as NothingFound without going online, even when online lookups
    // are allowed.
    if (isRegularFile(nonePath) && missIsFresh(readTextFile(nonePath, kNoneLimit), now)) return {};
    if (!allowOnline) return {};

    LookupResult result;
    result.wentOnline = true;
    // Cancellation is checked before each network step and after each one. A cancelled lookup is
    // Failed and writes no cache file.
    if (cancel.load()) return {LookupStatus::Failed, {}, true};
    const std::string base = lyricsApiBase();
    std::string body;
    // An error here is not final: the search below decides.
    http::fetch(lyricsGetUrl(base, artist, title, album, durationSeconds), body, kRecordLimit, cancel);
    if (cancel.load()) return {LookupStatus::Failed, {}, true};
    Lyrics lyrics;
    if (!body.empty())
        if (const auto record = net::parseJson(body); record && record->kind() == net::JsonKind::Object)
            lyrics = lyricsFromRecord(*record);

    // The search also runs when the get record parsed but held no usable lyrics.
    if (lyrics.empty()) {
        http::Request request;
        request.url = lyricsSearchUrl(base, artist, title);
        request.headers.emplace_back("Accept", "application/json");
        int status = 0;
        body.clear();
        std::string error = http::send(request, status, body, kSearchLimit, cancel);
        if (cancel.load()) return {LookupStatus::Failed, {}, true};
        // A failing service must not be remembered as "no lyrics" for a week.
        if (error.empty() && (status < 200 || status > 299)) error = formatText("HTTP-Status {}", status);
        std::optional<net::JsonValue> candidates;
        if (error.empty()) {
            candidates = net::parseJson(body);
            if (!candidates || candidates->kind() != net::JsonKind::Array) error = "Antwort ist keine Trefferliste";
        }
        // Any error returns Failed before a K.none is written, so the next lookup asks the service
        // again.
        if (!error.empty()) {
            logWarn("Songtext: {}", error);
            return {LookupStatus::Failed, {}, true};
        }
        // When no candidate qualifies, `lyrics` stays empty and the miss is recorded below.
        if (const auto best = pickSearchCandidate(*candidates, durationSeconds))
            lyrics = lyricsFromRecord(candidates->items()[*best]);
    }

    // The folder is created before either write, because writeFileAtomically is given a path
    // inside it.
    ensureFolder(cacheDir);
    if (lyrics.empty()) {
        // The stored time is whole seconds: now 1000.7 is written as "1000", which missIsFresh
        // reads back as 1000.
        writeCacheFile(nonePath, std::to_string(static_cast<long long>(std::floor(now))));
        return result;
    }
    // The cache holds writeLrc's form, with times rounded to centiseconds. The next lookup reads
    // that file at the cache step.
    writeCacheFile(cacheDir / (key + ".lrc"), writeLrc(lyrics));
    logInfo("Songtext gefunden ({})", lyrics.synced ? "getaktet" : "ohne Zeiten");
    result.status = LookupStatus::Found;
    result.lyrics = std::move(lyrics);
    return result;
}
