// The radio client, measured with fixture stations served over loopback:
// - CPU time of the decode thread per minute of a 320 kbit/s stream (read from the store, decoded
//   by libmpg123 frame by frame, written into the PCM ring, titles placed), against libmpg123 and
//   FFmpeg's mp3 decoder decoding the same bytes from memory in this process (target ≤ 1.15×
//   libmpg123);
// - a whole station (network, decode, voice with resampling, mixing) playing in real time, as the
//   share of one core (target under 2 %);
// - the offset between a title change heard and shown over 20 changes (budget 100 ms).
extern "C" {
#include <libavcodec/avcodec.h>
}
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <time.h>

#include "BenchRatios.h"
#include "FixtureServer.h"
#include "StationAudio.h"
#include "TempDir.h"
#include "net/Http.h"
#include "player/Player.h"
#include "radio/RadioStream.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Seconds in the decode fixture; main also splits it into six songs of 10 s each.
constexpr double kMinute = 60.0;

// Members are destroyed in reverse order, so the server goes before the directory whose files it
// serves; main also resets it explicitly before http::shutdown.
struct Fixtures {
    TempDir dir;
    station::Audio minute320;  // one minute at 320 kbit/s
    std::unique_ptr<FixtureServer> server;
};
// Set by main before any benchmark is registered.
Fixtures* gFixtures = nullptr;

// CPU of the calling thread only; the in-memory decoders run on the benchmark thread, so this is
// their decode cost.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// All threads of the process, so network, decode and render threads together count toward the
// station's core share.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU time of this process's thread with the given name, from the scheduler's exact account
// (/proc/self/task/*/schedstat, nanoseconds); -1 when there is none.
double namedThreadCpuSeconds(const std::string& name) {
    // The first field of schedstat is on-CPU time in nanoseconds. comm is compared exactly and is
    // cut by the kernel to 15 characters; "radio-decode" fits. Only the first thread with the name
    // counts.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) continue;
        unsigned long long ns = 0;
        std::ifstream(task.path() / "schedstat") >> ns;
        return double(ns) * 1e-9;
    }
    return -1;
}

// Polls every 1 ms. The condition is tested before each deadline check, so it runs at least once
// even with a zero timeout.
bool waitUntil(const std::function<bool()>& condition, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// ---- decode-thread cost ----

void ourDecodeThread(benchmark::State& state) {
    const auto& audio = gFixtures->minute320;
    // Example: at 44100 Hz this is 2,646,000 frames.
    const uint64_t minuteFrames = uint64_t(kMinute * audio.rate);
    std::vector<float> buffer(4096 * 2);
    for (auto _ : state) {
        // /minute has no pace option, so bytes arrive as fast as loopback allows and the decode
        // thread never waits on the network.
        RadioStream radio(gFixtures->server->url("/minute"));
        // Read the PCM as fast as the decode thread makes it, like a voice that never waits.
        while (radio.framesHandedOut() < minuteFrames && radio.state() != RadioState::Failed)
            if (radio.readFrames(buffer.data(), 4096) == 0) std::this_thread::yield();
        // This is read while radio still exists, so the thread is still listed. The figure is all
        // CPU that thread used since it started, and through manual time it becomes the reported
        // time.
        const double cpu = namedThreadCpuSeconds("radio-decode");
        if (radio.state() == RadioState::Failed || cpu < 0) {
            state.SkipWithError("the station failed");
            return;
        }
        state.SetIterationTime(cpu);
    }
}

// The whole minute is fed at once, so decoding never waits for input; creating and deleting the
// handle lie inside the timed span.
void mpg123FromMemory(benchmark::State& state) {
    const std::string& mp3 = gFixtures->minute320.mp3;
    uint64_t frames = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        mpg123_handle* handle = mpg123_new(nullptr, nullptr);
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO | MPG123_FORCE_FLOAT, 0);
        mpg123_format_none(handle);
        mpg123_format(handle, 44100, MPG123_STEREO, MPG123_ENC_FLOAT_32);
        mpg123_open_feed(handle);
        mpg123_feed(handle, reinterpret_cast<const unsigned char*>(mp3.data()), mp3.size());
        frames = 0;
        while (true) {
            off_t number = 0;
            unsigned char* pcm = nullptr;
            size_t bytes = 0;
            const int rc = mpg123_decode_frame(handle, &number, &pcm, &bytes);
            // MPG123_NEW_FORMAT comes with the first frame and is not an error; any other code,
            // including MPG123_NEED_MORE once the fed bytes run out, ends decoding.
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
            frames += bytes / 8;
            benchmark::DoNotOptimize(pcm);
        }
        mpg123_delete(handle);
        state.SetIterationTime(threadCpuSeconds() - start);
    }
    state.counters["frames"] = double(frames);
}

