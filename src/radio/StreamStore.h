// The received MP3 bytes of one station since it was tuned, kept up to a limit in 64 KiB blocks
// (dropping old data never moves stored bytes), with the song changes (`TitleMark`s) among them.
// Blocks are shared: a copy of a long range (a song capture) takes references under the mutex and
// copies the bytes outside it, so the network thread is never held up by it.
// The network thread appends, the decode thread reads (blocking until bytes arrive), the frame
// loop queries; all under one mutex, and readers wait on a condition variable that every append
// and the close wake.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// A song change: the title that begins at a byte position.
struct TitleMark {
    uint64_t position = 0;    // the live end when the title arrived
    std::string title;        // UTF-8
    bool startKnown = false;  // an earlier mark existed, so the change itself was seen
};

// Stored bytes [from, to) held by reference: valid after the store dropped or appended to the
// blocks, and readable on any thread without the store's mutex.
class StoreSpan {
public:
    uint64_t size() const { return size_; }
    // The bytes themselves (a copy).
    std::string bytes() const;

private:
    friend class StreamStore;
    struct Piece {
        std::shared_ptr<const std::vector<char>> block;  // keeps `data` alive
        const char* data = nullptr;
        size_t size = 0;
    };
    std::vector<Piece> pieces_;
    uint64_t size_ = 0;
};

class StreamStore {
public:
    static constexpr size_t kBlockBytes = 65536;
    static constexpr uint64_t kLimitBytes = 50331648;  // 48 MiB

    StreamStore() = default;
    StreamStore(const StreamStore&) = delete;
    StreamStore& operator=(const StreamStore&) = delete;

    // ---- network thread ----
    // Appends audio bytes at the live end, drops the oldest blocks beyond the limit (and the marks
    // before the oldest byte, keeping the one in force there) and wakes the readers.
    void append(std::string_view bytes);
    // Appends a mark at the live end; false (nothing added) when the last mark has the same title.
    bool addTitle(const std::string& title);

    // ---- decode thread ----
    // Copies stored bytes from `position` (moved up to the oldest byte when it is older) into
    // `out`, at most `maxBytes`, and advances `position`. Waits in 50-ms slices while nothing is
    // there yet; returns 0 once the store is closed (and read to its end) or `stop` is set.
    size_t read(uint64_t& position, char* out, size_t maxBytes, const std::atomic<bool>& stop);

    // ---- any thread ----
    // No more bytes will come: wakes every reader.
    void close();
    bool closed() const;
    uint64_t oldest() const;
    uint64_t liveEnd() const;
    std::vector<TitleMark> titleMarks() const;
    // The stored bytes in [from, to), clamped to what is stored; never waits.
    std::string copy(uint64_t from, uint64_t to) const { return span(from, to).bytes(); }
    // The same by reference: the mutex is held only to take the block references.
    StoreSpan span(uint64_t from, uint64_t to) const;
    size_t blockCount() const;

private:
    struct Block {
        uint64_t start = 0;
        // Every block but the last holds kBlockBytes and never changes again; the last one only
        // grows within its reserved capacity, so bytes already stored never move.
        std::shared_ptr<std::vector<char>> bytes;
    };

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Block> blocks_;           // guarded by mutex_
    std::deque<TitleMark> marks_;        // guarded by mutex_
    uint64_t oldest_ = 0, liveEnd_ = 0;  // guarded by mutex_
    bool closed_ = false;                // guarded by mutex_
};

// The decoder's view of the store from a start position, with the seeks a decoder may ask for:
// back inside the bytes it read while it was still detecting the format, and forward (skipping).
// Offsets are relative to the start position. Used by the decode thread only.
class StoreReader {
public:
    StoreReader(StreamStore& store, uint64_t start, const std::atomic<bool>& stop)
        : store_(store), stop_(stop), start_(start), position_(start) {}

    // Blocking read (see StreamStore::read); 0 = the end.
    size_t read(char* out, size_t maxBytes) { return store_.read(position_, out, maxBytes, stop_); }
    // lseek semantics (SEEK_SET, SEEK_CUR; SEEK_END is refused): the new offset, or -1.
    int64_t seek(int64_t offset, int whence);
    // Format detection is over: from now on only forward seeks.
    void endDetection() { detecting_ = false; }

    uint64_t start() const { return start_; }
    uint64_t position() const { return position_; }  // store byte after the last one read

private:
    StreamStore& store_;
    const std::atomic<bool>& stop_;
    uint64_t start_;
    uint64_t position_;
    bool detecting_ = true;
};
