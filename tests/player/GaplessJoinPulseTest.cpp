// A gapless join heard through a real sound server (run under scripts/with-pulse): a 441 Hz
// tone at 44.1 kHz cut into two files plays into a 48 kHz sink, and what the sink's monitor
// records is compared with the recording of the same samples played as one file.
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "player/DecodeFile.h"
#include "player/Player.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kSink = "join48";
constexpr uint32_t kSinkRate = 48000;
constexpr uint64_t kCut = 70001;  // source frames of the first half: no block boundary of any codec
constexpr float kAmplitude = 0.5f;

// `parec` writing the sink's monitor as raw 32-bit float stereo into a file until stopped.
class MonitorRecording {
public:
    explicit MonitorRecording(const fs::path& file) : file_(file) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string device = std::string("--device=") + kSink + ".monitor";
        std::vector<std::string> argv = {"parec",        device,  "--format=float32le", "--rate=48000",
                                         "--channels=2", "--raw", "--latency-msec=20"};
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, "parec", &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~MonitorRecording() { stop(); }
    bool started() const { return pid_ > 0; }
    // Ends the recording and returns the left channel.
    std::vector<float> stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGINT);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        const std::string bytes = media::readFile(file_);
        std::vector<float> left(bytes.size() / 8);
        for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], bytes.data() + i * 8, sizeof(float));
        return left;
    }

private:
    fs::path file_;
    pid_t pid_ = -1;
};

// Writes interleaved float frames as a 32-bit float WAV.
void writeFloatWav(const fs::path& file, const std::vector<float>& samples, uint32_t rate, uint16_t channels) {
    const uint32_t bytes = uint32_t(samples.size() * sizeof(float));
    std::string wav = "RIFF";
    auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + bytes);
    wav += "WAVEfmt ";
    u32(16);
    u16(3);
    u16(channels);
    u32(rate);
    u32(rate * channels * 4);
    u16(uint16_t(channels * 4));
    u16(32);
    wav += "data";
    u32(bytes);
    wav.append(reinterpret_cast<const char*>(samples.data()), bytes);
    std::ofstream(file, std::ios::binary) << wav;
}

std::vector<float> decodeAll(const fs::path& file) {
    std::vector<float> all;
    uint32_t rate = 0, channels = 0;
    decodeFile(file, rate, channels, nullptr, [&](const float* frames, uint64_t count) {
        all.insert(all.end(), frames, frames + count * channels);
        return true;
    });
    return all;
}

// First frame louder than a hundredth of the tone: the same place in both recordings.
size_t onset(const std::vector<float>& left) {
    for (size_t i = 0; i < left.size(); ++i)
        if (std::fabs(left[i]) > kAmplitude / 100) return i;
    return left.size();
}

struct JoinFixture : ::testing::Test {
    TempDir dir;
    static void SetUpTestSuite() {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-pulse";
        media::mustRun({"pactl", "load-module", "module-null-sink", std::string("sink_name=") + kSink, "rate=48000",
                        "format=float32le", "channels=2"});
        media::mustRun({"pactl", "set-default-sink", kSink});
    }
    fs::path file(const std::string& name) const { return dir.path() / name; }

    // Plays `first` (and `second` gaplessly behind it) to the end and returns what the monitor heard.
    std::vector<float> playAndRecord(const fs::path& first, const fs::path& second, const std::string& name) {
        std::string error;
        auto output = openPulseOutput(error);
        EXPECT_TRUE(output) << error;
        if (!output) return {};
        EXPECT_EQ(output->format().sampleRate, kSinkRate);
        Player player(std::move(output));
        player.setMasterVolume(1.0f);
        MonitorRecording recording(file(name + ".raw"));
        EXPECT_TRUE(recording.started());
        std::this_thread::sleep_for(200ms);  // the recorder is listening before the first frame
        EXPECT_TRUE(player.play(first, "first", "", "", 0));
        bool scheduled = second.empty();
        if (!scheduled) {
            EXPECT_TRUE(player.prepareNext(second, "second", "", "", 0, 0));
        }
        bool ended = false;
        for (auto end = Clock::now() + 10s; Clock::now() < end && !ended;) {
            std::this_thread::sleep_for(5ms);
            player.update();
            if (!scheduled) scheduled = player.scheduleGapless();
            ended = player.takeEnded();
        }
        EXPECT_TRUE(scheduled);
        EXPECT_TRUE(ended);
        std::this_thread::sleep_for(300ms);  // the last frames reach the monitor
        return recording.stop();
    }

