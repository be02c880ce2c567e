// The ICY metadata state machine (audio → length byte → metadata text → audio) and the title
// inside a metadata block.
#include "radio/IcyDemux.h"

#include <algorithm>

void IcyDemux::feed(std::string_view chunk, const IcyAudioSink& audio, const IcyTitleSink& title) {
    // Without a metadata interval, every byte is passed through as audio and the stage is never
    // used.
    if (metaint_ == 0) {
        if (!chunk.empty()) audio(chunk);
        return;
    }
    // Each pass consumes at least one byte, so the loop ends when the chunk runs out, whatever
    // stage it stops in; the next feed picks up there.
    while (!chunk.empty()) {
        switch (stage_) {
            case Stage::Audio: {
                const size_t take = size_t(std::min<uint64_t>(audioLeft_, chunk.size()));
                audio(chunk.substr(0, take));
                chunk.remove_prefix(take);
                audioLeft_ -= take;
                if (audioLeft_ == 0) stage_ = Stage::Length;
                break;
            }
            case Stage::Length:
                // The length byte counts units of 16 bytes: a byte of 2 means 32 bytes of text,
                // and the largest, 255, means 4080.
                metadataLeft_ = size_t(uint8_t(chunk.front())) * 16;
                chunk.remove_prefix(1);
                // A zero length carries no block and starts the next stretch of audio straight
                // away.
                if (metadataLeft_ == 0) {
                    stage_ = Stage::Audio;
                    audioLeft_ = metaint_;
                } else {
                    block_.clear();
                    stage_ = Stage::Text;
                }
                break;
            case Stage::Text: {
                const size_t take = std::min(metadataLeft_, chunk.size());
                // The block can be split across chunks; block_ gathers it until metadataLeft_
                // reaches zero.
                block_.append(chunk.substr(0, take));
                chunk.remove_prefix(take);
                metadataLeft_ -= take;
                if (metadataLeft_ == 0) {
                    const std::string found = extractStreamTitle(block_);
                    // Blocks without a title are consumed but do not reach the title sink.
                    if (!found.empty()) title(found);
                    stage_ = Stage::Audio;
                    audioLeft_ = metaint_;
                }
                break;
            }
        }
    }
}

std::string extractStreamTitle(std::string_view block) {
    constexpr std::string_view kKey = "StreamTitle='";
    // A block this short cannot hold the 13-byte key together with a value.
    if (block.size() <= 12) return {};
    const size_t key = block.find(kKey);
    if (key == std::string_view::npos) return {};
    std::string_view value = block.substr(key + kKey.size());
    // Searching for "';" first keeps apostrophes inside the title: "StreamTitle='Don't Stop';"
    // yields "Don't Stop". The bare quote is used only when no "';" follows.
    size_t end = value.find("';");
    if (end == std::string_view::npos) end = value.find('\'');
    if (end == std::string_view::npos) return {};
    value = value.substr(0, end);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\0'))
        value.remove_suffix(1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    return std::string(value);
}
