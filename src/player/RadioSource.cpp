// A radio station's PCM as a live decoder of the player.
#include "player/RadioSource.h"

#include "radio/RadioStream.h"

RadioSource::RadioSource(RadioStream& stream) : stream_(stream), generation_(stream.seekGeneration()) {
    format_.channels = 2;
    format_.sampleRate = stream.sampleRate();
    format_.channelMap = standardChannelMap(2);
}

DecodeResult RadioSource::read(float* out, uint64_t frameCount, uint64_t& framesRead) {
    // After a time-machine seek this voice is on its way out: the ring's frames belong to the next one.
    if (stream_.seekGeneration() != generation_) {
        framesRead = 0;
        return DecodeResult::Success;
    }
    framesRead = stream_.readFrames(out, size_t(frameCount));
    cursor_ += framesRead;
    if (framesRead == 0 && frameCount > 0 && stream_.finished()) return DecodeResult::AtEnd;
    return DecodeResult::Success;
}
