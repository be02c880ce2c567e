// When a stream title becomes the current one: a title waits first for the decoder to reach its
// byte position (then it learns the PCM frame its audio starts with), then for the listener to
// hear that frame. So a new title shows when its audio is heard, not when its metadata arrived.
// Pure logic; the stream guards it with a mutex of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

class TitleQueue {
public:
    // A title that begins at a stream byte position (network thread).
    void addAtByte(uint64_t position, std::string title);
    // The decoder decodes the MPEG frame that starts at stream byte `frameStart`; its first PCM
    // frame is `pcmFrame`. Every title at or before that byte begins with this frame.
    void frameDecoded(uint64_t frameStart, uint64_t pcmFrame);
    // The listener has heard `heardFrames` PCM frames: the newest title whose frame was reached
    // becomes the current one. True when the current title changed.
    bool advance(uint64_t heardFrames);
    const std::string& current() const { return current_; }
    // Starts over at a new decode position (a seek): `inForce` begins at `anchorFrame` and the
    // titles `later` wait for their byte positions.
    void reset(std::string inForce, uint64_t anchorFrame, std::vector<std::pair<uint64_t, std::string>> later);

    size_t waitingForBytes() const { return byBytes_.size(); }
    size_t waitingForFrames() const { return byFrames_.size(); }

private:
    std::deque<std::pair<uint64_t, std::string>> byBytes_;   // (byte position, title), in order
    std::deque<std::pair<uint64_t, std::string>> byFrames_;  // (PCM frame, title), in order
    std::string current_;
};
