// The player on a private PulseAudio daemon (run under scripts/with-pulse): a file whose tone
// changes from 1 kHz to 250 Hz plays to the null sink; the loopback capture hears it through the
// sink's monitor and its analysis follows the change, and the player's own ring carries the same.
// A decoder that stalls makes the real-time engine run dry and recover, and the gapless successor
// still starts right after the first track's last frame.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "analysis/SpectrumAnalyzer.h"
#include "audio/Sources.h"
#include "media/MediaTools.h"
#include "player/MediaController.h"
#include "player/MixStage.h"
#include "settings/Settings.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Probe {
    SpectrumAnalyzer analyzer;
    int highBand = -1, lowBand = -1;
    Clock::time_point last = Clock::now();

    explicit Probe(int rate) {
        AnalyzerConfig config;
        config.sampleRate = rate;
        analyzer.configure(config);
        analyzer.reset();
        const double binWidth = rate / double(kAnalysisSize);
        const auto table = analyzer.bandTable();
        for (size_t i = 0; i < table.size(); ++i) {
            if (1000.0 >= table[i].lowBin * binWidth && 1000.0 < table[i].highBin * binWidth) highBand = int(i);
            if (250.0 >= table[i].lowBin * binWidth && 250.0 < table[i].highBin * binWidth) lowBand = int(i);
        }
    }
    // 1 = the 1 kHz tone dominates, 2 = the 250 Hz tone, 0 = neither.
    int hears(const AudioSource& source) {
        const auto now = Clock::now();
        const AnalysisFrame& f = analyzer.analyze(source.mono, std::chrono::duration<float>(now - last).count());
        last = now;
        if (f.bands[highBand] > 0.5f && f.bands[lowBand] < 0.2f) return 1;
        if (f.bands[lowBand] > 0.5f && f.bands[highBand] < 0.2f) return 2;
        return 0;
    }
};

