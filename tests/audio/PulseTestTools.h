// Helpers for tests against the private PulseAudio daemon of scripts/with-pulse: pactl calls, module
// loading, waiting for a condition, and a paced writer that feeds a pipe source in real time.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "media/MediaTools.h"

namespace pulsetest {

using Clock = std::chrono::steady_clock;

// Runs pactl with the arguments; returns its output without the trailing line feed.
inline std::string pactl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    EXPECT_EQ(media::run(argv, &out), 0) << args[0] << ": " << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Modules loaded by one test, unloaded in reverse order when it ends.
class Modules {
public:
    ~Modules() {
        for (auto it = loaded_.rbegin(); it != loaded_.rend(); ++it) media::run({"pactl", "unload-module", *it});
    }
    std::string load(const std::vector<std::string>& args) {
        std::vector<std::string> all{"load-module"};
        all.insert(all.end(), args.begin(), args.end());
        loaded_.push_back(pactl(all));
        return loaded_.back();
    }
    std::string nullSink(const std::string& name, const std::string& description, int rate = 48000) {
        return load({"module-null-sink", "sink_name=" + name, "rate=" + std::to_string(rate),
                     "sink_properties=device.description=" + description});
    }

private:
    std::vector<std::string> loaded_;
};

// A module-pipe-source (float32, mono, 48000 Hz) and a thread that writes 10-ms blocks into its FIFO at
// real-time pace. `fill` gets each block and the index of its first frame.
class PipeSource {
public:
    static constexpr int kRate = 48000;
    static constexpr int kBlock = 480;
    using Fill = std::function<void(std::span<float> block, int64_t firstFrame)>;

    PipeSource(Modules& modules, const std::filesystem::path& fifo, const std::string& name,
               const std::string& description) {
        modules.load({"module-pipe-source", "source_name=" + name, "file=" + fifo.string(), "format=float32le",
                      "rate=48000", "channels=1", "source_properties=device.description=" + description});
        fd_ = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    }
    ~PipeSource() {
        stop_ = true;
        if (writer_.joinable()) writer_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    PipeSource(const PipeSource&) = delete;
    PipeSource& operator=(const PipeSource&) = delete;

    bool ok() const { return fd_ >= 0; }

    // Starts writing; call once.
    void start(Fill fill) {
        writer_ = std::thread([this, fill = std::move(fill)] {
            std::vector<float> block(kBlock);
            auto deadline = Clock::now();
            int64_t frame = 0;
            while (!stop_) {
                std::fill(block.begin(), block.end(), 0.0f);
                fill(block, frame);
                const auto bytes = block.size() * sizeof(float);
                if (::write(fd_, block.data(), bytes) != static_cast<ssize_t>(bytes)) break;
                frame += kBlock;
                framesWritten_ = frame;
                deadline += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(deadline);
            }
        });
    }
    int64_t framesWritten() const { return framesWritten_; }

    // Writes samples directly, for a caller that paces itself (instead of start).
    bool write(std::span<const float> samples) {
        const auto bytes = samples.size() * sizeof(float);
        return ::write(fd_, samples.data(), bytes) == static_cast<ssize_t>(bytes);
    }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> framesWritten_{0};
    std::thread writer_;
};

}  // namespace pulsetest
