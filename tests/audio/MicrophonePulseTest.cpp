// The microphone against a private PulseAudio daemon (run under scripts/with-pulse): a pipe source fed
// with synthetic speech as the default input, loudspeaker music heard back by it, only an output's
// monitor as input, a music rate change, a new default input, and the demo source.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include "PulseTestTools.h"
#include "TempDir.h"
#include "analysis/VoiceAnalysis.h"
#include "audio/Microphone.h"
#include "audio/Sources.h"
#include "media/MediaTools.h"
#include "platform/Log.h"

namespace {

using namespace std::chrono_literals;
using pulsetest::Clock;
using pulsetest::Modules;
using pulsetest::pactl;
using pulsetest::PipeSource;
using pulsetest::waitFor;

double secondsSince(Clock::time_point origin) {
    return std::chrono::duration<double>(Clock::now() - origin).count();
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Record streams of one channel on the server: the microphone's (the music capture has two).
int monoRecordStreams() {
    return static_cast<int>(countOf(pactl({"list", "short", "source-outputs"}), " 1ch "));
}

// A quiet, deterministic room hiss of about -60 dBFS.
struct Hiss {
    uint32_t state = 0x2468aceu;
    float next() {
        state = state * 1664525u + 1013904223u;
        return 0.002f * (static_cast<float>(state >> 8) / float(1 << 24) - 0.5f);
    }
};

// The frame loop's microphone part: housekeeping at the music's rate, then the voice record.
struct VoiceLoop {
    explicit VoiceLoop(const AudioSource& musicSource) : music(musicSource) {}

    // One frame at real time; the record when the microphone runs.
    const VoiceRecord* frame() {
        const auto now = Clock::now();
        const float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        keeper.update(true, 0, music.sampleRate.load(), secondsSince(origin));
        if (!keeper.running()) return nullptr;
        return voice.detect(*keeper.source(), rmsLevel(music), dt);
    }

    // Frames at about 60 per second for `seconds`.
    template <class OnFrame>
    void run(double seconds, OnFrame onFrame) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            const VoiceRecord* record = frame();
            onFrame(record);
            std::this_thread::sleep_for(16ms);
        }
    }

    const AudioSource& music;
    MicrophoneKeeper keeper;
    VoiceAnalysis voice;
    Clock::time_point origin = Clock::now();
    Clock::time_point last = origin;
};

class MicrophonePulse : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-pulse";
        logPath_ = dir_.path() / "pulsoria.log";
        ASSERT_TRUE(openLogFile(logPath_));
        modules_.nullSink("music", "Musik");
        pactl({"set-default-sink", "music"});
    }
    void TearDown() override { closeLogFile(); }

    std::string log() const { return media::readFile(logPath_); }

    // A running capture of the default sink's monitor: the music the analysis hears.
    std::unique_ptr<AudioSource> startMusic(const std::string& description) {
        auto music = startSystemSource();
        EXPECT_TRUE(
            waitFor([&] { return music->state.load() == kSourceRunning && music->name() == description; }, 5000ms));
        return music;
    }

    TempDir dir_;
    std::filesystem::path logPath_;
    Modules modules_;
};

