// Makes fixture media files at test time with the real tools (sox, lame, flac, oggenc, opusenc,
// ffmpeg, eyeD3, id3v2, metaflac) and reads source samples back for comparisons. Shared by the
// decoder, tag, library and player tests: build MediaTools.cpp into the test executable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace media {

// Runs argv[0] from PATH with the arguments (no shell); standard output and error go to
// `output` when given, else are discarded. Returns the exit status (-1 when it cannot start).
int run(const std::vector<std::string>& argv, std::string* output = nullptr);

// Like run, but throws std::runtime_error with the tool's output when it fails, so a fixture
// that cannot be made stops the test with the reason.
void mustRun(const std::vector<std::string>& argv);

// True when the tool is on PATH.
bool haveTool(const std::string& name);

struct Signal {
    double seconds = 2.0;
    uint32_t rate = 44100;
    uint32_t channels = 2;
    uint32_t bits = 16;  // 16 or 24
};

// A deterministic test signal as a PCM WAV file made by sox: a sweep on the first channel,
// other tones on the others (a low one on the fourth, the LFE of 5.1).
void makeSignal(const std::filesystem::path& wav, const Signal& signal);

// The samples of a PCM file as floats scaled exactly like a decoder does (s / 2^(bits-1)),
// read back by sox; interleaved.
std::vector<float> readSamples(const std::filesystem::path& file, uint32_t bits = 16);

// A solid-colour picture (JPEG or PNG by extension) made by ffmpeg.
void makePicture(const std::filesystem::path& picture, const std::string& colour = "red");

// Reads a whole (small) file.
std::string readFile(const std::filesystem::path& file);

}  // namespace media
