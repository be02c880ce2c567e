// A radio station's PCM as a live decoder of the player.
#include "player/RadioSource.h"

#include "radio/RadioStream.h"

RadioSource::RadioSource(RadioStream& stream) : stream_(stream) {
    format_.channels = 2;
    format_.sampleRate = stream.sampleRate();
    format_.channelMap = standardChannelMap(2);
}

DecodeResult RadioSource::read(float* out, uint64_t frameCount, uint64_t& framesRead) {
    framesRead = stream_.readFrames(out, size_t(frameCount));
    cursor_ += framesRead;
    if (framesRead == 0 && frameCount > 0 && stream_.finished()) return DecodeResult::AtEnd;
    return DecodeResult::Success;
}