void ffmpegFromMemory(benchmark::State& state) {
    std::string input = gFixtures->minute320.mp3;
    input.append(AV_INPUT_BUFFER_PADDING_SIZE, '\0');  // the parser may read past the end
    std::vector<float> out(1152 * 2);
    uint64_t frames = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MP3);
        // No demuxer is used, so the parser cuts the raw MP3 bytes into frame-sized packets.
        AVCodecParserContext* parser = av_parser_init(codec->id);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->thread_count = 1;
        avcodec_open2(context, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        frames = 0;
        auto drain = [&] {
            while (avcodec_receive_frame(context, frame) == 0) {
                const int n = frame->nb_samples, channels = frame->ch_layout.nb_channels;
                if (size_t(n) * 2 > out.size()) out.resize(size_t(n) * 2);
                const auto* left = reinterpret_cast<const float*>(frame->extended_data[0]);
                // A mono frame sends plane 0 to both sides; planes after the second are ignored.
                const auto* right = reinterpret_cast<const float*>(frame->extended_data[channels > 1 ? 1 : 0]);
                for (int i = 0; i < n; ++i) {  // interleaved stereo, as the ring holds it
                    out[size_t(i) * 2] = left[i];
                    out[size_t(i) * 2 + 1] = right[i];
                }
                frames += uint64_t(n);
                benchmark::DoNotOptimize(out.data());
            }
        };
        const auto* data = reinterpret_cast<const uint8_t*>(input.data());
        int left = int(gFixtures->minute320.mp3.size());
        while (left > 0) {
            // Returns the number of input bytes consumed. packet->data and size are set to a
            // complete frame when one is ready; size 0 means more input is needed.
            const int used = av_parser_parse2(parser, context, &packet->data, &packet->size, data, left, AV_NOPTS_VALUE,
                                              AV_NOPTS_VALUE, 0);
            if (used < 0) break;
            data += used;
            left -= used;
            if (packet->size > 0 && avcodec_send_packet(context, packet) == 0) drain();
        }
        // Flush, so the frames still held inside the decoder are counted too.
        avcodec_send_packet(context, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        av_parser_close(parser);
        state.SetIterationTime(threadCpuSeconds() - start);
    }
    state.counters["frames"] = double(frames);
}

// ---- a station in real time ----

