// Queue edits, the play order and the navigation rules.
#include "player/PlayQueue.h"

#include <algorithm>
#include <random>

std::string queueItemDisplayName(const QueueItem& item) {
    // Artist and title are joined only when both are present; otherwise the title is used, then
    // the file name without its extension.
    if (!item.artist.empty() && !item.title.empty()) return item.artist + " \xE2\x80\x93 " + item.title;
    if (!item.title.empty()) return item.title;
    // The UTF-8 name is copied byte by byte into a std::string.
    std::u8string stem = item.path.stem().u8string();
    return std::string(stem.begin(), stem.end());
}

void PlayQueue::setCurrent(std::optional<size_t> index) {
    // An index past the end leaves no current item.
    if (index && *index >= items_.size()) index.reset();
    current_ = index;
    // The current item loses its play-next mark, so a later rebuild does not pull it forward
    // again.
    if (current_) items_[*current_].playNext = false;
}

void PlayQueue::setShuffle(bool on, uint32_t newSeed) {
    shuffle_ = on;
    seed_ = newSeed;
    rebuildOrder();
}

void PlayQueue::rebuildOrder() {
    const size_t n = items_.size();
    order_.resize(n);
    for (size_t i = 0; i < n; ++i) order_[i] = i;
    if (!shuffle_) return;  // list order; `next` continues from wherever the current item is
    std::mt19937 random(seed_);
    // A shuffle of the indices driven by a generator seeded with seed_, so the same seed and item
    // count give the same order with the same standard library.
    for (size_t j = 1; j < n; ++j) {
        std::uniform_int_distribution<size_t> pick(0, j);
        std::swap(order_[j], order_[pick(random)]);
    }
    // The current item leads, followed by the play-next items in list order.
    std::vector<size_t> front;
    if (current_) front.push_back(*current_);
    for (size_t i = 0; i < n; ++i)
        if (items_[i].playNext && (!current_ || i != *current_)) front.push_back(i);
    if (front.empty()) return;
    std::vector<size_t> rest;
    rest.reserve(n);
    // The remaining items keep their shuffled order. Example: current 2, item 3 marked play-next
    // and a shuffle of [1,3,0,2] give front [2,3] and rest [1,0], so the order is [2,3,1,0].
    for (size_t i : order_)
        if (std::find(front.begin(), front.end(), i) == front.end()) rest.push_back(i);
    front.insert(front.end(), rest.begin(), rest.end());
    order_ = std::move(front);
}

std::optional<size_t> PlayQueue::orderPosition(size_t index) const {
    auto it = std::find(order_.begin(), order_.end(), index);
    if (it == order_.end()) return std::nullopt;
    return size_t(it - order_.begin());
}

void PlayQueue::append(std::vector<QueueItem> items) {
    for (auto& item : items) items_.push_back(std::move(item));
    rebuildOrder();
}

size_t PlayQueue::insertPlayNext(std::vector<QueueItem> items) {
    // New items go after the current item and after any play-next items already following it, so
    // each batch plays after earlier ones. Example: current 1 with items 2 and 3 marked gives
    // position 4.
    size_t at = current_ ? *current_ + 1 : 0;
    while (at < items_.size() && items_[at].playNext) ++at;
    for (auto& item : items) item.playNext = true;
    const size_t count = items.size();
    items_.insert(items_.begin() + std::ptrdiff_t(at), std::make_move_iterator(items.begin()),
                  std::make_move_iterator(items.end()));
    if (current_ && *current_ >= at) *current_ += count;
    rebuildOrder();
    return at;
}

bool PlayQueue::removeItems(std::vector<size_t> indices) {
    // Duplicates are dropped and indices removed from the highest down, so each erase leaves the
    // lower indices still valid; shift counts removals below the current item.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    bool removedCurrent = false;
    size_t shift = 0;
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        // Indices past the end are skipped.
        if (*it >= items_.size()) continue;
        items_.erase(items_.begin() + std::ptrdiff_t(*it));
        if (current_ && *it == *current_)
            removedCurrent = true;
        else if (current_ && *it < *current_)
            ++shift;
    }
    if (removedCurrent)
        current_.reset();
    else if (current_)
        *current_ -= shift;
    rebuildOrder();
    return removedCurrent;
}

void PlayQueue::moveItem(size_t from, size_t to) {
    if (from >= items_.size() || to >= items_.size() || from == to) return;
    QueueItem item = std::move(items_[from]);
    items_.erase(items_.begin() + std::ptrdiff_t(from));
    items_.insert(items_.begin() + std::ptrdiff_t(to), std::move(item));
    if (current_) {
        // Example: with current 2, moving 0 to 3 makes it 1, and moving 4 to 1 makes it 3.
        size_t c = *current_;
        if (c == from)
            c = to;
        else if (from < c && to >= c)
            --c;
        else if (from > c && to <= c)
            ++c;
        current_ = c;
    }
    rebuildOrder();
}

void PlayQueue::clear() {
    items_.clear();
    current_.reset();
    order_.clear();
}

std::optional<size_t> PlayQueue::nextIndex() const {
    if (order_.empty()) return std::nullopt;
    if (!current_) return order_[0];
    auto pos = orderPosition(*current_);
    // After the last position, or when the current item is not in the order, this wraps to the
    // first; repeat mode is not consulted here.
    if (!pos || *pos + 1 >= order_.size()) return order_[0];
    return order_[*pos + 1];
}

std::optional<size_t> PlayQueue::previousIndex() const {
    if (order_.empty()) return std::nullopt;
    if (!current_) return order_[0];
    auto pos = orderPosition(*current_);
    if (!pos) return order_[0];
    // The first position wraps round to the last.
    return *pos == 0 ? order_.back() : order_[*pos - 1];
}

std::optional<size_t> PlayQueue::successorIndex() const {
    // Unlike nextIndex this follows the repeat mode: One returns the current item again, and past
    // the end only All wraps, while any other mode returns nothing.
    if (order_.empty()) return std::nullopt;
    if (!current_) return order_[0];
    if (repeat_ == RepeatMode::One) return current_;
    auto pos = orderPosition(*current_);
    if (pos && *pos + 1 < order_.size()) return order_[*pos + 1];
    if (repeat_ == RepeatMode::All) return order_[0];
    return std::nullopt;
}
