// Library scan and index file costs: a cold scan of 10,000 tagged MP3 files from the page cache
// (target: 5,000 files per second or more), a warm rescan that opens no file, and loading plus
// saving "library.tsv" with 50,000 tracks (target: under 0.5 s).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <stop_token>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "library/LibraryScan.h"
#include "library/LibraryTsv.h"
#include "media/MediaTools.h"
#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

// 10,000 files lay out as 10 folders a0 to a9 with 200 leaf folders b0 to b199 in all, 50 files
// per leaf.
constexpr int kFiles = 10000;

// The tree lives as long as the process; made once for all scan benchmarks.
class ScanTree {
public:
    // One MP3 is encoded once and then written 10,000 times, each copy with different title digits
    // but the same size. For example, i = 1234 goes to music/a1/b24/t1234.mp3 with the title
    // "Title 001234".
    ScanTree() {
        std::string pattern = (fs::temp_directory_path() / "pulsoria-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern.data() is passed and pattern then holds
        // the name of the folder it created.
        if (!::mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        fs::path wav = root_ / "t.wav", mp3 = root_ / "t.mp3";
        media::mustRun(
            {"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav.string(), "synth", "0.1", "sine", "440"});
        media::mustRun({"lame", "--quiet", "-b", "32", "--id3v2-only", "--tt", "Title 000000", "--ta", "Artist", "--tl",
                        "Album", wav.string(), mp3.string()});
        std::string bytes = media::readFile(mp3);
        std::string pattern16;  // lame writes the frame as UTF-16
        // Each ASCII character followed by a zero byte gives the 24-byte UTF-16LE form of "Title
        // 000000" to search for.
        for (char c : std::string("Title 000000")) pattern16 += {c, '\0'};
        // The offset is found once; bytes is reused for every copy, so each one is patched at this
        // same position.
        size_t at = bytes.find(pattern16);
        for (int i = 0; i < kFiles; ++i) {
            fs::path folder = root_ / "music" / ("a" + std::to_string(i / 1000)) / ("b" + std::to_string(i / 50));
            fs::create_directories(folder);
            // Six digits plus the terminating zero fit in 8 bytes, which holds while kFiles stays
            // below 1,000,000.
            char digits[8];
            std::snprintf(digits, sizeof digits, "%06d", i);
            // The digits follow "Title " (6 characters at 2 bytes each), so digit k sits at at +
            // (6 + k) * 2. For i = 42, "000042" is written there, and the frame length does not
            // change.
            for (int k = 0; k < 6; ++k) bytes[at + size_t(6 + k) * 2] = digits[k];
            std::ofstream(folder / ("t" + std::to_string(i) + ".mp3"), std::ios::binary) << bytes;
        }
    }
    ~ScanTree() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing at process exit.
        fs::remove_all(root_, ec);
    }
    fs::path music() const { return root_ / "music"; }

private:
    fs::path root_;
};

// Function-local static: the tree is built on the first call, which happens in a benchmark's setup
// before its timed loop, and it is removed at exit.
ScanTree& tree() {
    static ScanTree instance;  // benchmark fixture data, made on first use
    return instance;
}

// The readTags lambda captures reads by reference, so the counter must outlive every scan that
// uses this input. A null previous means no earlier tracks exist to reuse.
ScanInput inputFor(TrackSnapshot previous, std::atomic<int>& reads) {
    ScanInput input;
    input.folders = {tree().music()};
    input.previous = std::move(previous);
    input.isPlayable = [](const fs::path& p) { return p.extension() == ".mp3"; };
    input.readTags = [&reads](const fs::path& p) {
        ++reads;
        return readTags(p);
    };
    // A fixed clock value keeps every iteration's scan input identical.
    input.now = 1.7e9;
    return input;
}

// previous stays null for every iteration, so each scan is cold and reads the tags of all 10,000
// files.
void BM_ColdScan(benchmark::State& state) {
    std::atomic<int> reads{0};
    ScanInput input = inputFor(nullptr, reads);
    size_t found = 0;
    for (auto _ : state) {
        auto result = scanMusicFolders(input, std::stop_token());
        found = result->tracks.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["files"] = double(found);
    // kIsRate divides by the elapsed time: found times the iteration count, over the total
    // seconds, gives files per second.
    state.counters["files_per_s"] = benchmark::Counter(double(found) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ColdScan)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_WarmRescan(benchmark::State& state) {
    std::atomic<int> reads{0};
    // This first, untimed scan provides previous; reads is then reset so files_opened counts only
    // the files that the timed rescans open.
    auto first = scanMusicFolders(inputFor(nullptr, reads), std::stop_token());
    auto previous = std::make_shared<const TrackList>(std::move(first->tracks));
    reads = 0;
    ScanInput input = inputFor(previous, reads);
    size_t found = 0;
    for (auto _ : state) {
        auto result = scanMusicFolders(input, std::stop_token());
        found = result->tracks.size();
    }
    state.counters["files"] = double(found);
    state.counters["files_opened"] = double(reads.load());
    state.counters["files_per_s"] = benchmark::Counter(double(found) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WarmRescan)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The synthetic paths follow i / 200 for the artist, i / 12 % 20 for the album and i % 12 for the
// track. For example, i = 2413 gives "Artist 012/Album 01/01 Title.flac" with trackNo 2.
TrackList syntheticTracks(size_t count) {
    TrackList tracks(count);
    for (size_t i = 0; i < count; ++i) {
        LibraryTrack& t = tracks[i];
        char name[64];
        std::snprintf(name, sizeof name, "/home/user/Musik/Artist %03zu/Album %02zu/%02zu Title.flac", i / 200,
                      i / 12 % 20, i % 12);
        t.path = name;
        // Every title contains a tab, the TSV column separator, inside a field.
        t.title = "A Title With\tA Tab " + std::to_string(i);
        t.artist = "Artist " + std::to_string(i / 200);
        t.album = "Album " + std::to_string(i / 12);
        t.albumArtist = t.artist;
        t.year = "2001";
        t.genre = "Rock";
        t.trackNo = int(i % 12) + 1;
        t.trackTotal = 12;
        t.duration = 200.0 + double(i % 97) * 1.37;
        t.mtime = 133000000000000000 + int64_t(i);
        t.size = 30000000 + i;
        t.added = 1.7e9 + double(i);
        t.playCount = int(i % 5);
        t.hasTagTrackGain = true;
        t.tagTrackGain = -7.25f;
        t.hasMeasuredGain = i % 2 == 0;
        t.measuredGain = -6.5f;
    }
    std::sort(tracks.begin(), tracks.end(), trackPathLess);
    return tracks;
}

void BM_IndexLoadAndSave50k(benchmark::State& state) {
    TrackList tracks = syntheticTracks(50000);
    std::string pattern = (fs::temp_directory_path() / "pulsoria-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    fs::path file = fs::path(pattern) / "library.tsv";
    // The file is written once before the loop, so the first iteration has an index to read.
    writeFileAtomically(file, formatLibrary({"/home/user/Musik"}, tracks));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text;
        // Reading is capped at 1 << 30 bytes (1 GiB).
        readFileBounded(file, size_t(1) << 30, text);
        LibraryFile loaded = parseLibrary(text);
        // Each iteration parses what the previous one saved, so the timed work is a full round
        // trip of read, parse, format and atomic write.
        std::string out = formatLibrary(loaded.folders, loaded.tracks);
        bytes = out.size();
        writeFileAtomically(file, out);
    }
    state.counters["tracks"] = 50000;
    state.counters["file_MB"] = double(bytes) / 1e6;
    std::error_code ec;
    fs::remove_all(pattern, ec);
}
BENCHMARK(BM_IndexLoadAndSave50k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Only plain benchmarks are registered here, so the library's own main is used and no ratios are
// printed.
BENCHMARK_MAIN();
