// System-sound capture against a private PulseAudio daemon (run under scripts/with-pulse): hearing a
// tone through the null sink's monitor, following a new default sink at once, recovering after the
// sink goes away, and the state without any server. Also reports the sound-to-analysis latency.
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pulse/simple.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include "TempDir.h"
#include "analysis/SpectrumAnalyzer.h"
#include "audio/Sources.h"

// posix_spawnp takes the environment explicitly; passing environ lets pactl and pacat inherit
// PULSE_SERVER and reach the private daemon.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A child process started from an argument vector; killed and reaped when the object goes.
class Child {
public:
    // The argv pointers borrow from args and end in the nullptr terminator that posix_spawnp
    // expects.
    explicit Child(const std::vector<std::string>& args, bool captureOutput = false) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipeFds[2] = {-1, -1};
        // Only when output is wanted and the pipe opened: the child's stdout becomes the write
        // end, and the child drops the read end.
        if (captureOutput && ::pipe(pipeFds) == 0) {
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
            posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        }
        // On spawn failure pid_ stays -1, so wait returns -1 and the destructor neither signals
        // nor reaps.
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end so that reading reaches end-of-file once the child
        // exits.
        if (pipeFds[1] >= 0) ::close(pipeFds[1]);
        outputFd_ = pipeFds[0];
    }
    ~Child() {
        // A child nobody waited for gets SIGTERM, then is reaped, so no zombie outlives the test.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGTERM);
            wait();
        }
        if (outputFd_ >= 0) ::close(outputFd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Drains the pipe before waitpid, so a child with a full pipe cannot block forever. Returns
    // the exit code, or -1 if the child was killed by a signal or never started.
    int wait() {
        if (pid_ <= 0) return -1;
        if (outputFd_ >= 0) {
            char buffer[512];
            ssize_t n;
            while ((n = ::read(outputFd_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int outputFd_ = -1;
    bool reaped_ = false;
    std::string output_;
};

// Prepends the program name and fails the test on a nonzero exit, labelled with the subcommand.
// Trailing newlines and spaces are trimmed, so the module index from load-module can be passed
// straight to unload-module.
std::string pactl(std::vector<std::string> args) {
    args.insert(args.begin(), "pactl");
    Child child(args, true);
    EXPECT_EQ(child.wait(), 0) << args[1];
    std::string out = child.output();
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Loads a null sink with a description; returns its module index.
std::string loadSink(const std::string& name, const std::string& description) {
    return pactl(
        {"load-module", "module-null-sink", "sink_name=" + name, "sink_properties=device.description=" + description});
}

// Polls every 5 ms and checks once more after the deadline, so a condition that turns true just at
// the limit still counts.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

bool runningOn(const AudioSource& source, const std::string& name) {
    // The source's name is the sink's description, so this compares against "Alpha" or "Beta", not
    // the sink names.
    return source.state.load() == kSourceRunning && source.name() == name;
}

// The analyser's band holding 1 kHz, and one far below it.
struct ToneProbe {
    SpectrumAnalyzer analyzer;
    int toneBand = -1;
    int lowBand = -1;

    explicit ToneProbe(int rate) {
        AnalyzerConfig config;
        config.sampleRate = rate;
        analyzer.configure(config);
        analyzer.reset();
        // A band contains a frequency f when lowBin·binWidth ≤ f < highBin·binWidth, with binWidth
        // = rate / kAnalysisSize. A band index stays -1 when no band matches.
        const double binWidth = rate / static_cast<double>(kAnalysisSize);
        const auto table = analyzer.bandTable();
        for (size_t i = 0; i < table.size(); ++i) {
            if (1000.0 >= table[i].lowBin * binWidth && 1000.0 < table[i].highBin * binWidth)
                toneBand = static_cast<int>(i);
            if (100.0 >= table[i].lowBin * binWidth && 100.0 < table[i].highBin * binWidth)
                lowBand = static_cast<int>(i);
        }
    }
};

class LoopbackPulse : public testing::Test {
protected:
    // Every fixture test starts with a fresh null sink "alpha" as the default output; its module
    // index is kept for TearDown.
    void SetUp() override {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-pulse";
        alphaModule_ = loadSink("alpha", "Alpha");
        pactl({"set-default-sink", "alpha"});
    }
    // The exit code of the unload is not checked.
    void TearDown() override { Child({"pactl", "unload-module", alphaModule_}).wait(); }

    std::string alphaModule_;
};

TEST_F(LoopbackPulse, HearsAToneThroughTheDefaultSinksMonitor) {
    auto source = startSystemSource();
    ASSERT_TRUE(waitFor([&] { return runningOn(*source, "Alpha"); }, 5000ms)) << source->state.load();
    // The capture rate comes from the server and can differ from the tone's 48 kHz; the probe
    // below is built for this rate.
    const int rate = source->sampleRate.load();
    EXPECT_GT(rate, 0);

    // Three seconds of a 1 kHz sine at half scale, played with pacat.
    TempDir dir;
    const auto tonePath = dir.path() / "tone.raw";
    {
        std::ofstream out(tonePath, std::ios::binary);
        // The raw file holds 144000 native floats, matching pacat's float32le, 48000 Hz, mono
        // arguments.
        for (int i = 0; i < 48000 * 3; ++i) {
            const float v = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0));
            out.write(reinterpret_cast<const char*>(&v), sizeof v);
        }
    }
    Child player({"pacat", "--playback", "--device=alpha", "--format=float32le", "--rate=48000", "--channels=1",
                  tonePath.string()});
    ToneProbe probe(rate);
    ASSERT_GE(probe.toneBand, 0);
    bool heard = false;
    auto last = Clock::now();
    // Analyses the ring every 10 ms for up to 5 s, passing the real elapsed time as the frame
    // step.
    for (auto end = Clock::now() + 5s; Clock::now() < end && !heard;) {
        std::this_thread::sleep_for(10ms);
        const auto now = Clock::now();
        const AnalysisFrame& frame =
            probe.analyzer.analyze(source->mono, std::chrono::duration<float>(now - last).count());
        last = now;
        // The tone must be strong in its band and weak far below it, so broadband noise cannot
        // pass as the tone.
        heard = frame.bands[probe.toneBand] > 0.5f && frame.bands[probe.lowBand] < 0.2f;
    }
    EXPECT_TRUE(heard);
    EXPECT_TRUE(source->stereo.load());  // the null sink has two channels
    EXPECT_GT(peakLevel(*source), 0.3f);
}

TEST_F(LoopbackPulse, ReportsSoundToAnalysisLatency) {
    auto source = startSystemSource();
    ASSERT_TRUE(waitFor([&] { return runningOn(*source, "Alpha"); }, 5000ms));
    ToneProbe probe(source->sampleRate.load());

    // Our own low-latency player, so the moment the tone reaches the sink is known.
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, 48000, 1};
    pa_buffer_attr attr{};
    // A value of -1 leaves these buffer fields to the server; only the target length is set.
    attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
    // 480 floats at 48 kHz is 10 ms.
    attr.tlength = 480 * sizeof(float);  // 10 ms
    int error = 0;
    pa_simple* playback = pa_simple_new(nullptr, "pulsoria-test", PA_STREAM_PLAYBACK, "alpha", "tone", &sampleFormat,
                                        nullptr, &attr, &error);
    ASSERT_NE(playback, nullptr) << error;
    std::atomic<bool> toneOn{false}, stop{false};
    std::atomic<int64_t> toneAtSinkNs{0};
    // Writes 5 ms blocks continuously so the sink never runs dry.
    std::thread writer([&] {
        std::vector<float> block(240);  // 5 ms
        int64_t n = 0;
        bool started = false;
        while (!stop) {
            const bool tone = toneOn;
            if (tone && !started) {
                int e = 0;
                const pa_usec_t queued = pa_simple_get_latency(playback, &e);
                // At the first tone block, the time the tone reaches the sink is estimated as now
                // plus the audio still queued in the stream.
                toneAtSinkNs = (Clock::now().time_since_epoch() + std::chrono::microseconds(queued)).count();
                started = true;
            }
            for (float& v : block)
                v = tone ? static_cast<float>(0.8 * std::sin(2.0 * M_PI * 1000.0 * n++ / 48000.0)) : 0.0f;
            if (pa_simple_write(playback, block.data(), block.size() * sizeof(float), nullptr) < 0) break;
        }
    });
    std::this_thread::sleep_for(500ms);  // settle: silence flows, the gain reference falls
    toneOn = true;
    auto last = Clock::now();
    double latencyMs = -1.0;
    // Analyses about every millisecond for up to 3 s. Latency is the time of the first frame whose
    // tone band exceeds 0.5, minus the estimated arrival time.
    for (auto end = Clock::now() + 3s; Clock::now() < end;) {
        std::this_thread::sleep_for(1ms);
        const auto now = Clock::now();
        const AnalysisFrame& frame =
            probe.analyzer.analyze(source->mono, std::chrono::duration<float>(now - last).count());
        last = now;
        if (toneAtSinkNs != 0 && frame.bands[probe.toneBand] > 0.5f) {
            latencyMs = (now.time_since_epoch().count() - toneAtSinkNs.load()) / 1e6;
            break;
        }
    }
    stop = true;
    writer.join();
    pa_simple_free(playback);
    ASSERT_GE(latencyMs, -5.0) << "the tone was not heard";
    std::printf("sound-to-analysis latency: %.1f ms\n", latencyMs);
    // The value is also recorded as a test property, so it appears in gtest's report.
    RecordProperty("latency_ms", std::to_string(latencyMs));
}

TEST_F(LoopbackPulse, FollowsANewDefaultSinkWithoutTheRetryWait) {
    SystemCaptureOptions options;
    options.retrySeconds = 60.0;  // a reconnect through the retry wait could not finish in time
    auto source = startSystemSource(options);
    ASSERT_TRUE(waitFor([&] { return runningOn(*source, "Alpha"); }, 5000ms));
    // Beta becomes the default and the source must move to it within 10 s, then back to alpha. The
    // 60 s retry wait set above rules out a reconnect through the retry path.
    const std::string betaModule = loadSink("beta", "Beta");
    pactl({"set-default-sink", "beta"});
    EXPECT_TRUE(waitFor([&] { return runningOn(*source, "Beta"); }, 10000ms)) << source->name();
    pactl({"set-default-sink", "alpha"});
    EXPECT_TRUE(waitFor([&] { return runningOn(*source, "Alpha"); }, 10000ms)) << source->name();
    pactl({"unload-module", betaModule});
}

TEST_F(LoopbackPulse, RecoversWhenTheSinkComesBack) {
    auto source = startSystemSource();
    ASSERT_TRUE(waitFor([&] { return runningOn(*source, "Alpha"); }, 5000ms));
    // Every sink goes away: no output device.
    pactl({"unload-module", "module-null-sink"});
    EXPECT_TRUE(waitFor([&] { return source->state.load() == kSourceFailed; }, 5000ms)) << source->state.load();
    // alphaModule_ now refers to a removed module, so it is replaced with the new index that
    // TearDown will unload.
    alphaModule_ = loadSink("alpha", "Alpha");
    pactl({"set-default-sink", "alpha"});
    EXPECT_TRUE(waitFor([&] { return runningOn(*source, "Alpha"); }, 5000ms)) << source->state.load();
    const int64_t before = source->mono.written.load();
    // A running state alone is not enough: more than 4800 new frames must actually arrive after
    // the recovery.
    EXPECT_TRUE(waitFor([&] { return source->mono.written.load() > before + 4800; }, 5000ms));
}

TEST(LoopbackPulseWithoutServer, IsNotAvailable) {
    SystemCaptureOptions options;
    // A socket path with no server behind it; the source must report unavailable and write
    // nothing.
    options.server = "unix:/nonexistent/pulsoria/native";
    auto source = startSystemSource(options);
    EXPECT_TRUE(waitFor([&] { return source->state.load() == kSourceUnavailable; }, 5000ms)) << source->state.load();
    EXPECT_EQ(source->mono.written.load(), 0);
}

}  // namespace
