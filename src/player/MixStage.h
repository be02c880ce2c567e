// The processing stage between the mixed voices and the master volume (the equaliser's place).
#pragma once

#include <cstdint>

class MixStage {
public:
    virtual ~MixStage() = default;
    // Audio thread: processes one block of interleaved frames in place. Must not allocate, lock
    // or block; frameCount is at most 1024.
    virtual void process(float* frames, uint32_t frameCount, uint32_t channels) noexcept = 0;
};
