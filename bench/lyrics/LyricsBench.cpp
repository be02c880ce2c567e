// Lyrics costs: the karaoke checker's first pass over 50,000 tracks, a fifth with an ".lrc" (target
// 5,000 tracks/s), "karaoke.txt" load plus save with 50,000 entries (target under 0.3 s), the
// checker with nothing to do (target about zero CPU), and parseLrc on 5 KiB of word-timed text.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "library/Library.h"
#include "library/LibraryTsv.h"
#include "lyrics/KaraokeChecker.h"
#include "lyrics/KaraokeIndex.h"
#include "lyrics/Lyrics.h"
#include "media/MediaTools.h"
#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTracks = 50000;

fs::path makeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "pulsoria-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// A synced LRC of about 1.5 KiB, as found beside music files.
std::string sidecarText(int track) {
    std::string text = "[ar:Artist " + std::to_string(track / 600) + "]\n[ti:Title " + std::to_string(track) + "]\n";
    for (int line = 0; line < 40; ++line) {
        char tag[48];
        std::snprintf(tag, sizeof tag, "[%02d:%02d.%02d]", line * 5 / 60, line * 5 % 60, line * 7 % 100);
        text += tag;
        text += "These are the words of line " + std::to_string(line) + "\n";
    }
    return text;
}

