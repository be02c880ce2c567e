// The phone's library search over 50,000 tracks: ten query shapes, each timed one request at a
// time, with the median and the 99th percentile in milliseconds (the answer a guest waits for).
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "remote/LibrarySearch.h"

namespace {

// Word pools give names with repeats, umlauts, punctuation and shared prefixes, like a real library.
const char* kWords[] = {"love",     "night", "Grönemeyer", "AC/DC",  "rock",  "roll", "dance", "blue",
                        "heart",    "fire",  "Sommer",     "Straße", "don't", "stop", "river", "moon",
                        "electric", "city",  "Über",       "dream",  "beat",  "song", "light", "rain",
                        "wild",     "gold",  "Ærø",        "queen",  "king",  "road"};
// Number of entries in kWords (30), used to keep every draw in range.
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

std::shared_ptr<const TrackList> makeLibrary(size_t count) {
    TrackList tracks;
    tracks.reserve(count);
    uint32_t seed = 12345;
    const auto next = [&] {
        // A linear congruential step with a fixed seed, so every run builds the same library. The
        // shift drops the low bits, which repeat with short periods in this kind of generator.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (size_t i = 0; i < count; ++i) {
        LibraryTrack t;
        // Artists are drawn from 2,500 ids and albums from 6,000, so many tracks share an artist
        // or album.
        const size_t artist = next() % 2500, album = next() % 6000;
        t.title =
            std::string(kWords[next() % kWordCount]) + " " + kWords[next() % kWordCount] + " " + std::to_string(i % 97);
        // The artist name takes two words from the id. For example, id 47 gives kWords[17] and
        // kWords[1], "city & the night". Only 900 such pairs exist, so different ids can share a
        // name.
        t.artist = std::string(kWords[artist % kWordCount]) + " & the " + kWords[(artist / kWordCount) % kWordCount];
        t.album = std::string(kWords[album % kWordCount]) + " " + std::to_string(album);
        // Genres come only from the first eight words.
        t.genre = kWords[next() % 8];
        t.trackNo = int(i % 14) + 1;
        t.path = "/music/" + std::to_string(artist) + "/" + std::to_string(album) + "/" + std::to_string(i) + ".mp3";
        tracks.push_back(std::move(t));
    }
    // The tracks are ordered by trackPathLess before they are shared with the search.
    std::sort(tracks.begin(), tracks.end(), trackPathLess);
    return std::make_shared<const TrackList>(std::move(tracks));
}

const LibrarySearch& search() {
    // The search is built on first use, which happens before the first timed loop.
    static const LibrarySearch instance(makeLibrary(50000));
    return instance;
}

// Transliterated and umlaut spellings, symbols dropped, both word orders and a query with no
// match.
const char* kQueries[] = {"love",       "groenemeyer", "grönemeyer", "acdc",          "rock & roll",
                          "night fire", "fire night",  "dream 42",   "straße sommer", "xyzzy nowhere"};

void BM_SearchQueryShapes(benchmark::State& state) {
    const LibrarySearch& library = search();
    std::vector<double> milliseconds;
    for (auto _ : state) {
        for (const char* query : kQueries) {
            // Each query is timed on its own, so the percentiles describe single requests rather
            // than the batch.
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(library.searchTracks(query, {}));
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    // With 20 iterations × 10 queries there are 200 samples. The index is min(199, 198) = 198, and
    // the min guards against small counts.
    state.counters["p99_ms"] = milliseconds[std::min(milliseconds.size() - 1, milliseconds.size() * 99 / 100)];
}
BENCHMARK(BM_SearchQueryShapes)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ArtistAndAlbumLists(benchmark::State& state) {
    const LibrarySearch& library = search();
    for (auto _ : state) {
        benchmark::DoNotOptimize(library.artistList({}));
        benchmark::DoNotOptimize(library.albumList("", {}));
    }
}
BENCHMARK(BM_ArtistAndAlbumLists)->Unit(benchmark::kMillisecond);

void BM_FoldFiftyThousandTracks(benchmark::State& state) {
    const std::shared_ptr<const TrackList> tracks = makeLibrary(50000);
    // Times building the whole search from the shared track list.
    for (auto _ : state) benchmark::DoNotOptimize(LibrarySearch(tracks));
}
BENCHMARK(BM_FoldFiftyThousandTracks)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
