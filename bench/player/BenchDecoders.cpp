// Decoding a 5-minute file of each format to floats: our decoders (through the pull interface
// the player uses) against FFmpeg's libraries decoding the same file to interleaved floats in the
// same process. Prints ours ÷ FFmpeg per format, and how far the resident memory grew while
// decoding (it must stay flat however long the file is). For Opus, opusfile alone is measured too.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <fstream>
#include <string>
#include <vector>

#include <opusfile.h>

#include "BenchRatios.h"
#include "TempDir.h"
#include "media/MediaTools.h"
#include "player/Decoder.h"

namespace {

// Each name is the file's stem, and the part before any dash is its extension, so "m4a-aac" and
// "m4a-alac" can both be .m4a files that differ only in codec.
const std::vector<std::string> kFormats = {"wav", "flac", "mp3", "ogg", "m4a-aac", "m4a-alac", "opus"};

// main sets this to its local TempDir before makeFiles or any benchmark runs; fileFor and
// makeFiles dereference it without a check.
TempDir* gDir = nullptr;

// Example: "m4a-aac" has its dash at index 3, giving "m4a-aac.m4a"; "flac" has no dash, giving
// "flac.flac". makeFiles names the source "wav.wav", which is also fileFor("wav").
fs::path fileFor(const std::string& format) {
    const auto dash = format.find('-');
    return gDir->path() / (format + "." + (dash == std::string::npos ? format : format.substr(0, dash)));
}

// Every other format is encoded from this single WAV by external tools, so each benchmark decodes
// the same audio; the 300.0 matches the "decode 5 min" labels in main.
void makeFiles() {
    const fs::path wav = gDir->path() / "wav.wav";
    media::makeSignal(wav, {300.0, 44100, 2, 16});
    const std::string s = wav.string();
    media::mustRun({"flac", "-s", "-f", s, "-o", fileFor("flac").string()});
    media::mustRun({"lame", "--quiet", "-V", "2", s, fileFor("mp3").string()});
    media::mustRun({"oggenc", "-Q", "-q", "5", s, "-o", fileFor("ogg").string()});
    media::mustRun(
        {"ffmpeg", "-v", "error", "-y", "-i", s, "-c:a", "aac", "-b:a", "192k", fileFor("m4a-aac").string()});
    media::mustRun({"ffmpeg", "-v", "error", "-y", "-i", s, "-c:a", "alac", fileFor("m4a-alac").string()});
    media::mustRun({"opusenc", "--quiet", "--bitrate", "128", s, fileFor("opus").string()});
}

// VmRSS is given in kB; substr(6) drops "VmRSS:", and stol skips the leading blanks and stops at "
// kB". Returns 0 when the line is missing, so growth then stays 0.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// block holds 4096 frames of up to eight channels. Each iteration opens a fresh decoder. frames
// keeps only the last iteration's count, while growth is the maximum over all iterations.
void ours(benchmark::State& state, const std::string& format) {
    const fs::path path = fileFor(format);
    std::vector<float> block(4096 * 8);
    long growth = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        auto decoder = openDecoder(path);
        if (!decoder) {
            state.SkipWithError("open failed");
            return;
        }
        // The baseline is taken after opening, so the decoder's setup memory is excluded and only
        // what decoding adds counts as growth.
        const long before = residentKiB();
        frames = 0;
        uint64_t got = 0;
        for (uint64_t blocks = 0; decoder->read(block.data(), 4096, got) == DecodeResult::Success; ++blocks) {
            frames += got;
            // Reading /proc costs time, so RSS is sampled only on block 0 and every 512th block
            // after it (512 × 4096 = 2,097,152 frames, about 47.6 s at 44.1 kHz). Growth after the
            // last sample is not seen.
            if (blocks % 512 == 0) growth = std::max(growth, residentKiB() - before);
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["frames"] = double(frames);
    state.counters["rss_growth_KiB"] = double(growth);
}

// The peer: libavformat + libavcodec, frames converted to interleaved floats like ours.
void ffmpeg(benchmark::State& state, const std::string& format) {
    const fs::path path = fileFor(format);
    // 65536 floats to start; drain enlarges it only when a frame has more samples than that.
    std::vector<float> out(1 << 16);
    uint64_t frames = 0;
    for (auto _ : state) {
        AVFormatContext* fmt = nullptr;
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
            state.SkipWithError("open failed");
            return;
        }
        const AVCodec* codec = nullptr;
        // Besides the stream index, this also sets codec to the decoder for that stream, which is
        // then used to build the context.
        int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream < 0 && avformat_find_stream_info(fmt, nullptr) >= 0)  // FLAC states its format late
            stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream < 0) {
            avformat_close_input(&fmt);
            state.SkipWithError("no audio stream");
            return;
        }
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, fmt->streams[stream]->codecpar);
        // One thread, so codec worker threads cannot lower the wall-clock time this is compared
        // on.
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        frames = 0;
        // A packet may yield no frames or several, so drain runs after every packet and again
        // after the flush, taking whatever frames are ready.
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const int ch = frame->ch_layout.nb_channels, n = frame->nb_samples;
                if (size_t(n * ch) > out.size()) out.resize(size_t(n * ch));
                const auto sf = AVSampleFormat(frame->format);
                // Output is interleaved at i*ch+c whatever the source layout: planar formats read
                // plane c, packed ones read data[0] at the interleaved index. Integers are scaled
                // by 2^15 or 2^31, so -32768 becomes -1.0f. Any other format is read as packed
                // float.
                for (int c = 0; c < ch; ++c)
                    for (int i = 0; i < n; ++i) {
                        float v;
                        if (sf == AV_SAMPLE_FMT_FLTP)
                            v = reinterpret_cast<const float*>(frame->extended_data[c])[i];
                        else if (sf == AV_SAMPLE_FMT_S16P)
                            v = reinterpret_cast<const int16_t*>(frame->extended_data[c])[i] / 32768.0f;
                        else if (sf == AV_SAMPLE_FMT_S16)
                            v = reinterpret_cast<const int16_t*>(frame->data[0])[i * ch + c] / 32768.0f;
                        else if (sf == AV_SAMPLE_FMT_S32P)
                            v = float(reinterpret_cast<const int32_t*>(frame->extended_data[c])[i]) / 2147483648.0f;
                        else if (sf == AV_SAMPLE_FMT_S32)
                            v = float(reinterpret_cast<const int32_t*>(frame->data[0])[i * ch + c]) / 2147483648.0f;
                        else
                            v = reinterpret_cast<const float*>(frame->data[0])[i * ch + c];
                        out[size_t(i * ch + c)] = v;
                    }
                frames += uint64_t(n);
                benchmark::DoNotOptimize(out.data());
            }
        };
        // Packets from other streams are released without being decoded.
        while (av_read_frame(fmt, packet) >= 0) {
            if (packet->stream_index == stream) avcodec_send_packet(ctx, packet);
            av_packet_unref(packet);
            drain();
        }
        // A null packet starts draining, so the following drain() also returns the frames still
        // held inside the decoder.
        avcodec_send_packet(ctx, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
    }
    state.counters["frames"] = double(frames);
}