TEST(PlayerPulse, CaptureAndThePlayersRingFollowThePlayedFile) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-pulse";
    TempDir dir;
    const fs::path high = dir.path() / "high.wav", low = dir.path() / "low.wav", file = dir.path() / "song.wav";
    media::mustRun({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", high.string(), "synth", "2.5", "sine", "1000",
                    "vol", "0.5"});
    media::mustRun(
        {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", low.string(), "synth", "2.5", "sine", "250", "vol", "0.5"});
    media::mustRun({"sox", high.string(), low.string(), file.string()});

    auto capture = startSystemSource();
    MediaController mc(dir.path() / "data");
    ASSERT_TRUE(mc.player().available());
    AudioSource& ring = mc.playerRing();
    EXPECT_EQ(ring.name(), "Pulsoria-Player");
    EXPECT_EQ(ring.sampleRate.load(), int(mc.player().engine().sampleRate()));
    for (auto end = Clock::now() + 5s; Clock::now() < end && capture->state.load() != kSourceRunning;)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(capture->state.load(), kSourceRunning);

    Settings settings;
    settings.volume = 1.0f;
    mc.update(settings);
    ASSERT_EQ(mc.addPaths({file}), 1u);
    Probe heardByCapture(capture->sampleRate.load()), heardByRing(ring.sampleRate.load());
    ASSERT_GE(heardByCapture.highBand, 0);
    ASSERT_GE(heardByCapture.lowBand, 0);
    bool captureHigh = false, captureLow = false, ringHigh = false, ringLow = false;
    for (auto end = Clock::now() + 8s; Clock::now() < end && !(captureLow && ringLow);) {
        std::this_thread::sleep_for(10ms);
        mc.update(settings);
        const int c = heardByCapture.hears(*capture), r = heardByRing.hears(ring);
        captureHigh |= c == 1;
        ringHigh |= r == 1;
        captureLow |= captureHigh && c == 2;  // the low tone after the high one
        ringLow |= ringHigh && r == 2;
    }
    EXPECT_TRUE(captureHigh);
    EXPECT_TRUE(captureLow);
    EXPECT_TRUE(ringHigh);
    EXPECT_TRUE(ringLow);
    EXPECT_GT(mc.player().position(), 2.5);
    EXPECT_TRUE(ring.stereo.load());
}

// Every frame of the file is unique and never zero: left = v, right = −v, v = 1000 + i mod 30000.
float rampValue(uint64_t i) {
    return float(1000 + int64_t(i % 30000)) / 32768.0f;
}

void makeRampWav(const fs::path& wav, uint64_t first, uint64_t frames, uint32_t rate) {
    std::vector<int16_t> samples(frames * 2);
    for (uint64_t k = 0; k < frames; ++k) {
        samples[k * 2] = int16_t(1000 + int64_t((first + k) % 30000));
        samples[k * 2 + 1] = int16_t(-samples[k * 2]);
    }
    fs::path raw = wav;
    raw += ".raw";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    media::mustRun({"sox", "-t", "raw", "-r", std::to_string(rate), "-e", "signed", "-b", "16", "-c", "2", raw.string(),
                    wav.string()});
}

// Wraps a decoder and sleeps once, on its second read, before delivering.
class StallingDecoder final : public AudioDecoder {
public:
    StallingDecoder(std::unique_ptr<AudioDecoder> inner, std::chrono::milliseconds stall)
        : inner_(std::move(inner)), stall_(stall) {}
    DecodeResult read(float* out, uint64_t frameCount, uint64_t& framesRead) override {
        if (++reads_ == 2) std::this_thread::sleep_for(stall_);
        return inner_->read(out, frameCount, framesRead);
    }
    DecodeResult seek(uint64_t frame) override { return inner_->seek(frame); }
    const DecodedFormat& format() const override { return inner_->format(); }
    uint64_t cursor() const override { return inner_->cursor(); }
    DecodeResult length(uint64_t& frames) const override { return inner_->length(frames); }

private:
    std::unique_ptr<AudioDecoder> inner_;
    std::chrono::milliseconds stall_;
    int reads_ = 0;
};

// Records what the engine mixes, on the audio thread, into storage sized in advance.
class Recorder final : public MixStage {
public:
    explicit Recorder(size_t frames) : samples_(frames * 2) {}
    void process(float* frames, uint32_t frameCount, uint32_t channels) noexcept override {
        size_t at = written_.load(std::memory_order_relaxed);
        for (uint32_t f = 0; f < frameCount && channels == 2 && at + 2 <= samples_.size(); ++f, at += 2) {
            samples_[at] = frames[f * 2];
            samples_[at + 1] = frames[f * 2 + 1];
        }
        written_.store(at, std::memory_order_release);
    }
    // Valid once the engine has stopped calling process.
    std::vector<float> take() { return std::vector<float>(samples_.begin(), samples_.begin() + long(written_.load())); }

private:
    std::vector<float> samples_;
    std::atomic<size_t> written_{0};
};

TEST(PlayerPulse, ADecoderStallRunsTheEngineDryThenTheSuccessorStillStartsOnItsFrame) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-pulse";
    TempDir dir;
    std::string error;
    auto output = openPulseOutput(error);
    ASSERT_TRUE(output) << error;
    const uint32_t rate = output->format().sampleRate;
    ASSERT_EQ(output->format().channels, 2u);
    const fs::path a = dir.path() / "a.wav", b = dir.path() / "b.wav";
    const uint64_t framesA = rate * 3 / 2, framesB = rate;
    makeRampWav(a, 0, framesA, rate);
    makeRampWav(b, framesA, framesB, rate);

    Recorder recorder(size_t(rate) * 8);
    {
        Player player(std::move(output), [&](const fs::path& path, DecodeResult* why) -> std::unique_ptr<AudioDecoder> {
            auto decoder = openDecoder(path, why);
            if (decoder && path == a) return std::make_unique<StallingDecoder>(std::move(decoder), 200ms);
            return decoder;
        });
        player.setMasterVolume(1.0f);
        // The sound server may take a while before it asks for the first block; the stall must
        // come while the engine runs, so the first track starts once it does.
        for (auto end = Clock::now() + 5s; Clock::now() < end && player.engine().time() < rate / 5;)
            std::this_thread::sleep_for(5ms);
        ASSERT_GE(player.engine().time(), rate / 5) << "the engine does not run";
        player.engine().setMixStage(&recorder);
        ASSERT_TRUE(player.play(a, "A", "", "", 0));
        ASSERT_TRUE(player.prepareNext(b, "B", "", "", 0, 0));
        bool scheduled = false, ended = false;
        for (auto end = Clock::now() + 6s; Clock::now() < end && !ended;) {
            std::this_thread::sleep_for(5ms);
            player.update();
            if (!scheduled) scheduled = player.scheduleGapless();
            ended = player.takeEnded();
        }
        ASSERT_TRUE(scheduled);
        ASSERT_TRUE(ended) << "the successor did not play to its end";
        EXPECT_GT(player.engine().underruns(), 0u) << "the stall was not counted as an underrun";
        player.stop();
        player.engine().setMixStage(nullptr);
    }  // the engine and its callbacks are gone
    const std::vector<float> out = recorder.take();
    const size_t frames = out.size() / 2;

    // The recording: silence, A's frames in order with one silent stretch where the decoder
    // stalled, then B's frames right after A's last one, then silence.
    size_t t = 0;
    while (t < frames && out[t * 2] == 0.0f) ++t;
    uint64_t next = 0;  // the next frame of the whole ramp expected
    size_t longestGap = 0, gaps = 0;
    while (t < frames && next < framesA + framesB) {
        if (out[t * 2] == 0.0f && out[t * 2 + 1] == 0.0f) {
            size_t gap = 0;
            while (t < frames && out[t * 2] == 0.0f) ++t, ++gap;
            longestGap = std::max(longestGap, gap);
            ++gaps;
            ASSERT_LT(next, framesA) << "silence inside the successor or at the hand-over, " << gap << " frames";
            continue;
        }
        ASSERT_EQ(out[t * 2], rampValue(next)) << "frame " << next << " of the ramp";
        ASSERT_EQ(out[t * 2 + 1], -rampValue(next)) << "frame " << next << " of the ramp";
        ++t;
        ++next;
    }
    EXPECT_EQ(next, framesA + framesB) << "every frame of both files played";
    EXPECT_EQ(gaps, 1u);
    EXPECT_GT(longestGap, size_t(rate) / 10) << "the stall did not run the engine dry";
    for (; t < frames; ++t) ASSERT_EQ(out[t * 2], 0.0f) << "after the end, frame " << t;
}

TEST(PlayerPulseWithoutServer, ReportsNoAudioOutputAndRunsOn) {
    TempDir dir;
    setenv("PULSE_SERVER", (dir.path() / "no-such-socket").c_str(), 1);
    MediaController mc(dir.path() / "data");
    EXPECT_FALSE(mc.player().available());
    media::mustRun(
        {"sox", "-n", "-r", "44100", "-c", "1", (dir.path() / "a.wav").string(), "synth", "0.1", "sine", "440"});
    EXPECT_EQ(mc.addPaths({dir.path() / "a.wav"}), 1u);
    EXPECT_EQ(mc.player().state(), PlayerState::Failed);
    EXPECT_EQ(mc.player().error(), "Keine Audioausgabe verfügbar");
    Settings settings;
    mc.update(settings);
    EXPECT_EQ(mc.queue().size(), 1u);
}

}  // namespace
