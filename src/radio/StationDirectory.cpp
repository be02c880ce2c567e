// The directory client's workers: search over the servers in turn, the list downloads and the
// click reports.
#include "radio/StationDirectory.h"

#include <cstdlib>
#include <utility>

#include "net/Http.h"
#include "platform/Log.h"

namespace {

// Download ceilings: 4 MiB for search results and tags, 2 MiB for countries and 64 KiB for a click
// response.
constexpr size_t kSearchLimitBytes = 4u << 20;
constexpr size_t kCountriesLimitBytes = 2u << 20;
constexpr size_t kTagsLimitBytes = 4u << 20;
constexpr size_t kClickLimitBytes = 64u << 10;

std::string hostAddress(std::string_view host) {
    return "https://" + std::string(host);
}

}  // namespace

DirectoryAddresses directoryAddresses() {
    // A non-empty environment value replaces the built-in servers, with no mirrors and with
    // countClicks false.
    if (const char* value = std::getenv(kRadioApiVariable); value && *value) return {value, {}, false};
    return {hostAddress(PULSORIA_RADIO_DIRECTORY_HOST),
            {hostAddress(PULSORIA_RADIO_MIRROR_1), hostAddress(PULSORIA_RADIO_MIRROR_2),
             hostAddress(PULSORIA_RADIO_MIRROR_3)},
            true};
}

// Ready with results and Idle both return the empty string.
const char* searchStatusText(SearchState state, size_t resultCount) {
    switch (state) {
        case SearchState::Searching:
            return "Suche läuft …";
        case SearchState::Failed:
            return "Senderliste nicht erreichbar.";
        case SearchState::Ready:
            return resultCount == 0 ? "Keine MP3-Sender gefunden." : "";
        case SearchState::Idle:
            break;
    }
    return "";
}

StationDirectory::StationDirectory(DirectoryAddresses addresses) : addresses_(std::move(addresses)) {}

// All three flags are set before any join, so each worker can see its cancel while an earlier one
// is still being joined.
StationDirectory::~StationDirectory() {
    searchCancel_ = true;
    listsCancel_ = true;
    clickCancel_ = true;
    if (searchThread_.joinable()) searchThread_.join();
    if (listsThread_.joinable()) listsThread_.join();
    if (clickThread_.joinable()) clickThread_.join();
}

// ---- search ----

void StationDirectory::search(const SearchFilter& filter) {
    // A running search is cancelled and joined before the next one starts, so only one worker
    // writes results_. Searching is stored before the thread starts, so a caller polling right
    // away sees it.
    searchCancel_ = true;
    if (searchThread_.joinable()) searchThread_.join();
    searchCancel_ = false;
    state_.store(int(SearchState::Searching), std::memory_order_release);
    searchThread_ = std::thread(&StationDirectory::runSearch, this, filter);
}

std::vector<Station> StationDirectory::results() const {
    std::lock_guard lock(mutex_);
    return results_;
}

std::string StationDirectory::searchError() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// Servers are tried base first, then each mirror in order. The first non-empty body wins, and its
// parsed list replaces results_ even when that list is empty. A cancelled search returns without
// touching results or state. If every server fails, the error is the last fetch failure, or
// kNoDirectoryText when every server gave an empty body.
void StationDirectory::runSearch(SearchFilter filter) {
    const std::string path = searchPath(filter);
    std::vector<std::string> servers = {addresses_.base};
    servers.insert(servers.end(), addresses_.mirrors.begin(), addresses_.mirrors.end());
    std::string error = kNoDirectoryText;  // an empty body carries the previous error on
    for (const std::string& server : servers) {
        if (searchCancel_) return;
        std::string body;
        const std::string failure = http::fetch(server + path, body, kSearchLimitBytes, searchCancel_);
        if (searchCancel_) return;
        if (!failure.empty()) error = failure;
        if (!failure.empty() || body.empty()) {
            logWarn("Sendersuche über {} fehlgeschlagen: {}", server, error);
            continue;
        }
        std::vector<Station> stations = parseSearchResults(body);
        {
            std::lock_guard lock(mutex_);
            results_ = std::move(stations);
            error_.clear();
        }
        // The version rises only after the results are stored, so a reader that sees the new
        // number finds the new list.
        resultsVersion_.fetch_add(1, std::memory_order_acq_rel);
        state_.store(int(SearchState::Ready), std::memory_order_release);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        results_.clear();
        error_ = error;
    }
    resultsVersion_.fetch_add(1, std::memory_order_acq_rel);
    state_.store(int(SearchState::Failed), std::memory_order_release);
}

