// The two waiting stages of a stream title and the title heard now.
#include "radio/TitleQueue.h"

void TitleQueue::addAtByte(uint64_t position, std::string title) {
    byBytes_.emplace_back(position, std::move(title));
}

// Titles move in byte order, and each one at or before `frameStart` takes this frame. Several
// titles received within one MPEG frame therefore all land on the same PCM frame, and advance
// makes the last of them current.
void TitleQueue::frameDecoded(uint64_t frameStart, uint64_t pcmFrame) {
    while (!byBytes_.empty() && byBytes_.front().first <= frameStart) {
        byFrames_.emplace_back(pcmFrame, std::move(byBytes_.front().second));
        byBytes_.pop_front();
    }
}

bool TitleQueue::advance(uint64_t heardFrames) {
    bool changed = false;
    while (!byFrames_.empty() && byFrames_.front().first <= heardFrames) {
        // A title equal to the current one is consumed without counting as a change, e.g. the
        // in-force title that reset puts back in.
        if (byFrames_.front().second != current_) {
            current_ = std::move(byFrames_.front().second);
            changed = true;
        }
        byFrames_.pop_front();
    }
    return changed;
}

void TitleQueue::reset(std::string inForce, uint64_t anchorFrame, std::vector<std::pair<uint64_t, std::string>> later) {
    byBytes_.assign(later.begin(), later.end());
    byFrames_.clear();
    // An empty inForce adds nothing, so current_ keeps its old value until a later title is
    // reached.
    if (!inForce.empty()) byFrames_.emplace_back(anchorFrame, std::move(inForce));
}
