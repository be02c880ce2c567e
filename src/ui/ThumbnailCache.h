// Small cover textures for lists (album grid, track rows, station logos, the party card): answers
// at once with what it has, loads missing pictures newest first on one worker thread, shrinks
// them to at most 160 × 160 and makes their textures in `pump` on the main thread. Keeps at most
// 160 textures, forgetting the least recently used.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

class ImageTextures;

struct ThumbnailJob {
    std::string key;
    std::filesystem::path path;  // a track; empty for a picture address
    std::string address;         // "http://" or "https://"; empty for a track
};

// The picture bytes of a job (worker thread); empty when there are none. `stop` is set when the
// cache goes and should end a transfer.
using ThumbnailLoader = std::function<std::string(const ThumbnailJob& job, const std::atomic<bool>& stop)>;

// Tracks through readCover, addresses through http::fetch with a limit of 1 MiB.
ThumbnailLoader readOrFetchThumbnail();

class ThumbnailCache {
public:
    static constexpr size_t kMaxEntries = 160;
    static constexpr size_t kMaxJobs = 400;

    // Starts the worker. `textures` must outlive the cache.
    explicit ThumbnailCache(ImageTextures& textures, ThumbnailLoader loader = readOrFetchThumbnail());
    // Stops the worker (a running download is cancelled), joins it and deletes every texture.
    ~ThumbnailCache();
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    // Main thread only, like every member below.
    // The thumbnail of a track's cover: 0 while loading, without a cover or after a failure.
    unsigned request(const std::filesystem::path& path);
    // The thumbnail of a picture on the web; any address but http:// or https:// answers 0 and
    // starts nothing.
    unsigned requestUrl(std::string_view address);
    // Once per frame before drawing: deletes textures dropped since the last pump (draw lists of
    // the frame before may still have used them) and turns finished loads into textures.
    void pump();
    // Forgets the track's entry, so the next request loads the picture again.
    void invalidate(const std::filesystem::path& path);

    size_t entryCount() const { return entries_.size(); }
    size_t textureCount() const;
    bool done(std::string_view key) const;  // the entry's load has finished (with or without a picture)
    struct Size {
        int width = 0, height = 0;
    };
    Size size(std::string_view key) const;

private:
    struct Entry {
        unsigned texture = 0;
        int width = 0, height = 0;
        bool done = false;
        uint64_t frame = 0;  // the pump count when it was last asked for
        std::list<std::string>::iterator recency;
    };
    struct Finished {
        std::string key;
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;  // empty: no picture
    };

    unsigned lookup(std::string key, const std::filesystem::path& path, std::string_view address);
    void evict();
    void drop(std::unordered_map<std::string, Entry>::iterator it);
    void run();

    ImageTextures& textures_;
    const ThumbnailLoader loader_;

    // Main thread only.
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> recency_;  // most recently used first
    std::vector<unsigned> doomed_;    // deleted in the next pump
    uint64_t frame_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<ThumbnailJob> jobs_;   // guarded by mutex_; the newest at the back
    std::vector<Finished> finished_;  // guarded by mutex_
    std::atomic<bool> stop_{false};   // set under mutex_; also the downloads' cancel flag
    std::thread worker_;              // started last, joined by the destructor
};
