// The play queue: items in list order, the current item, repeat, seeded shuffle and play-next
// marks, and the play order with the navigation rules built on it. Pure: no files, no audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

enum class RepeatMode : int { Off = 0, All = 1, One = 2 };

struct QueueItem {
    std::filesystem::path path;
    std::string title, artist;  // UTF-8, from the library or the tags when enqueued
    bool playNext = false;      // inserted by "play next"; cleared when the item becomes current
};

// "Artist – Title", the title alone, or the file name without extension.
std::string queueItemDisplayName(const QueueItem& item);

class PlayQueue {
public:
    const std::vector<QueueItem>& items() const { return items_; }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    std::optional<size_t> current() const { return current_; }
    void setCurrent(std::optional<size_t> index);

    RepeatMode repeat() const { return repeat_; }
    void setRepeat(RepeatMode mode) { repeat_ = mode; }
    void cycleRepeat() { repeat_ = RepeatMode((int(repeat_) + 1) % 3); }
    bool shuffle() const { return shuffle_; }
    uint32_t seed() const { return seed_; }
    // Switching shuffle takes a new seed (the caller draws it from a random device).
    void setShuffle(bool on, uint32_t newSeed);
    // Play order over the items.
    const std::vector<size_t>& order() const { return order_; }

    void append(std::vector<QueueItem> items);
    // Inserts after the current item, behind items that already carry the play-next mark, so
    // successive requests play in the order they were made. Returns the index of the first one.
    size_t insertPlayNext(std::vector<QueueItem> items);
    // Removes the items (any order, duplicates allowed). The current item stays current when it
    // survives; returns true when it was removed.
    bool removeItems(std::vector<size_t> indices);
    // Moves one item; the current index follows the item it pointed to.
    void moveItem(size_t from, size_t to);
    void clear();

    // `next`: the item after the current one in the order; after the last one, or with nothing
    // current, the first of the order. Empty only for an empty queue.
    std::optional<size_t> nextIndex() const;
    // `previous` (when not restarting): the item before the current one; before the first, the last.
    std::optional<size_t> previousIndex() const;
    // The track that follows the current one when it ends (repeat rules); none past the end with
    // repeat Off.
    std::optional<size_t> successorIndex() const;

private:
    void rebuildOrder();
    std::optional<size_t> orderPosition(size_t index) const;

    std::vector<QueueItem> items_;
    std::optional<size_t> current_;
    RepeatMode repeat_ = RepeatMode::Off;
    bool shuffle_ = false;
    uint32_t seed_ = 1;
    std::vector<size_t> order_;
};
