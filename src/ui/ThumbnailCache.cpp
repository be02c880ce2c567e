// ThumbnailCache: lookups and eviction on the main thread, loading and shrinking on the worker,
// textures in pump.
#include "ui/ThumbnailCache.h"

#include <span>

#include "library/Tags.h"
#include "net/Http.h"
#include "platform/ThreadName.h"
#include "render/ImageTexture.h"
#include "ui/ImageTextures.h"
#include "ui/ThumbnailDecode.h"

namespace {

// The limit passed to http::fetch for a picture address.
constexpr size_t kDownloadLimit = 1048576;  // 1 MiB

bool isWebAddress(std::string_view address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

}  // namespace

ThumbnailLoader readOrFetchThumbnail() {
    // An address is used in preference to a path. If http::fetch returns anything non-empty, the
    // bytes are cleared and the job counts as having no picture.
    return [](const ThumbnailJob& job, const std::atomic<bool>& stop) {
        std::string bytes;
        if (!job.address.empty()) {
            if (!http::fetch(job.address, bytes, kDownloadLimit, stop).empty()) bytes.clear();
        } else if (!job.path.empty()) {
            bytes = readCover(job.path);
        }
        return bytes;
    };
}

ThumbnailCache::ThumbnailCache(ImageTextures& textures, ThumbnailLoader loader)
    : textures_(textures), loader_(std::move(loader)) {
    // The worker starts in the body, after every member is constructed, because run reads them at
    // once.
    worker_ = std::thread(&ThumbnailCache::run, this);
}

ThumbnailCache::~ThumbnailCache() {
    {
        std::lock_guard lock(mutex_);
        // stop_ is set under the mutex so the worker cannot check its wait condition between the
        // store and the notify, and then miss the wake.
        stop_ = true;
    }
    wake_.notify_all();
    // Joining comes before any texture is deleted. Then the textures waiting for the next pump and
    // those of every remaining entry are destroyed.
    worker_.join();
    for (unsigned id : doomed_) textures_.destroy(id);
    for (auto& [key, entry] : entries_) textures_.destroy(entry.texture);
}

// ---- main thread ----

unsigned ThumbnailCache::request(const std::filesystem::path& path) {
    if (path.empty()) return 0;
    return lookup(path.string(), path, {});
}

unsigned ThumbnailCache::requestUrl(std::string_view address) {
    if (!isWebAddress(address)) return 0;
    // The "url:" prefix keeps web keys apart from file keys. invalidate looks up only plain path
    // strings.
    std::string key = "url:";
    key += address;
    return lookup(std::move(key), {}, address);
}

// On a hit, the key moves to the front of the recency list, the entry is stamped with this pump
// count, and the texture is returned (0 until it is loaded). On a miss, an empty entry is made and
// a job is queued, and the answer is 0.
unsigned ThumbnailCache::lookup(std::string key, const std::filesystem::path& path, std::string_view address) {
    if (auto it = entries_.find(key); it != entries_.end()) {
        Entry& entry = it->second;
        recency_.splice(recency_.begin(), recency_, entry.recency);
        entry.frame = frame_;
        return entry.texture;
    }
    recency_.push_front(key);
    Entry entry;
    entry.frame = frame_;
    entry.recency = recency_.begin();
    ThumbnailJob job{key, path, std::string(address)};
    entries_.emplace(std::move(key), entry);
    std::string droppedKey;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // At most kMaxJobs (400) jobs wait. The 401st pushes out the oldest, which sits at the
        // front, while the worker takes from the back.
        if (jobs_.size() > kMaxJobs) {
            droppedKey = std::move(jobs_.front().key);
            jobs_.pop_front();
        }
    }
    wake_.notify_one();
    // A dropped job's entry goes too, so asking again queues it again.
    if (!droppedKey.empty())
        if (auto it = entries_.find(droppedKey); it != entries_.end() && !it->second.done) drop(it);
    evict();
    return 0;
}