// A sound card's clock without a sound card: the render callback every 10 ms on a thread of its
// own, as the sound server's would call it, so the engine runs in its real-time mode.
class ClockedOutput final : public AudioOutput {
public:
    // 48 kHz stereo with 480-frame blocks, so each callback covers 10 ms.
    OutputFormat format() const override { return {48000, 2}; }
    bool realtime() const override { return true; }
    std::string deviceName() const override { return "Takt"; }
    // Deadlines are absolute (next += 10ms), so sleep overshoot does not add up; after a late
    // callback, the following ones run back to back until on time. The rendered block is thrown
    // away.
    bool start(RenderCallback callback, void* context) override {
        thread_ = std::thread([this, callback, context] {
            std::vector<float> block(480 * 2);
            auto next = Clock::now();
            while (!stop_.load()) {
                callback(context, block.data(), 480);
                next += 10ms;
                std::this_thread::sleep_until(next);
            }
        });
        return true;
    }
    // Also runs from the destructor; the joinable check makes a second call, or one without start,
    // return at once.
    void stop() override {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    ~ClockedOutput() override { stop(); }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// Waits up to 15 s for playback, then measures process CPU over 20 s of wall time. Example: 0.3 s
// of CPU gives core_percent 1.5.
void stationInRealTime(benchmark::State& state, const std::string& path) {
    constexpr double kSeconds = 20;
    for (auto _ : state) {
        Player player(std::make_unique<ClockedOutput>());
        player.playRadio(gFixtures->server->url(path), "Bench");
        if (!waitUntil(
                [&] {
                    player.update();
                    return player.state() == PlayerState::Playing;
                },
                15)) {
            state.SkipWithError("the station does not play");
            return;
        }
        const double cpuStart = processCpuSeconds();
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::duration<double>(kSeconds)) {
            std::this_thread::sleep_for(16ms);  // the frame loop's player update
            player.update();
        }
        const double cpu = processCpuSeconds() - cpuStart;
        // If RADIO_BENCH_THREADS is set, each thread's id, name, CPU seconds and time-slice count
        // (schedstat's first and third fields) go to stderr.
        if (std::getenv("RADIO_BENCH_THREADS"))
            for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
                std::string comm;
                std::getline(std::ifstream(task.path() / "comm"), comm);
                unsigned long long ns = 0, wait = 0, slices = 0;
                std::ifstream(task.path() / "schedstat") >> ns >> wait >> slices;
                std::fprintf(stderr, "%s %s cpu %.3f s slices %llu\n", task.path().filename().c_str(), comm.c_str(),
                             ns * 1e-9, slices);
            }
        // Manual time is fixed at the 20 s measured, not the time spent waiting for playback.
        state.SetIterationTime(kSeconds);
        state.counters["core_percent"] = 100.0 * cpu / kSeconds;
        // 1 if the player has left Playing by the end of the window.
        state.counters["buffering"] = player.state() == PlayerState::Playing ? 0 : 1;
    }
}

// ---- titles ----