// ---- countries and genres ----

void StationDirectory::loadLists(bool german) {
    // Runs once per object. The built-in lists are published at once, and the downloads may
    // replace them later.
    if (listsStarted_) return;
    listsStarted_ = true;
    {
        std::lock_guard lock(mutex_);
        countries_ = builtInCountries(german);
        tags_ = builtInTags();
    }
    listsVersion_.fetch_add(1, std::memory_order_acq_rel);
    listsRunning_ = true;
    listsThread_ = std::thread(&StationDirectory::runLists, this, german);
}

std::vector<Country> StationDirectory::countries() const {
    std::lock_guard lock(mutex_);
    return countries_;
}

std::vector<Tag> StationDirectory::tags() const {
    std::lock_guard lock(mutex_);
    return tags_;
}

// Both lists come from the base server only, with no mirrors. A failed fetch or an empty parse
// keeps the built-in list, and the tags download is skipped after a cancel.
void StationDirectory::runLists(bool german) {
    std::string body;
    std::string error =
        http::fetch(addresses_.base + std::string(kCountriesPath), body, kCountriesLimitBytes, listsCancel_);
    if (std::vector<Country> countries = parseCountries(body, german); !countries.empty()) {
        std::lock_guard lock(mutex_);
        countries_ = std::move(countries);
        listsVersion_.fetch_add(1, std::memory_order_acq_rel);
    } else if (!listsCancel_) {
        logWarn("Länderliste nicht geladen: {}", error.empty() ? "keine Einträge" : error);
    }
    if (!listsCancel_) {
        error = http::fetch(addresses_.base + std::string(kTagsPath), body, kTagsLimitBytes, listsCancel_);
        if (std::vector<Tag> tags = parseTags(body); !tags.empty()) {
            std::lock_guard lock(mutex_);
            tags_ = std::move(tags);
            listsVersion_.fetch_add(1, std::memory_order_acq_rel);
        } else if (!listsCancel_) {
            logWarn("Genreliste nicht geladen: {}", error.empty() ? "keine Einträge" : error);
        }
    }
    // listsRunning_ falls to false after both downloads, or after a cancel.
    listsRunning_.store(false, std::memory_order_release);
}

// ---- click counting ----

void StationDirectory::countClick(const std::string& stationuuid) {
    // Ids are queued under the lock and drained by a single worker. The worker clears
    // clickRunning_ under this same lock just before it returns, so an id pushed here is either
    // taken by the running worker or starts a new one.
    if (!addresses_.countClicks || stationuuid.empty()) return;
    std::lock_guard lock(mutex_);
    clicks_.push_back(stationuuid);
    if (clickRunning_) return;
    // The previous worker has left its loop (it cleared clickRunning_ under this lock).
    if (clickThread_.joinable()) clickThread_.join();
    clickRunning_ = true;
    clickThread_ = std::thread(&StationDirectory::runClicks, this);
}

// Takes one id at a time from the front, so clicks are reported in order. A failure is logged and
// not retried.
void StationDirectory::runClicks() {
    while (!clickCancel_) {
        std::string id;
        {
            std::lock_guard lock(mutex_);
            if (clicks_.empty()) {
                clickRunning_ = false;
                return;
            }
            id = std::move(clicks_.front());
            clicks_.pop_front();
        }
        std::string body;
        const std::string error = http::fetch(addresses_.base + clickPath(id), body, kClickLimitBytes, clickCancel_);
        if (!error.empty() && !clickCancel_) logWarn("Senderklick nicht gezählt: {}", error);
    }
}
