// The video export measured. Encoding: 300 pre-rendered 1920 × 1080 BGRA frames (ffmpeg's moving
// test picture) through our encoder stage against the ffmpeg command line encoding the same raw
// frames with the same conversion, profile, preset, bit rate and threads, in the same run. The
// whole export: a 10-s track at 640 × 360, 30 fps, mode 39 on the present OpenGL driver, with
// milliseconds per frame for each stage and the multiple of real time.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchRatios.h"
#include "TempDir.h"
#include "export/VideoEncoder.h"
#include "export/VideoExport.h"
#include "media/MediaTools.h"
#include "platform/PendingFile.h"
#include "render/GlContext.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFps = 30, kFrames = 300;
// The encoder's bit rate: width × height × fps × 0.17.
const std::string kBitRate = std::to_string(int64_t(double(kWidth) * kHeight * kFps * 0.17));

TempDir* gDir = nullptr;
std::vector<uint8_t>* gFrames = nullptr;  // kFrames pictures, BGRA

fs::path rawFrames() {
    return gDir->path() / "frames.bgra";
}

// Processor seconds (user and system) of this process's threads, or of its finished children.
double processorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The least processor time one encoding took on each side: on a shared machine it varies much
// less than the wall clock.
double gOursCpu = 1e30, gPeerCpu = 1e30;

void makeFrames() {
    media::mustRun(
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         "testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":rate=" + std::to_string(kFps),
         "-frames:v", std::to_string(kFrames), "-pix_fmt", "bgra", "-f", "rawvideo", rawFrames().string()});
    std::ifstream in(rawFrames(), std::ios::binary);
    gFrames->resize(size_t(kWidth) * kHeight * 4 * kFrames);
    in.read(reinterpret_cast<char*>(gFrames->data()), std::streamsize(gFrames->size()));
    if (!in) throw std::runtime_error("raw frames unreadable");
}

class FileWriter final : public VideoFileWriter {
public:
    explicit FileWriter(PendingFile& file) : file_(file) {}
    bool write(const uint8_t* data, size_t size) override { return file_.write(data, size); }
    int64_t seek(int64_t offset, int whence) override { return file_.seek(offset, whence); }
    int64_t size() override { return file_.size(); }

private:
    PendingFile& file_;
};

void encodeOurs(benchmark::State& state) {
    const size_t frameBytes = size_t(kWidth) * kHeight * 4;
    EncoderTimes times;
    for (auto _ : state) {
        const double cpu = processorSeconds(RUSAGE_SELF);
        PendingFile file;
        if (!file.create(gDir->path() / "ours.mp4").empty()) {
            state.SkipWithError("no output file");
            return;
        }
        FileWriter writer(file);
        auto encoder = makeVideoEncoder();
        VideoEncoderParams params;
        params.width = kWidth;
        params.height = kHeight;
        params.fps = kFps;
        bool ok = encoder->open(writer, params);
        for (int i = 0; ok && i < kFrames; ++i) ok = encoder->writeVideoFrame(gFrames->data() + size_t(i) * frameBytes);
        ok = ok && encoder->finish();  // the sync before publishing is not part of encoding
        if (!ok) {
            state.SkipWithError(encoder->error().c_str());
            return;
        }
        times = encoder->times();
        encoder.reset();  // the x264 threads end here
        gOursCpu = std::min(gOursCpu, processorSeconds(RUSAGE_SELF) - cpu);
    }
    state.counters["conversion_ms_per_frame"] = times.conversion * 1e3 / kFrames;
    state.counters["encoding_ms_per_frame"] = times.encoding * 1e3 / kFrames;
}

