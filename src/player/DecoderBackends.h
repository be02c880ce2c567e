// The decoders behind openDecoder, one per library (internal to the decoding stage).
#pragma once

#include <filesystem>
#include <memory>

#include "player/Decoder.h"

// Each returns an empty pointer and sets `why` when the file is not for it or cannot be opened.
std::unique_ptr<AudioDecoder> openWavDecoder(const std::filesystem::path& path, DecodeResult& why);
std::unique_ptr<AudioDecoder> openMp3Decoder(const std::filesystem::path& path, DecodeResult& why);
std::unique_ptr<AudioDecoder> openFlacDecoder(const std::filesystem::path& path, DecodeResult& why);
std::unique_ptr<AudioDecoder> openOpusDecoder(const std::filesystem::path& path, DecodeResult& why);
// FFmpeg (Ogg Vorbis, AAC, ALAC and what else libavcodec decodes). `logFailures` writes the
// MPEG-4 audio path's log lines for the open and decoder failures.
std::unique_ptr<AudioDecoder> openFfmpegDecoder(const std::filesystem::path& path, bool logFailures, DecodeResult& why);
