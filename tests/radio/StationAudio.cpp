// Fixture station audio and the tone probe.
#include "StationAudio.h"

#include <atomic>
#include <cmath>
#include <stdexcept>

#include "media/MediaTools.h"
#include "radio/Mp3Frames.h"
#include "radio/StreamDecoder.h"

namespace station {

// Renders each song with sox as a 16-bit stereo sine at amplitude 0.5, joins the songs into
// station.wav and encodes that with lame as CBR without the tag frame (-t). It then decodes the
// result to find the encoder's delay.
Audio makeAudio(const std::filesystem::path& dir, uint32_t kbps, const std::vector<Song>& songs, double songSeconds) {
    Audio audio;
    audio.kbps = kbps;
    audio.songs = songs;
    // 2.0 s at 44100 Hz gives 88200 frames per song.
    audio.songFrames = uint64_t(std::llround(songSeconds * audio.rate));
    std::vector<std::string> concat = {"sox"};
    for (size_t i = 0; i < songs.size(); ++i) {
        const auto wav = dir / ("song" + std::to_string(i) + ".wav");
        media::mustRun({"sox", "-n", "-r", std::to_string(audio.rate), "-c", "2", "-b", "16", wav.string(), "synth",
                        std::to_string(songSeconds), "sine", std::to_string(songs[i].hz), "vol", "0.5"});
        concat.push_back(wav.string());
    }
    const auto all = dir / "station.wav", mp3 = dir / ("station" + std::to_string(kbps) + ".mp3");
    concat.push_back(all.string());
    media::mustRun(concat);
    media::mustRun({"lame", "--quiet", "-t", "--cbr", "-b", std::to_string(kbps), all.string(), mp3.string()});
    audio.mp3 = media::readFile(mp3);
    audio.frameOffsets = mp3::frameOffsets(audio.mp3);
    if (audio.frameOffsets.empty()) throw std::runtime_error("lame wrote no MPEG frames");

    // The encoder's delay: the first decoded sample of the first song.
    StreamStore store;
    store.append(audio.mp3);
    // The whole loop is in the store and closed before decoding starts at byte 0.
    store.close();
    std::atomic<bool> stop{false};
    StreamDecoder decoder(store, 0, stop);
    if (!decoder.start()) throw std::runtime_error("the station's MP3 does not decode");
    StreamDecoder::Frame frame;
    uint64_t at = 0;
    bool found = false;
    // The loop's increment still runs after the sample that sets found, so at ends one past that
    // sample, and at - 1 is its index. The 0.02 threshold is far below the 0.5 amplitude, so the
    // first louder left sample marks where the song begins.
    while (!found && decoder.next(frame)) {
        for (size_t i = 0; i < frame.frames && !found; ++i, ++at)
            if (std::abs(frame.pcm[i * 2]) > 0.02f) found = true;
    }
    audio.delay = at > 0 ? at - 1 : 0;
    return audio;
}

// Example with songFrames 88200 and margin 0.1: edge is 4410. A frame 50000 past the delay gives
// index 0 and into 50000, so song 0; one 1000 frames past a change gives -1. Frames between the
// last song and the loop's end give an index past the songs, and so -1.
int Audio::songAt(uint64_t streamFrame, double margin) const {
    const uint64_t inLoop = streamFrame % loopFrames();
    const uint64_t edge = uint64_t(margin * rate);
    if (inLoop < delay + edge) return -1;
    const uint64_t intoSongs = inLoop - delay;
    const uint64_t index = intoSongs / songFrames, into = intoSongs % songFrames;
    if (index >= songs.size() || into < edge || songFrames - into < edge) return -1;
    return int(index);
}

size_t Audio::titleByte(size_t index) const {
    const uint64_t start = delay + index * songFrames;
    // Each MPEG-1 Layer III frame decodes to 1152 samples, so adding half (576) before dividing
    // rounds to the nearest frame: a start at 89200 gives (89200 + 576) / 1152 = 77. Beyond the
    // last frame the result is the loop's end.
    const size_t frame = size_t((start + 576) / 1152);
    return frame < frameOffsets.size() ? frameOffsets[frame] : mp3.size();
}

std::string Audio::marksJson() const {
    // Titles are inserted without escaping, so they must contain no quotes or backslashes.
    std::string json = "[";
    for (size_t i = 0; i < songs.size(); ++i) {
        if (i > 0) json += ", ";
        json += "{\"at\": " + std::to_string(titleByte(i)) + ", \"title\": \"" + songs[i].title + "\"}";
    }
    return json + "]";
}

double tonePower(const float* samples, size_t count, size_t stride, double hz, double rate) {
    // Goertzel recurrence s0 = x + 2cos(w)·s1 − s2. After count samples the squared magnitude at
    // hz is s1² + s2² − 2cos(w)·s1·s2, divided by count² so that a sine of amplitude a gives
    // (count·a/2)² / count² = a²/4.
    const double w = 2 * M_PI * hz / rate, coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s0 = samples[i * stride] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / double(count * count);
}

int dominantTone(const float* samples, size_t count, size_t stride, const std::vector<double>& tones, double rate) {
    int best = -1;
    double bestPower = 0, total = 0;
    for (size_t k = 0; k < tones.size(); ++k) {
        const double p = tonePower(samples, count, stride, tones[k], rate);
        total += p;
        if (p > bestPower) {
            bestPower = p;
            best = int(k);
        }
    }
    // A tone of amplitude a gives about a²/4; silence and mixtures of both tones give less.
    if (bestPower < 0.005 || bestPower < 0.9 * total) return -1;
    return best;
}

void Listening::note(double at, int tone, double titleAt, const std::string& title) {
    // A -1 block changes neither the list nor lastTone_, so a tone interrupted by silence is
    // recorded only once.
    if (tone >= 0 && tone != lastTone_) heard.push_back({at, tone});
    if (tone >= 0) lastTone_ = tone;
    // A title naming neither tone only updates lastTitle_; a title naming both records a change
    // for each.
    if (title != lastTitle_) {
        lastTitle_ = title;
        if (title.find("440") != std::string::npos) shown.push_back({titleAt, 0});
        if (title.find("880") != std::string::npos) shown.push_back({titleAt, 1});
    }
}

std::vector<double> Listening::offsets() const {
    std::vector<double> result;
    for (const Change& title : shown) {
        // Stays 1e30 when no change to that tone was heard. The signed distance is kept but
        // compared by absolute value, so on a tie the earlier change wins.
        double nearest = 1e30;
        for (const Change& tone : heard)
            if (tone.tone == title.tone && std::abs(title.at - tone.at) < std::abs(nearest))
                nearest = title.at - tone.at;
        result.push_back(nearest);
    }
    return result;
}

}  // namespace station