// The library as the program keeps it: real files below music/, "library.tsv" in data/.
// Made once for all benchmarks of the process and removed at exit.
class LibraryTree {
public:
    LibraryTree() : root_(makeTempDir()) {
        const fs::path wav = root_ / "t.wav", mp3 = root_ / "t.mp3";
        media::mustRun(
            {"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav.string(), "synth", "0.1", "sine", "440"});
        media::mustRun({"lame", "--quiet", "-b", "32", wav.string(), mp3.string()});
        const std::string bytes = media::readFile(mp3);
        TrackList tracks;
        tracks.reserve(kTracks);
        for (int i = 0; i < kTracks; ++i) {
            const fs::path folder =
                music() / ("Artist " + std::to_string(i / 600)) / ("Album " + std::to_string(i / 12));
            if (i % 12 == 0) fs::create_directories(folder);
            LibraryTrack t;
            t.path = folder / ("Track " + std::to_string(i) + ".mp3");
            t.artist = "Artist " + std::to_string(i / 600);
            t.title = "Title " + std::to_string(i);
            t.album = "Album " + std::to_string(i / 12);
            t.duration = 180 + i % 120;
            t.size = bytes.size();
            std::ofstream(t.path, std::ios::binary) << bytes;
            if (i % 5 == 0) std::ofstream(fs::path(t.path).replace_extension(".lrc")) << sidecarText(i);
            tracks.push_back(std::move(t));
        }
        std::sort(tracks.begin(), tracks.end(), trackPathLess);
        fs::create_directories(data());
        if (!writeFileAtomically(data() / kLibraryFileName, formatLibrary({music()}, tracks)).empty()) std::abort();
    }
    ~LibraryTree() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path music() const { return root_ / "music"; }
    fs::path data() const { return root_ / "data"; }

private:
    fs::path root_;
};

LibraryTree& tree() {
    static LibraryTree instance;  // benchmark fixture data, made on first use
    return instance;
}

void BM_CheckerFirstPass50k(benchmark::State& state) {
    Library library(tree().data(), LibraryOptions{[](const fs::path&) { return true; }, {}, {}});
    library.setReadOnly(true);
    const fs::path index = tree().data() / kKaraokeFileName;
    KaraokeStats stats;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(index);
        auto checker = std::make_unique<KaraokeChecker>(index, tree().data() / "lyrics");
        state.ResumeTiming();
        checker->update(library, true, false);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stats = checker->stats();
        } while (stats.running || stats.checkedTracks < kTracks);
        checker.reset();  // includes the last save of the index
    }
    state.counters["tracks"] = stats.checkedTracks;
    state.counters["synced"] = stats.syncedTracks;
    state.counters["tracks_per_s"] =
        benchmark::Counter(double(stats.checkedTracks) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CheckerFirstPass50k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

KaraokeIndex syntheticIndex() {
    KaraokeIndex index;
    for (int i = 0; i < kTracks; ++i) {
        char path[96];
        std::snprintf(path, sizeof path, "/home/user/Musik/Artist %03d/Album %02d/%02d Title of the track.flac",
                      i / 200, i / 12 % 20, i % 12);
        index[std::string(path) + std::to_string(i)] = {i % 3 == 0, i % 2 == 0, 1700000000 + i};
    }
    return index;
}

void BM_IndexLoadAndSave50k(benchmark::State& state) {
    const fs::path dir = makeTempDir();
    const fs::path file = dir / kKaraokeFileName;
    writeFileAtomically(file, formatKaraokeIndex(syntheticIndex()));
    size_t entries = 0, bytes = 0;
    for (auto _ : state) {
        std::string text;
        readFileBounded(file, size_t(1) << 30, text);
        const auto loaded = parseKaraokeIndex(text);
        const std::string out = formatKaraokeIndex(*loaded);
        writeFileAtomically(file, out);
        entries = loaded->size();
        bytes = out.size();
    }
    state.counters["entries"] = double(entries);
    state.counters["file_MB"] = double(bytes) / 1e6;
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_IndexLoadAndSave50k)->Unit(benchmark::kMillisecond)->UseRealTime();

// User plus system CPU seconds of the process (RUSAGE_SELF) or of the calling thread
// (RUSAGE_THREAD), from the same accounting so their difference is the other threads' share.
double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A checker whose library is fully checked, and the library it checked.
struct IdleChecker {
    Library library{tree().data(), LibraryOptions{[](const fs::path&) { return true; }, {}, {}}};
    KaraokeChecker checker{tree().data() / kKaraokeFileName, tree().data() / "lyrics"};
    IdleChecker() {
        library.setReadOnly(true);
        checker.update(library, true, false);
        while (checker.stats().running || checker.stats().checkedTracks < kTracks)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last save
    }
};

// One second of 60 frames, each calling update with the unchanged library: the CPU the rest of
// the process (the checker's worker) uses meanwhile.
void BM_CheckerIdleCpu(benchmark::State& state) {
    IdleChecker idle;
    double workerCpu = 0;
    for (auto _ : state) {
        const double process0 = cpuSeconds(RUSAGE_SELF), thread0 = cpuSeconds(RUSAGE_THREAD);
        for (int frame = 0; frame < 60; ++frame) {
            idle.checker.update(idle.library, true, false);
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        workerCpu += (cpuSeconds(RUSAGE_SELF) - process0) - (cpuSeconds(RUSAGE_THREAD) - thread0);
    }
    state.counters["worker_cpu_ms_per_s"] = workerCpu * 1e3 / double(state.iterations());
}
BENCHMARK(BM_CheckerIdleCpu)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The frame thread's cost of update when nothing changed.
void BM_CheckerUpdateUnchanged(benchmark::State& state) {
    IdleChecker idle;
    for (auto _ : state) idle.checker.update(idle.library, true, false);
}
BENCHMARK(BM_CheckerUpdateUnchanged)->Unit(benchmark::kNanosecond);

// About 5 KiB of word-timed lyrics: 35 lines of 8 timed words.
std::string wordTimedText() {
    std::string text = "[ar:Artist]\n[ti:Title]\n[al:Album]\n[length: 03:20]\n";
    double t = 10.0;
    for (int line = 0; line < 35; ++line) {
        auto tag = [](char open, double seconds, char close) {
            char out[48];
            const int cs = int(seconds * 100 + 0.5);
            std::snprintf(out, sizeof out, "%c%02d:%02d.%02d%c", open, cs / 6000, cs / 100 % 60, cs % 100, close);
            return std::string(out);
        };
        text += tag('[', t, ']');
        for (int word = 0; word < 8; ++word) {
            text += tag('<', t, '>') + (word % 2 ? "sing " : "along ");
            t += 0.31;
        }
        text += tag('<', t, '>') + "\n";
        t += 0.8;
    }
    return text;
}

void BM_ParseLrc5KiBWordTimed(benchmark::State& state) {
    const std::string text = wordTimedText();
    size_t words = 0;
    for (auto _ : state) {
        const Lyrics lyrics = parseLrc(text);
        words = 0;
        for (const LyricLine& line : lyrics.lines) words += line.words.size();
        benchmark::DoNotOptimize(words);
    }
    state.counters["file_bytes"] = double(text.size());
    state.counters["words"] = double(words);
    state.SetBytesProcessed(int64_t(text.size()) * state.iterations());
}
BENCHMARK(BM_ParseLrc5KiBWordTimed)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