// Speech made by espeak-ng, as 48-kHz float samples.
std::vector<float> makeSpeech(const std::filesystem::path& folder) {
    const auto wav = folder / "speech.wav";
    const auto raw = folder / "speech.raw";
    media::mustRun({"espeak-ng", "-v", "de", "-s", "140", "-w", wav.string(), "Hallo, eins, zwei, drei, vier"});
    media::mustRun({"sox", wav.string(), "-r", "48000", "-c", "1", "-e", "floating-point", "-b", "32", "-L", "-t",
                    "raw", raw.string(), "gain", "-n", "-6"});
    const std::string bytes = media::readFile(raw);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

TEST_F(MicrophonePulse, SpeechIsPresentQuicklyAndPulsesOnSyllables) {
    ASSERT_TRUE(media::haveTool("espeak-ng"));
    const std::vector<float> speech = makeSpeech(dir_.path());
    ASSERT_GT(speech.size(), 48000u);
    size_t onset = 0;
    while (onset < speech.size() && std::fabs(speech[onset]) < 0.05f) ++onset;
    ASSERT_LT(onset, speech.size());

    PipeSource mic(modules_, dir_.path() / "mic.fifo", "mic", "Testmikrofon");
    ASSERT_TRUE(mic.ok());
    pactl({"set-default-source", "mic"});
    std::atomic<int64_t> speechStart{-1};
    std::atomic<int64_t> onsetNs{0};
    Hiss hiss;
    mic.start([&](std::span<float> block, int64_t first) {
        const int64_t start = speechStart.load();
        for (size_t i = 0; i < block.size(); ++i) {
            block[i] = hiss.next();
            const int64_t at = first + static_cast<int64_t>(i) - start;
            if (start >= 0 && at >= 0 && at < static_cast<int64_t>(speech.size())) block[i] += speech[size_t(at)];
        }
        const int64_t onsetFrame = start + static_cast<int64_t>(onset);
        if (start >= 0 && onsetFrame >= first && onsetFrame < first + static_cast<int64_t>(block.size())) {
            const auto when = Clock::now() + std::chrono::microseconds((onsetFrame - first) * 1000000 / 48000);
            onsetNs = when.time_since_epoch().count();
        }
    });

    auto music = startMusic("Musik");
    VoiceLoop loop(*music);
    loop.frame();
    ASSERT_TRUE(loop.keeper.running());
    const AudioSource& source = *loop.keeper.source();
    EXPECT_EQ(source.state.load(), kSourceRunning);
    EXPECT_EQ(source.name(), "Testmikrofon");
    EXPECT_EQ(source.sampleRate.load(), 48000);
    EXPECT_FALSE(source.stereo.load());
    EXPECT_EQ(countOf(log(), "[info] Mikrofon: Testmikrofon (48000 Hz)\n"), 1u) << log();

    float quietPresence = 0;
    int records = 0;
    loop.run(1.5, [&](const VoiceRecord* r) {
        if (r) quietPresence = std::max(quietPresence, r->presence);
        records += r ? 1 : 0;
    });
    EXPECT_GT(records, 60) << "records once the ring holds a window";
    EXPECT_LT(quietPresence, 0.05f) << "the room hiss alone is no voice";

    speechStart = mic.framesWritten() + 2 * PipeSource::kBlock;
    const double speechSeconds = speech.size() / 48000.0;
    std::optional<double> presentAfterMs;
    int pulses = 0;
    float previousPulse = 0;
    loop.run(speechSeconds + 0.5, [&](const VoiceRecord* r) {
        ASSERT_NE(r, nullptr);
        const int64_t at = onsetNs.load();
        if (!presentAfterMs && at != 0 && r->presence > 0.5f)
            presentAfterMs = (Clock::now().time_since_epoch().count() - at) / 1e6;
        if (r->pulse > previousPulse + 0.3f) ++pulses;
        previousPulse = r->pulse;
    });
    ASSERT_TRUE(presentAfterMs.has_value()) << "the speech was not found";
    std::printf("speech onset to presence above 0.5: %.1f ms, %d pulses\n", *presentAfterMs, pulses);
    RecordProperty("presence_delay_ms", std::to_string(*presentAfterMs));
    EXPECT_LE(*presentAfterMs, 200.0);
    EXPECT_GE(pulses, 3) << "syllables pulse";

    // Switching off closes the stream: the server no longer lists it and the ring stands still.
    loop.keeper.update(false, 0, 48000, secondsSince(loop.origin));
    EXPECT_EQ(loop.keeper.source(), nullptr);
    EXPECT_TRUE(waitFor([] { return monoRecordStreams() == 0; }, 2000ms)) << pactl({"list", "short", "source-outputs"});
}

TEST_F(MicrophonePulse, LoudspeakerMusicWithoutSpeakerStaysAbsent) {
    // The microphone hears the room: the sink's monitor remapped into an input of its own, recorded
    // at 0.3 (-10.46 dB) of the music's level.
    modules_.load({"module-remap-source", "source_name=room", "master=music.monitor",
                   "source_properties=device.description=Raum"});
    pactl({"set-default-source", "room"});
    auto music = startMusic("Musik");
    // A chord that swells and fades twice a second, played to the sink. Without sharp attacks the
    // few milliseconds between the two captures do not matter.
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, 48000, 1};
    int error = 0;
    const std::unique_ptr<pa_simple, decltype(&pa_simple_free)> playback(
        pa_simple_new(nullptr, "pulsoria-test", PA_STREAM_PLAYBACK, "music", "music", &format, nullptr, nullptr,
                      &error),
        &pa_simple_free);
    ASSERT_NE(playback, nullptr) << error;
    std::jthread player([&](std::stop_token stop) {  // joined before the playback stream goes
        std::array<float, 480> mono{};
        for (int64_t n = 0; !stop.stop_requested();) {
            for (float& v : mono) {
                const double t = double(n++) / 48000.0;
                const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 2 * t);
                v = float(0.25 * swell *
                          (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277 * t) + std::sin(2 * M_PI * 330 * t)));
            }
            if (pa_simple_write(playback.get(), mono.data(), sizeof mono, nullptr) < 0) break;
        }
    });

    // The microphone is switched on while the music plays; its echo ratio settles downwards.
    ASSERT_TRUE(waitFor([&] { return rmsLevel(*music) > 0.05f; }, 5000ms)) << "the music was not heard";
    VoiceLoop loop(*music);
    loop.frame();
    ASSERT_TRUE(loop.keeper.running());
    ASSERT_EQ(loop.keeper.source()->name(), "Raum");
    std::string stream = pactl({"list", "short", "source-outputs"});
    stream = stream.substr(0, stream.find(" 1ch "));
    stream = stream.substr(stream.rfind('\n') == std::string::npos ? 0 : stream.rfind('\n') + 1);
    pactl({"set-source-output-volume", stream.substr(0, stream.find('\t')), "-10.46dB"});

    loop.run(2.0, [](const VoiceRecord*) {});  // the echo ratio settles
    int frames = 0, presentFrames = 0;
    float musicRms = 0;
    loop.run(6.0, [&](const VoiceRecord* r) {
        ASSERT_NE(r, nullptr);
        ++frames;
        presentFrames += r->presence > 0.5f ? 1 : 0;
        musicRms = std::max(musicRms, rmsLevel(*music));
    });
    EXPECT_GT(musicRms, 0.05f) << "the music was not heard";
    // The two captures are scheduled apart: on a busy machine one may stall for a moment, and the
    // presence twitches until the ratio has caught up. A speaker would be present all along.
    const float ratio = loop.voice.detector().echoRatio();
    std::printf("echo ratio %.3f, presence above 0.5 in %d of %d frames\n", ratio, presentFrames, frames);
    EXPECT_NEAR(ratio, 0.3f, 0.07f);
    EXPECT_LT(presentFrames, frames / 5);
}

