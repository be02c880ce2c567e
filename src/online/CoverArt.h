// The now-playing cover loader: one picture at a time, fetched and decoded on a task thread of its
// own, with its three key colours. Main thread only; the tasks never touch OpenGL.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "render/Palette.h"

// Fetches a picture's bytes (JPEG or PNG) on a task thread; returns nothing when it fails. It
// should give up soon after the cancel flag is set.
using CoverFetcher = std::function<std::string(const std::atomic<bool>& cancel)>;

class CoverArt {
public:
    // A decoded cover: RGBA8, rows top to bottom.
    struct Result {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        PaletteColors palette{{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}};
    };

    CoverArt() = default;
    // Cancels every task and joins it.
    ~CoverArt();
    CoverArt(const CoverArt&) = delete;
    CoverArt& operator=(const CoverArt&) = delete;

    // Nothing when `key` equals the current key. Otherwise the key is kept, the running task is
    // cancelled and its result will never be delivered, and, with a fetcher, a new task starts.
    void request(const std::string& key, CoverFetcher fetcher);
    // Every frame: the finished task's result, once (nothing when it had no picture); also reaps
    // abandoned tasks that have ended, without ever waiting for one.
    std::optional<Result> poll();

    const std::string& key() const { return key_; }
    bool pending() const { return current_ != nullptr; }  // a task runs or waits to be polled

private:
    struct Task {
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};  // set by the task as its last act (release)
        std::optional<Result> result;   // written by the task before `done`, read after it
        std::thread thread;
    };
    void reap(bool wait);

    std::string key_;
    std::unique_ptr<Task> current_;
    std::vector<std::unique_ptr<Task>> abandoned_;  // cancelled, joined once they are done
};

// Decodes cover bytes into a result with its palette; nothing for broken data or sides over
// kMaxImageSide (refused before decoding).
std::optional<CoverArt::Result> decodeCover(const std::string& bytes);
