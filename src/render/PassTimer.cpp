// Non-blocking per-stage timestamps.
#include "render/PassTimer.h"

#include <cstddef>
using std::size_t;

// Queries exist only after the first mark, so nothing is deleted before that.
PassTimer::~PassTimer() {
    if (created_)
        for (auto& slot : queries_) glDeleteQueries(kMarks, slot.data());
}

void PassTimer::collect() {
    if (!created_) return;
    // Walks the slots from current_, the oldest in the ring, and stops at the first unfinished
    // one. Results are therefore read in frame order, and a later frame's intervals overwrite
    // last_. Only the last mark's availability is checked.
    for (int n = 0; n < kSlots; ++n) {
        const size_t slot = size_t((current_ + n) % kSlots);
        if (!pending_[slot]) continue;
        GLint available = 0;
        glGetQueryObjectiv(queries_[slot][kMarks - 1], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) break;
        std::array<GLuint64, kMarks> stamps{};
        for (size_t i = 0; i < size_t(kMarks); ++i)
            glGetQueryObjectui64v(queries_[slot][i], GL_QUERY_RESULT, &stamps[i]);
        // Converts the nanoseconds between two consecutive marks to milliseconds.
        const auto ms = [&](size_t i) { return float(double(stamps[i + 1] - stamps[i]) * 1e-6); };
        last_ = {ms(0), ms(1), ms(2), ms(3)};
        pending_[slot] = false;
    }
}

void PassTimer::mark(int index) {
    if (!created_) {
        // Created lazily on the first mark, so a GL context must be current there.
        for (auto& slot : queries_) glGenQueries(kMarks, slot.data());
        created_ = true;
    }
    if (index == 0) recording_ = !pending_[size_t(current_)];  // a slot still in flight skips this frame
    if (!recording_ || index < 0 || index >= kMarks) return;
    glQueryCounter(queries_[size_t(current_)][size_t(index)], GL_TIMESTAMP);
    // The last mark closes the frame: its slot waits for collect, and the ring moves on.
    if (index == kMarks - 1) {
        pending_[size_t(current_)] = true;
        current_ = (current_ + 1) % kSlots;
        recording_ = false;
    }
}