void encodePeer(benchmark::State& state) {
    const std::string out = (gDir->path() / "peer.mp4").string();
    for (auto _ : state) {
        // The raw frames run bottom-up for our encoder; the peer flips them the same way.
        const double cpu = processorSeconds(RUSAGE_CHILDREN);
        std::string output;
        const int rc = media::run({"ffmpeg",     "-v",
                                   "error",      "-y",
                                   "-f",         "rawvideo",
                                   "-pix_fmt",   "bgra",
                                   "-s",         std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                   "-r",         std::to_string(kFps),
                                   "-i",         rawFrames().string(),
                                   "-vf",        "vflip,scale=out_color_matrix=bt709:out_range=tv:flags=bilinear",
                                   "-c:v",       "libx264",
                                   "-profile:v", "high",
                                   "-preset",    "veryfast",
                                   "-pix_fmt",   "yuv420p",
                                   "-b:v",       kBitRate,
                                   "-threads",   "0",
                                   "-an",        "-f",
                                   "mp4",        out},
                                  &output);
        if (rc != 0) {
            state.SkipWithError(output.c_str());
            return;
        }
        gPeerCpu = std::min(gPeerCpu, processorSeconds(RUSAGE_CHILDREN) - cpu);
    }
}

// ---- the whole export -------------------------------------------------------------------

void wholeExport(benchmark::State& state) {
    GlContext context;
    if (!context.ok()) {
        state.SkipWithError("no OpenGL context (is DISPLAY set?)");
        return;
    }
    const fs::path music = gDir->path() / "music.wav";
    media::makeSignal(music, {10.0, 48000, 2, 16});
    ExportStageTimes times;
    int64_t frames = 0;
    double wall = 0;
    for (auto _ : state) {
        VideoExport::Overrides overrides;
        overrides.width = 640;
        overrides.height = 360;
        VideoExport exporter(overrides);
        VideoExport::Options options;
        options.inputPath = music;
        options.output = {gDir->path(), "whole", 1};
        options.fps = kFps;
        options.settings.mode = 39;
        if (!exporter.start(options)) {
            state.SkipWithError(exporter.error().c_str());
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        while (exporter.step(0.12)) {
        }
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!exporter.error().empty()) {
            state.SkipWithError(exporter.error().c_str());
            return;
        }
        times = exporter.stageTimes();
        frames = exporter.framesDone();
        fs::remove(exporter.outputPath());
    }
    const double perFrame = 1e3 / double(frames);
    const double all = times.analysis + times.render + times.readback + times.conversion + times.encoding;
    state.counters["analysis_ms"] = times.analysis * perFrame;
    state.counters["render_ms"] = times.render * perFrame;
    state.counters["readback_ms"] = times.readback * perFrame;
    state.counters["conversion_ms"] = times.conversion * perFrame;
    state.counters["encode_ms"] = times.encoding * perFrame;
    state.counters["x_realtime"] = (double(frames) / kFps) / wall;
    state.counters["not_render_share"] = all > 0 ? (all - times.render) / all : 0;
}

}  // namespace

int main(int argc, char** argv) {
    TempDir dir;
    gDir = &dir;
    std::vector<uint8_t> frames;
    gFrames = &frames;
    makeFrames();
    // Ours and the peer take turns, three runs each, so a change in the machine's other load
    // falls on both; the fastest run of each side is compared.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("encode_300_1080p/ours", encodeOurs)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark("encode_300_1080p/ffmpeg", encodePeer)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("export_640x360_mode39", wholeExport)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    const int status =
        runWithRatios(argc, argv,
                      {{"encode_300_1080p/ours", "encode_300_1080p/ffmpeg",
                        "encode 300 BGRA frames 1920x1080 (H.264 High, veryfast) vs ffmpeg -f rawvideo"}});
    if (gOursCpu < 1e30 && gPeerCpu < 1e30)
        std::printf(
            "encode 300 BGRA frames 1920x1080, processor time of all threads: ours %.3f s, peer %.3f s, "
            "ratio ours/peer %.3f (processor time)\n",
            gOursCpu, gPeerCpu, gOursCpu / gPeerCpu);
    return status;
}