    // Largest differences of the join recording from the whole recording: on the stretch before the
    // join, where both hold the same samples, and around the join. The onsets give the offset between
    // the two; it is refined on the stretch before the join, so a dropout of the recorder elsewhere
    // does not matter. Empty when a recording is too short to compare.
    struct Differences {
        double beforeJoin = 0, aroundJoin = 0;
        long worstAt = 0, join = 0;
    };
    std::optional<Differences> compare(const std::vector<float>& whole, const std::vector<float>& joined) {
        const long wholeStart = long(onset(whole)), joinedStart = long(onset(joined));
        EXPECT_LT(size_t(wholeStart), whole.size()) << "the whole file was not heard";
        EXPECT_LT(size_t(joinedStart), joined.size()) << "the joined files were not heard";
        Differences result;
        result.join = long(std::llround(double(kCut) * kSinkRate / 44100.0));
        const long join = result.join, before = kSinkRate / 10, after = kSinkRate / 10;
        EXPECT_GT(long(whole.size()) - wholeStart, join + after + 400) << "the recording ends before the join";
        EXPECT_GT(long(joined.size()) - joinedStart, join + after + 400) << "the recording ends before the join";
        if (size_t(wholeStart) >= whole.size() || size_t(joinedStart) >= joined.size() ||
            long(whole.size()) - wholeStart <= join + after + 400 ||
            long(joined.size()) - joinedStart <= join + after + 400)
            return std::nullopt;
        auto largestDifference = [&](long shift, long from, long to, long* at) {
            double worst = 0;
            for (long k = from; k < to; ++k) {
                const long w = wholeStart + k, j = joinedStart + k + shift;
                if (w < 0 || j < 0 || w >= long(whole.size()) || j >= long(joined.size())) return 1e9;
                const double d = std::fabs(double(joined[size_t(j)]) - double(whole[size_t(w)]));
                if (d > worst) {
                    worst = d;
                    if (at) *at = k;
                }
            }
            return worst;
        };
        long shift = 0;
        result.beforeJoin = 1e9;
        for (long s = -300; s <= 300; ++s) {
            const double d = largestDifference(s, join - 3 * before, join - before / 4, nullptr);
            if (d < result.beforeJoin) result.beforeJoin = d, shift = s;
        }
        result.aroundJoin = largestDifference(shift, join - before, join + after, &result.worstAt);
        return result;
    }

    // Plays the whole file, then the two halves joined, and expects no step at the join. A loaded
    // machine can drop frames from a recording (the stretch before the join then differs, though
    // both play the same samples there): such a pair is recorded again, up to three times.
    void expectJoinLikeWhole(const fs::path& whole, const fs::path& first, const fs::path& second) {
        const double allowed = kAmplitude * std::pow(10.0, -80.0 / 20.0);
        for (int attempt = 1;; ++attempt) {
            const std::optional<Differences> d =
                compare(playAndRecord(whole, {}, "whole"), playAndRecord(first, second, "joined"));
            if (!d) return;
            if (d->beforeJoin > allowed && attempt < 3) continue;
            ASSERT_LE(d->beforeJoin, allowed) << "the recordings differ before the join";
            EXPECT_LE(d->aroundJoin, allowed) << "a step of " << 20 * std::log10(d->aroundJoin / kAmplitude)
                                              << " dB at frame " << d->worstAt << " (join at " << d->join << ")";
            return;
        }
    }
};

TEST_F(JoinFixture, FlacHalvesJoinLikeTheWholeTone) {
    media::mustRun({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", file("whole.wav").string(), "synth", "2",
                    "sine", "441", "vol", "0.5"});
    media::mustRun(
        {"sox", "-D", file("whole.wav").string(), file("a.wav").string(), "trim", "0", std::to_string(kCut) + "s"});
    media::mustRun(
        {"sox", "-D", file("whole.wav").string(), file("b.wav").string(), "trim", std::to_string(kCut) + "s"});
    for (const char* name : {"whole", "a", "b"})
        media::mustRun({"flac", "-s", "-f", file(std::string(name) + ".wav").string()});

    expectJoinLikeWhole(file("whole.flac"), file("a.flac"), file("b.flac"));
}

TEST_F(JoinFixture, Mp3HalvesWithEncoderDelayJoinLikeTheirSamplesAsOneFile) {
    media::mustRun({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", file("whole.wav").string(), "synth", "2",
                    "sine", "441", "vol", "0.5"});
    media::mustRun(
        {"sox", "-D", file("whole.wav").string(), file("a.wav").string(), "trim", "0", std::to_string(kCut) + "s"});
    media::mustRun(
        {"sox", "-D", file("whole.wav").string(), file("b.wav").string(), "trim", std::to_string(kCut) + "s"});
    // lame writes the encoder delay and padding into its Info frame; the decoder removes them.
    media::mustRun({"lame", "--quiet", "-b", "256", file("a.wav").string(), file("a.mp3").string()});
    media::mustRun({"lame", "--quiet", "-b", "256", file("b.wav").string(), file("b.mp3").string()});
    std::vector<float> samples = decodeAll(file("a.mp3"));
    ASSERT_EQ(samples.size(), kCut * 2) << "the first half decodes to its exact length";
    const std::vector<float> second = decodeAll(file("b.mp3"));
    samples.insert(samples.end(), second.begin(), second.end());
    writeFloatWav(file("decoded.wav"), samples, 44100, 2);

    expectJoinLikeWhole(file("decoded.wav"), file("a.mp3"), file("b.mp3"));
}

}  // namespace
