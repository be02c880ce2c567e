// CoverArt: task threads for fetch and decode, delivered through the frame's poll.
#include "online/CoverArt.h"

#include <span>

#include "platform/ThreadName.h"
#include "render/ImageTexture.h"

// Refuses a failed decode and any picture with a side of zero or less; the pixels are moved into
// the result before the palette is computed from them there.
std::optional<CoverArt::Result> decodeCover(const std::string& bytes) {
    std::optional<DecodedImage> image =
        decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!image || image->width <= 0 || image->height <= 0) return std::nullopt;
    CoverArt::Result result;
    result.width = image->width;
    result.height = image->height;
    result.rgba = std::move(image->rgba);
    result.palette = extractCoverPalette(result.rgba, result.width, result.height);
    return result;
}

// Blocks until every task has ended, so destruction waits for each fetcher to notice its cancel
// flag and return.
CoverArt::~CoverArt() {
    if (current_) {
        current_->cancel = true;
        abandoned_.push_back(std::move(current_));
    }
    reap(true);
}

void CoverArt::request(const std::string& key, CoverFetcher fetcher) {
    // A repeated key is ignored even when its task has already been delivered or never started.
    if (key == key_) return;
    key_ = key;
    if (current_) {
        current_->cancel = true;
        abandoned_.push_back(std::move(current_));
    }
    reap(false);
    // The key is kept even without a fetcher, so pending() stays false and a later request with
    // the same key does nothing.
    if (!fetcher) return;
    auto task = std::make_unique<Task>();
    Task* raw = task.get();
    // The lambda holds a raw pointer; the Task lives on the heap and stays owned by current_ or
    // abandoned_ until it is joined, so the pointer stays valid for the thread's whole life.
    raw->thread = std::thread([raw, fetch = std::move(fetcher)] {
        setCurrentThreadName("cover");
        const std::string bytes = fetch(raw->cancel);
        // An empty fetch or a cancel leaves result empty, but done is still set so the task can be
        // joined.
        if (!bytes.empty() && !raw->cancel.load()) raw->result = decodeCover(bytes);
        raw->done.store(true, std::memory_order_release);
    });
    current_ = std::move(task);
}

std::optional<CoverArt::Result> CoverArt::poll() {
    reap(false);
    if (!current_ || !current_->done.load(std::memory_order_acquire)) return std::nullopt;
    // The join returns promptly because storing done is the thread's last act.
    current_->thread.join();
    std::optional<Result> result = std::move(current_->result);
    current_.reset();
    return result;
}

void CoverArt::reap(bool wait) {
    // Without wait, only tasks that have set done are joined and removed; the others stay for a
    // later call.
    std::erase_if(abandoned_, [wait](std::unique_ptr<Task>& task) {
        if (!wait && !task->done.load(std::memory_order_acquire)) return false;
        task->thread.join();
        return true;
    });
}
