// Non-blocking timer queries.
#include "render/GpuTimer.h"

#include <cstddef>
using std::size_t;

GpuTimer::~GpuTimer() {
    if (created_) glDeleteQueries(4, queries_.data());
}

void GpuTimer::collect() {
    if (!created_) return;
    for (int n = 0; n < 4; ++n) {
        // Starting at current_, the slot reused next and so the oldest issued, results come in
        // issue order; the first unfinished one stops the walk, as later ones finish after it, and
        // lastMs_ ends as the newest result read.
        const int q = (current_ + n) % 4;
        if (!pending_[size_t(q)]) continue;
        GLint available = 0;
        glGetQueryObjectiv(queries_[size_t(q)], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) break;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(queries_[size_t(q)], GL_QUERY_RESULT, &nanoseconds);
        lastMs_ = float(double(nanoseconds) * 1e-6);
        pending_[size_t(q)] = false;
    }
}

void GpuTimer::begin() {
    if (!created_) {
        glGenQueries(4, queries_.data());
        created_ = true;
    }
    begun_ = false;
    // All four slots still await results: this frame goes untimed and end does nothing.
    if (pending_[size_t(current_)]) return;
    glBeginQuery(GL_TIME_ELAPSED, queries_[size_t(current_)]);
    begun_ = true;
}

void GpuTimer::end() {
    if (!begun_) return;
    glEndQuery(GL_TIME_ELAPSED);
    pending_[size_t(current_)] = true;
    current_ = (current_ + 1) % 4;
    begun_ = false;
}