// Removes least recently used entries beyond the limit, but none asked for since the last pump:
// those may be on screen this frame.
void ThumbnailCache::evict() {
    // Eviction stops at the first least recently used entry stamped with the current pump count.
    // For example, 200 different requests within one frame keep all 200 entries until later pumps
    // advance frame_.
    while (entries_.size() > kMaxEntries) {
        auto it = entries_.find(recency_.back());
        if (it->second.frame == frame_) return;
        drop(it);
    }
}

void ThumbnailCache::drop(std::unordered_map<std::string, Entry>::iterator it) {
    // The texture is only queued in doomed_, because the previous frame's draw lists may still use
    // it. pump or the destructor deletes it.
    if (it->second.texture) doomed_.push_back(it->second.texture);
    recency_.erase(it->second.recency);
    entries_.erase(it);
}

void ThumbnailCache::invalidate(const std::filesystem::path& path) {
    // A job already queued for this path still runs. If its result comes back after the entry is
    // gone, pump skips it.
    if (auto it = entries_.find(path.string()); it != entries_.end()) drop(it);
}

void ThumbnailCache::pump() {
    // Deleting doomed textures and advancing frame_ come first. Entries stamped with the previous
    // count then become evictable in the evict call at the end.
    for (unsigned id : doomed_) textures_.destroy(id);
    doomed_.clear();
    ++frame_;
    std::vector<Finished> finished;
    {
        std::lock_guard lock(mutex_);
        // Swapping under the lock keeps the worker blocked only for the exchange, not for the
        // texture creation.
        finished.swap(finished_);
    }
    for (Finished& result : finished) {
        auto it = entries_.find(result.key);
        if (it == entries_.end()) continue;  // evicted meanwhile
        Entry& entry = it->second;
        // done is set even when no picture arrived, so done() can be true while the texture stays
        // 0.
        entry.done = true;
        if (result.rgba.empty()) continue;
        DecodedImage image;
        image.width = result.width;
        image.height = result.height;
        image.rgba = std::move(result.rgba);
        const unsigned texture = textures_.create(image);
        // If texture creation fails, the entry is left done with the texture it had.
        if (!texture) continue;
        textures_.destroy(entry.texture);
        entry.texture = texture;
        entry.width = image.width;
        entry.height = image.height;
    }
    evict();
}

size_t ThumbnailCache::textureCount() const {
    size_t n = 0;
    for (const auto& [key, entry] : entries_) n += entry.texture != 0;
    return n;
}

bool ThumbnailCache::done(std::string_view key) const {
    const auto it = entries_.find(std::string(key));
    return it != entries_.end() && it->second.done;
}

ThumbnailCache::Size ThumbnailCache::size(std::string_view key) const {
    const auto it = entries_.find(std::string(key));
    if (it == entries_.end()) return {};
    return {it->second.width, it->second.height};
}

// ---- worker ----

void ThumbnailCache::run() {
    setCurrentThreadName("thumbnails");
    std::unique_lock lock(mutex_);
    for (;;) {
        // The worker sleeps until there is a job or a stop. Jobs still queued at a stop are
        // dropped.
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        ThumbnailJob job = std::move(jobs_.back());  // what was asked for last is on screen now
        jobs_.pop_back();
        // The lock is released while loading and decoding, so the main thread can keep queueing
        // jobs. It is taken again before the result is pushed and before the next wait.
        lock.unlock();
        const std::string bytes = loader_(job, stop_);
        Finished result;
        result.key = std::move(job.key);
        // Empty bytes or a failed decode produce a Finished with empty rgba. pump marks that entry
        // done without a texture.
        if (!bytes.empty()) {
            if (std::optional<DecodedImage> thumbnail =
                    decodeThumbnail(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))) {
                result.width = thumbnail->width;
                result.height = thumbnail->height;
                result.rgba = std::move(thumbnail->rgba);
            }
        }
        lock.lock();
        finished_.push_back(std::move(result));
    }
}