TEST_F(MicrophonePulse, OnlyAnOutputsMonitorIsNoMicrophone) {
    pactl({"set-default-source", "music.monitor"});
    MicrophoneKeeper keeper;
    keeper.update(true, 0, 48000, 0.0);
    ASSERT_NE(keeper.source(), nullptr);
    EXPECT_EQ(keeper.source()->state.load(), kSourceFailed);
    EXPECT_EQ(keeper.openCount(), 1);
    // Silent retries every 10 s of frame time.
    struct Step {
        double t;
        int opens;
    };
    for (const Step step : {Step{5.0, 1}, Step{9.99, 1}, Step{10.0, 2}, Step{15.0, 2}, Step{20.0, 3}}) {
        keeper.update(true, 0, 48000, step.t);
        EXPECT_EQ(keeper.openCount(), step.opens) << "t = " << step.t;
        EXPECT_FALSE(keeper.running());
    }
    EXPECT_EQ(countOf(log(), "[warn] Kein Mikrofon verfügbar\n"), 1u) << log();
    // Switched off and on again: the first failure is logged anew.
    keeper.update(false, 0, 48000, 21.0);
    EXPECT_EQ(keeper.source(), nullptr);
    keeper.update(true, 0, 48000, 22.0);
    EXPECT_EQ(keeper.openCount(), 4);
    EXPECT_EQ(countOf(log(), "[warn] Kein Mikrofon verfügbar\n"), 2u) << log();
}

