// The texts the encoder shows for a failed step, and the step each FFmpeg call belongs to.
#pragma once

#include <string>

// The steps of encoding whose failure the user sees, in the order they run.
enum class EncoderStep {
    CreateFile,    // the MP4 container or its output cannot be set up
    VideoEncoder,  // libx264 missing or its stream cannot be added
    VideoFormat,   // the H.264 encoder or the picture conversion refuses the size and format
    AudioEncoder,  // the "aac" encoder missing or its stream cannot be added
    AudioFormat,   // the AAC encoder refuses the rate or channel count
    BeginWriting,  // the file header cannot be written
    Memory,        // a picture or sample buffer cannot be allocated
    EncodeVideo,   // sending a picture, receiving or writing its packets
    EncodeAudio,   // sending samples, receiving or writing their packets
    Finish,        // draining the encoders, the index at the end or the last write
};

// The German text of a step (shown as it is, not translated).
const char* encoderStepText(EncoderStep step);
// "text: message" with the library's message, or the text alone when the message is empty.
std::string encoderErrorText(EncoderStep step, const std::string& libraryMessage);
