// LyricsService: one worker thread per request, results handed over in a single slot under a
// lock, keys compared on the main thread.
#include "lyrics/LyricsService.h"

LyricsService::LyricsService(std::filesystem::path cacheDir) : cacheDir_(std::move(cacheDir)) {}

LyricsService::~LyricsService() {
    reset();
}

void LyricsService::cancelAllLocked() {
    for (auto& lookup : lookups_) lookup->cancel = true;
}

void LyricsService::request(const std::string& key, const std::string& artist, const std::string& title,
                            const std::string& album, double durationSeconds, const std::filesystem::path& trackPath) {
    if (key == key_) return;
    {
        std::lock_guard lock(mutex_);
        cancelAllLocked();
        posted_.reset();
    }
    key_ = key;
    state_ = Searching;
    lyrics_ = {};
    auto lookup = std::make_unique<Lookup>();
    Lookup& started = *lookup;
    lookups_.push_back(std::move(lookup));
    started.thread = std::thread(&LyricsService::run, this, std::ref(started), key, artist, title, album,
                                 durationSeconds, trackPath, allowOnline_);
}

// Worker thread: must not touch the main thread's members.
void LyricsService::run(Lookup& lookup, std::string key, std::string artist, std::string title, std::string album,
                        double durationSeconds, std::filesystem::path trackPath, bool allowOnline) {
    LookupResult result =
        findLyrics(cacheDir_, lookup.cancel, artist, title, album, durationSeconds, trackPath, allowOnline);
    {
        // Checked under the lock that request() and reset() cancel under: a lookup cancelled
        // before it posts never replaces the result of a newer one.
        std::lock_guard lock(mutex_);
        if (!lookup.cancel.load()) posted_ = std::make_unique<Posted>(Posted{std::move(key), std::move(result)});
    }
    lookup.finished = true;
}

void LyricsService::poll() {
    for (auto it = lookups_.begin(); it != lookups_.end();) {
        if ((*it)->finished.load()) {
            (*it)->thread.join();
            it = lookups_.erase(it);
        } else {
            ++it;
        }
    }
    std::unique_ptr<Posted> posted;
    {
        std::lock_guard lock(mutex_);
        posted = std::move(posted_);
    }
    if (!posted || posted->key != key_) return;
    if (posted->result.status == LookupStatus::Found) {
        lyrics_ = std::move(posted->result.lyrics);
        state_ = Found;
    } else {
        state_ = Nothing;
    }
}

void LyricsService::reset() {
    {
        std::lock_guard lock(mutex_);
        cancelAllLocked();
        posted_.reset();
    }
    for (auto& lookup : lookups_) lookup->thread.join();
    lookups_.clear();
    key_.clear();
    state_ = Idle;
    lyrics_ = {};
}
