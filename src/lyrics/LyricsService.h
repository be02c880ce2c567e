// The lyrics of what plays now: each request runs findLyrics on a worker thread of its own; the
// main thread polls the result every frame. A new request cancels the lookups still running,
// and a late result of an earlier request is dropped.
#pragma once

#include <atomic>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lyrics/LyricsLookup.h"

class LyricsService {
public:
    enum State { Idle = 0, Searching = 1, Found = 2, Nothing = 3 };

    explicit LyricsService(std::filesystem::path cacheDir);
    // Cancels and joins every lookup.
    ~LyricsService();
    LyricsService(const LyricsService&) = delete;
    LyricsService& operator=(const LyricsService&) = delete;

    // Main thread only, like every member below.
    // Whether lookups may ask the online service (the setting lyrics_online); read per request.
    void setAllowOnline(bool allow) { allowOnline_ = allow; }
    // Starts a lookup when `key` differs from the current key: the running lookups are told to
    // cancel, the key is replaced and the state becomes Searching.
    void request(const std::string& key, const std::string& artist, const std::string& title, const std::string& album,
                 double durationSeconds, const std::filesystem::path& trackPath);
    // Every frame: joins finished workers and takes a result posted for the current key.
    void poll();
    // Cancels and joins every lookup and forgets the key and the lyrics.
    void reset();

    State state() const { return state_; }
    const Lyrics& lyrics() const { return lyrics_; }  // valid in state Found
    const std::string& key() const { return key_; }

private:
    struct Lookup {
        std::thread thread;
        std::atomic<bool> cancel{false};    // set by the main thread under mutex_
        std::atomic<bool> finished{false};  // set by the worker as its last act
    };
    struct Posted {
        std::string key;
        LookupResult result;
    };

    void run(Lookup& lookup, std::string key, std::string artist, std::string title, std::string album,
             double durationSeconds, std::filesystem::path trackPath, bool allowOnline);
    void cancelAllLocked();

    const std::filesystem::path cacheDir_;  // immutable after construction

    // Main thread only.
    bool allowOnline_ = true;
    std::string key_;
    State state_ = Idle;
    Lyrics lyrics_;
    std::list<std::unique_ptr<Lookup>> lookups_;  // running or finished, not yet joined

    std::mutex mutex_;
    std::unique_ptr<Posted> posted_;  // guarded by mutex_; the newest result, one slot
};
