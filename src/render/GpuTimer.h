// GPU time of whole frames through four GL_TIME_ELAPSED queries that are read back up to four
// frames later and never waited for.
#pragma once

#include <array>

#include <glad/gl.h>

class GpuTimer {
public:
    GpuTimer() = default;
    ~GpuTimer();
    GpuTimer(const GpuTimer&) = delete;
    GpuTimer& operator=(const GpuTimer&) = delete;

    void collect();  // reads every finished query, starting at the current one
    void begin();    // starts a query unless the current one is still pending
    void end();      // ends the query begun this frame and moves to the next one

    float lastMs() const { return lastMs_; }  // -1 until the first result

private:
    std::array<GLuint, 4> queries_{};
    std::array<bool, 4> pending_{};
    int current_ = 0;
    bool begun_ = false;
    bool created_ = false;
    float lastMs_ = -1;
};
