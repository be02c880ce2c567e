// A fixture station's audio, made at test time by sox and lame: songs of pure tones one after the
// other as one MP3 loop (no Info frame, as stations send it), with where each song begins in the
// decoded stream and in the MP3 bytes, so titles can be placed on the song changes and a test can
// tell from a stream frame which song is heard. Also the tone probe that listens to the output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace station {

struct Song {
    double hz = 440;
    std::string title;
};

struct Audio {
    std::string mp3;  // one loop
    uint32_t rate = 44100;
    uint32_t kbps = 128;
    std::vector<Song> songs;
    uint64_t songFrames = 0;           // PCM frames of each song
    uint64_t delay = 0;                // decoded frames before the first song begins (the encoder's delay)
    std::vector<size_t> frameOffsets;  // byte offset of every MPEG frame of the loop

    uint64_t loopFrames() const { return uint64_t(frameOffsets.size()) * 1152; }
    double bytesPerSecond() const { return kbps * 125.0; }
    // The song heard at a decoded stream frame of the looped station; -1 within `margin` seconds
    // of a change (or in the silence at the loop's seam).
    int songAt(uint64_t streamFrame, double margin) const;
    // The MPEG frame boundary nearest to where song `index` begins.
    size_t titleByte(size_t index) const;
    // The fixture's "icy_marks" for one loop: each song's title at its titleByte.
    std::string marksJson() const;
};

// Songs of `songSeconds` each at 44.1 kHz stereo, CBR at `kbps`.
Audio makeAudio(const std::filesystem::path& dir, uint32_t kbps, const std::vector<Song>& songs, double songSeconds);

// Power of one frequency in `count` samples taken every `stride` floats (Goertzel); a sine of
// amplitude a gives about a²/4.
double tonePower(const float* samples, size_t count, size_t stride, double hz, double rate);
// Which of the given tones dominates `count` samples (every `stride` floats: 2 for the left channel
// of stereo frames): its index, or -1 for none, a mixture or silence.
int dominantTone(const float* samples, size_t count, size_t stride, const std::vector<double>& tones, double rate);

// Changes of the tone heard and of the title shown, at output frames or any other clock.
struct Change {
    double at = 0;
    int tone = -1;
};
struct Listening {
    std::vector<Change> heard, shown;
    // Notes the tone of one block (-1: none) and the title shown after it; a title names its tone
    // by containing "440" or "880".
    void note(double at, int tone, double titleAt, const std::string& title);
    // For every title change shown, its distance from the nearest change to its tone heard
    // (positive: the title came later), in the clock's units.
    std::vector<double> offsets() const;

private:
    int lastTone_ = -1;
    std::string lastTitle_;
};

}  // namespace station
