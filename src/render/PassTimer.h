// GPU time of each stage of a frame (mode, afterglow, bloom, composite) from timestamp queries at
// the stage boundaries; read back up to four frames later and never waited for.
#pragma once

#include <array>

#include <glad/gl.h>

// Milliseconds per stage of one frame; -1 until the first result.
struct PassTimes {
    float mode = -1, afterglow = -1, bloom = -1, composite = -1;
};

class PassTimer {
public:
    static constexpr int kMarks = 5;  // frame start, after mode, afterglow, bloom and composite

    PassTimer() = default;
    ~PassTimer();
    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;

    void collect();        // reads the oldest finished frame, if any
    void mark(int index);  // a timestamp at boundary `index` of this frame (0 starts the frame)
    const PassTimes& last() const { return last_; }

private:
    static constexpr int kSlots = 4;
    std::array<std::array<GLuint, kMarks>, kSlots> queries_{};
    std::array<bool, kSlots> pending_{};
    int current_ = 0;
    bool recording_ = false;
    bool created_ = false;
    PassTimes last_;
};
