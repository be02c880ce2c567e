// Client of the public station directory: the station search over the default address and its
// mirrors, the country and genre lists, and click counting. Every request runs on a worker this
// object owns; a new search cancels the running one, and destruction cancels and joins them all.
// The interface polls the states and reads copies under the lock. Main thread calls only.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "radio/DirectoryData.h"
#include "radio/Station.h"

inline constexpr const char* kRadioApiVariable = "PULSORIA_RADIO_API";
inline constexpr const char* kNoDirectoryText = "Keine Verbindung zur Senderdatenbank";

struct DirectoryAddresses {
    std::string base;                  // default address ("https://host", no trailing slash)
    std::vector<std::string> mirrors;  // tried after `base` by the search, in this order
    bool countClicks = true;           // report started stations to the directory
};

// The build's directory and mirrors, or only PULSORIA_RADIO_API (no mirrors, no click counting)
// when that variable is set and not empty.
DirectoryAddresses directoryAddresses();

enum class SearchState : int { Idle = 0, Searching = 1, Ready = 2, Failed = 3 };

// What the radio panel shows in place of results (German): "Suche läuft …" while searching, the
// failure text, or the text for an empty result; empty when there are results to show.
const char* searchStatusText(SearchState state, size_t resultCount);

class StationDirectory {
public:
    explicit StationDirectory(DirectoryAddresses addresses = directoryAddresses());
    ~StationDirectory();
    StationDirectory(const StationDirectory&) = delete;
    StationDirectory& operator=(const StationDirectory&) = delete;

    // Cancels and joins the running search, then searches on a new worker (state Searching).
    void search(const SearchFilter& filter);
    SearchState searchState() const { return SearchState(state_.load(std::memory_order_acquire)); }
    std::vector<Station> results() const;
    std::string searchError() const;  // the last failure's text, empty after success
    // Grows whenever results or lists are published, so a reader copies them only when they changed.
    uint64_t resultsVersion() const { return resultsVersion_.load(std::memory_order_acquire); }
    uint64_t listsVersion() const { return listsVersion_.load(std::memory_order_acquire); }

    // The first call fills the built-in countries and genres at once and downloads the
    // directory's lists on a worker; later calls do nothing.
    void loadLists(bool german);
    std::vector<Country> countries() const;
    std::vector<Tag> tags() const;
    bool listsDownloading() const { return listsRunning_.load(std::memory_order_acquire); }

    // Reports a started station to the directory (best effort, on the click worker); nothing when
    // click counting is off or the id is empty.
    void countClick(const std::string& stationuuid);
    bool countsClicks() const { return addresses_.countClicks; }

private:
    void runSearch(SearchFilter filter);
    void runLists(bool german);
    void runClicks();

    const DirectoryAddresses addresses_;  // immutable after construction

    // ---- search worker ----
    std::thread searchThread_;
    std::atomic<bool> searchCancel_{false};
    std::atomic<int> state_{int(SearchState::Idle)};

    // ---- list worker ----
    std::thread listsThread_;
    std::atomic<bool> listsCancel_{false};
    std::atomic<bool> listsRunning_{false};
    bool listsStarted_ = false;  // main thread only

    // ---- click worker: takes ids from the queue until it is empty ----
    std::thread clickThread_;
    std::atomic<bool> clickCancel_{false};
    bool clickRunning_ = false;       // guarded by mutex_
    std::deque<std::string> clicks_;  // guarded by mutex_

    std::atomic<uint64_t> resultsVersion_{0};
    std::atomic<uint64_t> listsVersion_{0};
    mutable std::mutex mutex_;
    std::vector<Station> results_;    // guarded by mutex_
    std::string error_;               // guarded by mutex_
    std::vector<Country> countries_;  // guarded by mutex_
    std::vector<Tag> tags_;           // guarded by mutex_
};