TEST_F(MicrophonePulse, ReopensAtTheMusicsNewRate) {
    modules_.load({"module-null-source", "source_name=quiet", "rate=48000", "description=Stille"});
    pactl({"set-default-source", "quiet"});
    modules_.nullSink("low", "Tief", 44100);
    modules_.nullSink("high", "Hoch", 48000);
    pactl({"set-default-sink", "low"});
    auto music = startMusic("Tief");
    ASSERT_EQ(music->sampleRate.load(), 44100);

    MicrophoneKeeper keeper;
    keeper.update(true, 0, music->sampleRate.load(), 0.0);
    ASSERT_TRUE(keeper.running());
    EXPECT_EQ(keeper.source()->name(), "Stille");
    EXPECT_EQ(keeper.source()->sampleRate.load(), 44100);
    keeper.update(true, 0, music->sampleRate.load(), 0.1);
    EXPECT_EQ(keeper.openCount(), 1);

    pactl({"set-default-sink", "high"});
    ASSERT_TRUE(waitFor([&] { return music->sampleRate.load() == 48000 && music->name() == "Hoch"; }, 5000ms));
    keeper.update(true, 0, music->sampleRate.load(), 0.2);
    EXPECT_EQ(keeper.openCount(), 2);
    ASSERT_TRUE(keeper.running());
    EXPECT_EQ(keeper.source()->sampleRate.load(), 48000);
    EXPECT_EQ(countOf(log(), "[info] Mikrofon: Stille (48000 Hz)\n"), 1u) << log();
    const int64_t before = keeper.source()->mono.written.load();
    EXPECT_TRUE(waitFor([&] { return keeper.source()->mono.written.load() > before + 4800; }, 3000ms));
}

TEST_F(MicrophonePulse, FollowsANewDefaultInputAtOnce) {
    PipeSource first(modules_, dir_.path() / "first.fifo", "first", "Tischmikrofon");
    ASSERT_TRUE(first.ok());
    first.start([](std::span<float>, int64_t) {});
    pactl({"set-default-source", "first"});
    MicrophoneKeeper keeper;
    keeper.update(true, 0, 48000, 0.0);
    ASSERT_TRUE(keeper.running());
    ASSERT_EQ(keeper.source()->name(), "Tischmikrofon");

    // A headset arrives and becomes the default: its tone reaches the ring without a reopen.
    PipeSource headset(modules_, dir_.path() / "headset.fifo", "headset", "Headset");
    ASSERT_TRUE(headset.ok());
    headset.start([](std::span<float> block, int64_t firstFrame) {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * double(firstFrame + int64_t(i)) / 48000));
    });
    const auto switched = Clock::now();
    pactl({"set-default-source", "headset"});
    const AudioSource& source = *keeper.source();
    ASSERT_TRUE(waitFor([&] { return source.state.load() == kSourceRunning && source.name() == "Headset"; }, 2000ms))
        << source.name();
    EXPECT_TRUE(waitFor([&] { return rmsLevel(source) > 0.3f; }, 2000ms)) << rmsLevel(source);
    std::printf("new default input heard after %.0f ms\n", secondsSince(switched) * 1000);
    EXPECT_LT(secondsSince(switched), 2.0);
    keeper.update(true, 0, 48000, 0.5);
    EXPECT_EQ(keeper.openCount(), 1) << "the capture followed by itself";
    EXPECT_EQ(countOf(log(), "[info] Mikrofon: Headset (48000 Hz)\n"), 1u) << log();
}

TEST_F(MicrophonePulse, OpensNothingBesideTheDemoSignal) {
    PipeSource mic(modules_, dir_.path() / "mic.fifo", "mic", "Testmikrofon");
    pactl({"set-default-source", "mic"});
    MicrophoneKeeper keeper;
    keeper.update(true, 1, 48000, 0.0);
    EXPECT_EQ(keeper.source(), nullptr);
    EXPECT_EQ(keeper.openCount(), 0);
    EXPECT_EQ(monoRecordStreams(), 0);
    // Back on system sound it opens; on the demo again it closes.
    keeper.update(true, 0, 48000, 1.0);
    EXPECT_TRUE(keeper.running());
    keeper.update(true, 1, 48000, 2.0);
    EXPECT_EQ(keeper.source(), nullptr);
}

}  // namespace
