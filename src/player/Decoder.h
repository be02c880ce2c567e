// Decoding stage of the player: every local audio file the program plays, measures or analyses
// becomes interleaved 32-bit float frames at its native rate and channel count through one pull
// interface, whatever library decodes it underneath.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

// Result of a decoder operation.
enum class DecodeResult {
    Success,
    AtEnd,             // read produced no frame for a non-zero request
    Error,             // generic failure (I/O, corrupt data)
    InvalidArgs,       // the request itself is impossible (seek past the end of a stream)
    InvalidOperation,  // the source cannot do this (seek on an unseekable stream)
    NotImplemented,    // length: the container states no duration
    InvalidFile,       // the file is not a stream this decoder understands
    NoBackend,         // no decoder accepts the file
};

// Loudspeaker of one channel. Every decoder delivers the WAVE (SMPTE) order, so mono and stereo
// files - and every other count - come out in the same order whichever library decodes them.
enum class Speaker : uint8_t {
    Mono,
    FrontLeft,
    FrontRight,
    FrontCenter,
    Lfe,
    BackLeft,
    BackRight,
    BackCenter,
    SideLeft,
    SideRight,
    Unknown,
};

struct DecodedFormat {
    uint32_t channels = 0;            // interleaved channels per frame
    uint32_t sampleRate = 0;          // frames per second
    std::vector<Speaker> channelMap;  // one entry per channel
};

// A pull decoder. One thread at a time: the audio engine's decode worker or a decodeFile caller.
class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;
    // Fills up to frameCount interleaved frames into out (frameCount × channels floats).
    // Returns AtEnd only when no frame was produced for a non-zero request.
    virtual DecodeResult read(float* out, uint64_t frameCount, uint64_t& framesRead) = 0;
    // Positions at a PCM frame; the next read starts exactly with that frame. On failure the old
    // position stays.
    virtual DecodeResult seek(uint64_t frame) = 0;
    virtual const DecodedFormat& format() const = 0;
    // Frame index of the next frame read hands out.
    virtual uint64_t cursor() const = 0;
    // Total frames; NotImplemented when the container states no duration. Only exact lengths are
    // reported: a guess would make a gapless successor start too early or too late.
    virtual DecodeResult length(uint64_t& frames) const = 0;
    // Finds the exact length by reading the file when the container states none (an MPEG audio
    // stream without a frame count): slow, so only the thread that decodes calls it, before its
    // first read. True when length() knows the length afterwards.
    virtual bool measureLength() { return false; }
    // A live source (a radio stream) has no end it knows of: read may then return Success with
    // fewer frames than asked, even none, meaning "nothing yet"; AtEnd still means the end.
    virtual bool live() const { return false; }
};

// True for the nine playable extensions (".mp3", ".flac", ".wav", ".ogg", ".oga", ".opus",
// ".m4a", ".aac", ".mp4"), compared after lower-casing.
bool isSupportedAudioFile(const std::filesystem::path& path);
// True for ".m4a", ".mp4" and ".aac": the files the MPEG-4 audio path opens.
bool isAacFile(const std::filesystem::path& path);

// Opens a decoder for the file; empty (with the reason in *why when given) when none accepts it.
// Failures of the MPEG-4 audio path are logged. The decoder never hands out NaN or infinity (a
// float WAV may hold them): such samples come out as 0.
std::unique_ptr<AudioDecoder> openDecoder(const std::filesystem::path& path, DecodeResult* why = nullptr);

// The WAVE order for a channel count (1 → Mono, 2 → left/right, 6 → 5.1 ...).
std::vector<Speaker> standardChannelMap(uint32_t channels);
