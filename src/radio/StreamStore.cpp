// Block storage, title marks and the blocking reads of the stream store.
#include "radio/StreamStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

// Keeps received stream bytes at positions that only grow, in blocks of kBlockBytes held by shared
// pointers. append adds bytes and drops the oldest blocks once more than kLimitBytes are kept.
// addTitle places a mark at the current end. read waits on arrived_ in steps of at most 50 ms, so
// a stop flag is seen even without a notify. span hands out pieces that keep their blocks alive
// after they are dropped. The StreamStore methods take mutex_.
void StreamStore::append(std::string_view bytes) {
    {
        std::lock_guard lock(mutex_);
        while (!bytes.empty()) {
            // A new block starts only when the last one is full. So every block but the last holds
            // exactly kBlockBytes and starts where the one before ended, which lets read and span
            // find a block by division.
            if (blocks_.empty() || blocks_.back().bytes->size() == kBlockBytes) {
                auto fresh = std::make_shared<std::vector<char>>();
                fresh->reserve(kBlockBytes);
                blocks_.push_back(Block{liveEnd_, std::move(fresh)});
            }
            std::vector<char>& block = *blocks_.back().bytes;
            const size_t take = std::min(bytes.size(), kBlockBytes - block.size());
            block.insert(block.end(), bytes.begin(), bytes.begin() + long(take));
            bytes.remove_prefix(take);
            liveEnd_ += take;
        }
        // Only whole blocks go, and the last block is never dropped, so the kept bytes may fall
        // below kLimitBytes by less than one block. A mark is dropped only when the next mark also
        // lies at or before oldest_, so the title of the oldest kept byte stays.
        while (liveEnd_ - oldest_ > kLimitBytes && blocks_.size() >= 2) {
            blocks_.pop_front();
            oldest_ = blocks_.front().start;
        }
        while (marks_.size() > 1 && marks_[1].position <= oldest_) marks_.pop_front();
    }
    arrived_.notify_all();
}

bool StreamStore::addTitle(const std::string& title) {
    std::lock_guard lock(mutex_);
    // A repeat of the latest title adds no mark and returns false. The mark sits at liveEnd_,
    // before the bytes that arrive after it. The third field is false only for the first mark.
    if (!marks_.empty() && marks_.back().title == title) return false;
    marks_.push_back(TitleMark{liveEnd_, title, !marks_.empty()});
    return true;
}

size_t StreamStore::read(uint64_t& position, char* out, size_t maxBytes, const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        // A reader left behind by dropped blocks jumps to oldest_, and the caller sees the new
        // position through the reference.
        position = std::max(position, oldest_);
        if (position < liveEnd_ && maxBytes > 0) {
            size_t copied = 0;
            // E.g. with 4-byte blocks, a front block starting at 8 and position 13 give index 1
            // and, below, offset 1.
            size_t index = size_t((position - blocks_.front().start) / kBlockBytes);
            while (copied < maxBytes && index < blocks_.size()) {
                const Block& block = blocks_[index];
                const size_t offset = size_t(position - block.start);
                const size_t take = std::min(maxBytes - copied, block.bytes->size() - offset);
                std::memcpy(out + copied, block.bytes->data() + offset, take);
                copied += take;
                position += take;
                ++index;
            }
            return copied;
        }
        // Bytes already present are returned even after close or stop. 0 comes only when none are
        // left and the store is closed, stop is set, or maxBytes is 0.
        if (closed_ || stop.load() || maxBytes == 0) return 0;
        arrived_.wait_for(lock, std::chrono::milliseconds(50));
    }
}

void StreamStore::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    arrived_.notify_all();
}

bool StreamStore::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

uint64_t StreamStore::oldest() const {
    std::lock_guard lock(mutex_);
    return oldest_;
}

uint64_t StreamStore::liveEnd() const {
    std::lock_guard lock(mutex_);
    return liveEnd_;
}

std::vector<TitleMark> StreamStore::titleMarks() const {
    std::lock_guard lock(mutex_);
    return {marks_.begin(), marks_.end()};
}

StoreSpan StreamStore::span(uint64_t from, uint64_t to) const {
    StoreSpan span;
    std::lock_guard lock(mutex_);
    from = std::max(from, oldest_);
    to = std::min(to, liveEnd_);
    if (from >= to) return span;
    span.size_ = to - from;
    // Two extra pieces cover a partial block at each end.
    span.pieces_.reserve(size_t((to - from) / kBlockBytes + 2));
    for (size_t index = size_t((from - blocks_.front().start) / kBlockBytes); from < to; ++index) {
        const Block& block = blocks_[index];
        const size_t offset = size_t(from - block.start);
        const size_t take = size_t(std::min<uint64_t>(to - from, block.bytes->size() - offset));
        // Each piece shares ownership of its block, so its bytes stay valid after append drops
        // that block.
        span.pieces_.push_back({block.bytes, block.bytes->data() + offset, take});
        from += take;
    }
    return span;
}

std::string StoreSpan::bytes() const {
    std::string out;
    out.reserve(size_t(size_));
    for (const Piece& piece : pieces_) out.append(piece.data, piece.size);
    return out;
}

size_t StreamStore::blockCount() const {
    std::lock_guard lock(mutex_);
    return blocks_.size();
}

int64_t StoreReader::seek(int64_t offset, int whence) {
    int64_t target = 0;
    if (whence == SEEK_SET)
        target = offset;
    else if (whence == SEEK_CUR)
        target = int64_t(position_ - start_) + offset;
    else
        return -1;  // the end of a live stream is not known
    if (target < 0) return -1;
    const uint64_t wanted = start_ + uint64_t(target);
    // Going back is refused once detecting_ is off. E.g. with start_ 1000 and position_ 1500,
    // SEEK_CUR -200 asks for 1300 and then gets -1.
    if (wanted < position_ && !detecting_) return -1;
    position_ = wanted;  // forward: the bytes in between are skipped as they arrive
    // The result is the new offset counted from start_, not a store position.
    return target;
}