// opusfile alone, the library our Opus reader stands on: shows what our reader adds on top of it
// and how much of the gap to FFmpeg is the decoder underneath.
void opusfileAlone(benchmark::State& state) {
    const fs::path path = fileFor("opus");
    std::vector<float> block(4096 * 8);
    for (auto _ : state) {
        int error = 0;
        // Opened anew each iteration, like the other two sides, so open cost is included.
        OggOpusFile* file = op_open_file(path.c_str(), &error);
        if (!file) {
            state.SkipWithError("open failed");
            return;
        }
        // The size is given in floats (32768); the return is frames per channel, with 0 at the end
        // and negative on error, and either ends the loop.
        while (op_read_float(file, block.data(), int(block.size()), nullptr) > 0)
            benchmark::DoNotOptimize(block.data());
        op_free(file);
    }
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    // dir lives until main returns, so the files remain in place through runWithRatios.
    TempDir dir;
    gDir = &dir;
    makeFiles();
    std::vector<RatioPair> pairs;
    for (const std::string& f : kFormats) {
        // Five repetitions of at least half a second each; the fastest of each side is compared.
        benchmark::RegisterBenchmark(("ours/" + f).c_str(), [f](benchmark::State& s) { ours(s, f); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5)
            ->Repetitions(5);
        benchmark::RegisterBenchmark(("ffmpeg/" + f).c_str(), [f](benchmark::State& s) { ffmpeg(s, f); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5)
            ->Repetitions(5);
        // compareCpu stays false, so only wall-clock ratios are printed for these pairs.
        pairs.push_back({"ours/" + f, "ffmpeg/" + f, "decode 5 min " + f + " vs FFmpeg libraries"});
    }
    benchmark::RegisterBenchmark("opusfile/opus", opusfileAlone)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5);
    // ours/opus and ffmpeg/opus come from the loop above; these two pairs place opusfile between
    // them.
    pairs.push_back({"ours/opus", "opusfile/opus", "decode 5 min opus vs opusfile alone"});
    pairs.push_back({"opusfile/opus", "ffmpeg/opus", "decode 5 min opus, opusfile alone vs FFmpeg libraries"});
    return runWithRatios(argc, argv, pairs);
}
