// Separates the ICY metadata blocks that radio servers put between the audio bytes: a pure state
// machine over the byte stream, so a chunk may end anywhere (inside the audio, on the length byte
// or inside a block) and the next one carries on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

using IcyAudioSink = std::function<void(std::string_view audio)>;
using IcyTitleSink = std::function<void(std::string_view rawTitle)>;

class IcyDemux {
public:
    // `metaint`: audio bytes between two metadata blocks ("icy-metaint"); 0 = every byte is audio.
    explicit IcyDemux(uint32_t metaint = 0) : metaint_(metaint), audioLeft_(metaint) {}

    // Passes the chunk's audio bytes to `audio` in order (in one or more pieces) and the title of
    // every completed metadata block that names one to `title` (the bytes as sent).
    void feed(std::string_view chunk, const IcyAudioSink& audio, const IcyTitleSink& title);

private:
    enum class Stage { Audio, Length, Text };

    uint32_t metaint_;
    Stage stage_ = Stage::Audio;
    uint64_t audioLeft_;       // audio bytes until the next length byte
    size_t metadataLeft_ = 0;  // bytes of the current metadata block still to come
    std::string block_;        // the metadata block collected so far
};

// The StreamTitle value of a metadata block: the text after "StreamTitle='" up to the next "';"
// (or, without one, the next "'"), trailing blanks and NUL bytes and then leading blanks removed.
// Empty when the block is 12 bytes or shorter or names no title.
std::string extractStreamTitle(std::string_view block);