void titleOffsets(benchmark::State& state, const std::string& path) {
    constexpr uint32_t kRate = 48000, kBlock = 480;
    for (auto _ : state) {
        Player player(openOfflineOutput({kRate, 2}));
        player.setMasterVolume(1.0f);
        player.playRadio(gFixtures->server->url(path), "Bench");
        waitUntil(
            [&] {
                player.update();
                return player.state() == PlayerState::Playing;
            },
            15);
        station::Listening listening;
        std::vector<float> block(kBlock * 2);
        uint64_t rendered = 0;
        // Ends after 21 titles (the first plus 20 changes) or 60 s of rendered audio, whichever
        // comes first.
        while (listening.shown.size() < 21 && rendered < 60 * kRate) {
            // Renders only once more than 0.3 s is buffered, so the heard tone comes from stream
            // data and not from an empty buffer. After 5 s it renders anyway.
            waitUntil([&] { return player.radioBufferedSeconds() > 0.3; }, 5);
            player.engine().renderOffline(block.data(), kBlock);
            player.update();
            rendered += kBlock;
            // Each block is noted with its start time, the louder of 440 and 880 Hz, its end time,
            // and the title shown after update.
            listening.note(double(rendered - kBlock) / kRate,
                           station::dominantTone(block.data(), kBlock, 2, {440, 880}, kRate), double(rendered) / kRate,
                           player.track().title);
        }
        std::vector<double> offsets = listening.offsets();
        if (offsets.size() > 1) offsets.erase(offsets.begin());  // the first title comes with the first sound
        double sum = 0, worst = 0;
        for (double o : offsets) {
            sum += std::abs(o);
            worst = std::max(worst, std::abs(o));
        }
        // Reported time is rendered audio seconds, at most 60; wall time is not used.
        state.SetIterationTime(double(rendered) / kRate);
        state.counters["changes"] = double(offsets.size());
        state.counters["mean_abs_ms"] = offsets.empty() ? 0 : 1000 * sum / double(offsets.size());
        state.counters["max_abs_ms"] = 1000 * worst;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Overwrite 0 keeps a value already set; no_proxy is forced so loopback requests do not go
    // through a configured proxy.
    setenv("PULSORIA_SOURCE_DIR", PULSORIA_SOURCE_DIR, 0);
    setenv("no_proxy", "127.0.0.1", 1);
    av_log_set_level(AV_LOG_ERROR);
    http::initialize();
    Fixtures fixtures;
    gFixtures = &fixtures;
    const auto& dir = fixtures.dir.path();
    // Separate directories keep the three makeAudio outputs apart.
    for (const char* sub : {"m", "a", "b"}) std::filesystem::create_directories(dir / sub);
    std::vector<station::Song> minute;
    // Titles alternate with tones of 440 and 880 Hz, so each title change is also an audible tone
    // change.
    for (int i = 0; i < 6; ++i) minute.push_back({i % 2 ? 880.0 : 440.0, i % 2 ? "B - 880" : "A - 440"});
    fixtures.minute320 = station::makeAudio(dir / "m", 320, minute, kMinute / 6);
    std::vector<station::Song> songs = {
        {440, "Eins - 440"}, {880, "Zwei - 880"}, {440, "Drei - 440"}, {880, "Vier - 880"}};
    const auto songs128 = station::makeAudio(dir / "a", 128, songs, 1.0);
    const auto songs320 = station::makeAudio(dir / "b", 320, songs, 1.0);
    // Stores the bytes under dir and returns the path to use as a route's body_file.
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    // pace is speed times bytes per second, so 1 is the real rate and 6 is six times faster; burst
    // is two seconds' worth of bytes. ICY metadata is inserted every 512 bytes at the title marks.
    auto paced = [&](const station::Audio& audio, double speed) {
        return R"("loop": true, "icy_metaint": 512, "icy_marks": )" + audio.marksJson() + R"(, "pace": )" +
               std::to_string(speed * audio.bytesPerSecond()) + R"(, "burst": )" +
               std::to_string(uint64_t(2 * audio.bytesPerSecond())) + R"(, "headers": {"Content-Type": "audio/mpeg"})";
    };
    // /minute is unpaced, for decode cost; /live is paced at the real rate for the station
    // benchmark; /fast is paced at 6× for title offsets. Each route has its own file.
    fixtures.server = std::make_unique<FixtureServer>(R"({"routes": {"/minute": {"body_file": ")" +
                                                      write("minute.mp3", fixtures.minute320.mp3) + R"("},
          "/live128": {"body_file": ")" + write("s128.mp3", songs128.mp3) +
                                                      R"(", )" + paced(songs128, 1) + R"(},
          "/live320": {"body_file": ")" + write("s320.mp3", songs320.mp3) +
                                                      R"(", )" + paced(songs320, 1) + R"(},
          "/fast128": {"body_file": ")" + write("f128.mp3", songs128.mp3) +
                                                      R"(", )" + paced(songs128, 6) + R"(},
          "/fast320": {"body_file": ")" + write("f320.mp3", songs320.mp3) +
                                                      R"(", )" + paced(songs320, 6) + "}}}");

    benchmark::RegisterBenchmark("decode/radio_thread_320k_minute", ourDecodeThread)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5);
    benchmark::RegisterBenchmark("decode/mpg123_memory_320k_minute", mpg123FromMemory)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5);
    benchmark::RegisterBenchmark("decode/ffmpeg_memory_320k_minute", ffmpegFromMemory)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5);
    // k is copied into each lambda, because the benchmarks run after this loop has ended.
    for (const char* kbps : {"128", "320"}) {
        const std::string k = kbps;
        benchmark::RegisterBenchmark(("station/realtime_" + k + "k").c_str(),
                                     [k](benchmark::State& s) { stationInRealTime(s, "/live" + k); })
            ->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(("titles/offset_20_changes_" + k + "k").c_str(),
                                     [k](benchmark::State& s) { titleOffsets(s, "/fast" + k); })
            ->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    }
    // All three decode benchmarks use manual time, so the "wall clock" figures printed are the CPU
    // seconds set per iteration: the named thread for ours, the benchmark thread for the peers.
    const int status = runWithRatios(argc, argv,
                                     {{"decode/radio_thread_320k_minute", "decode/mpg123_memory_320k_minute",
                                       "decode thread per minute of 320 kbit/s vs libmpg123 from memory"},
                                      {"decode/radio_thread_320k_minute", "decode/ffmpeg_memory_320k_minute",
                                       "decode thread per minute of 320 kbit/s vs FFmpeg mp3 from memory"}});
    // The server is stopped before the HTTP layer is shut down.
    fixtures.server.reset();
    http::shutdown();
    return status;
}
