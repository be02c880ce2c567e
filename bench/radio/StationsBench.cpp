// The station lists' costs: "stations.tsv" with 10,000 stations saved (synced replace) and loaded
// again, and a 4-MiB directory answer turned into stations, against nlohmann::json parsing the
// same answer and picking the same fields in the same run.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <unordered_set>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include "BenchRatios.h"
#include "radio/DirectoryData.h"
#include "radio/StationFile.h"

namespace {

// Builds the list pair used by both station benchmarks. The first 20 stations go to recent and the
// rest to favourites, so 10,000 gives 20 recent and 9,980 favourites. Each name holds a tab and a
// non-ASCII letter, and each station has its own number in its URL and uuid.
StationLists manyStations(int count) {
    StationLists lists;
    for (int i = 0; i < count; ++i) {
        Station s;
        const std::string n = std::to_string(i);
        s.name = "Radio Straße " + n + " \t Hits";
        s.url = "https://stream" + n + ".example.net/live.mp3";
        s.countrycode = "DE";
        s.tags = "pop,rock,80s,news";
        s.bitrate = 128;
        s.stationuuid = "9a8b7c6d-" + n + "-4e5f-a1b2-c3d4e5f6a7b8";
        s.favicon = "https://www.example.net/favicon" + n + ".ico";
        s.homepage = "https://www.example.net/" + n;
        // Every third station (i = 0, 3, 6, …) has an empty group and the others share one group,
        // so both cases appear in the file.
        s.group = i % 3 ? "Abends" : "";
        s.playCount = i % 50;
        s.lastPlayed = 1700000000 + i;
        (i < 20 ? lists.recent : lists.favourites).push_back(std::move(s));
    }
    return lists;
}

// Each iteration writes the whole file and reads it back, so the time covers both directions. Real
// time is used at registration because the disk wait is not CPU time.
void BM_StationsSaveAndLoad10000(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pulsoria-bench-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX of pattern in place. After this, pattern is the created
    // folder's path, which is later removed as a whole.
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path path = std::filesystem::path(pattern) / "stations.tsv";
    const StationLists lists = manyStations(10000);
    for (auto _ : state) {
        // saveStations returns a string that is empty on success. Any other text counts as a
        // failure.
        if (!saveStations(lists, path).empty()) state.SkipWithError("save failed");
        const StationsLoad load = loadStations(path);
        // Only the favourites count is compared, as a cheap check that the load kept every
        // station.
        if (load.lists.favourites.size() != lists.favourites.size()) state.SkipWithError("load lost stations");
        benchmark::DoNotOptimize(load);
    }
    // The file left by the last iteration gives the size reported next to the time.
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    std::filesystem::remove_all(pattern);
}

// The same without the disk: the text made and read back.
void BM_StationsFormatAndParse10000(benchmark::State& state) {
    const StationLists lists = manyStations(10000);
    for (auto _ : state) {
        // Round trip through formatStations and parseStations, with nothing written to disk.
        const StationLists back = parseStations(formatStations(lists));
        if (back.favourites.size() != lists.favourites.size()) state.SkipWithError("lost stations");
        benchmark::DoNotOptimize(back);
    }
}

// An answer shaped like the directory's: every field it sends, a few non-MP3 stations and repeats.
std::string directoryAnswer(size_t targetBytes) {
    std::string text = "[";
    // Records are appended until the text reaches targetBytes. The answer therefore ends up to one
    // record larger than asked.
    for (unsigned i = 0; text.size() < targetBytes; ++i) {
        if (i) text += ",\n";
        // Every 9973rd index reuses the number 0, which gives repeated stations. For example, i =
        // 9973 and i = 19946 both use n = "0". Both have i % 5 ≠ 0 and i % 7 ≠ 0, so they carry
        // the same resolved MP3 URL.
        const std::string n = std::to_string(i % 9973 == 0 ? 0 : i);
        text += "{\"changeuuid\":\"5f3c2e1a-" + n + "-4c1d-9f2a-0b7e\",\"stationuuid\":\"9a8b7c6d-" + n +
                "-4e5f-a1b2-c3d4e5f6a7b8\",\"serveruuid\":null,";
        text += "\"name\":\"  Radio Stra\u00dfe " + n + " \\u2013 Hits \\\"live\\\" \",";
        text += "\"url\":\"http://stream" + n + ".example.net:8000/live.m3u\",";
        text +=
            "\"url_resolved\":\"" + std::string(i % 5 ? "https://stream" + n + ".example.net/live.mp3" : "") + "\",";
        text += "\"homepage\":\"https://www.example.net/\",\"favicon\":\"https://www.example.net/favicon.ico\",";
        text += "\"tags\":\"pop,rock,80s,news,talk\",\"country\":\"Germany\",\"countrycode\":\"DE\",";
        text += "\"iso_3166_2\":null,\"state\":\"Berlin\",\"language\":\"german,english\",\"languagecodes\":\"de,en\",";
        text += "\"votes\":" + std::to_string(i * 7 % 100000) + ",\"lastchangetime\":\"2024-05-01 12:00:00\",";
        text += "\"lastchangetime_iso8601\":\"2024-05-01T12:00:00Z\",";
        text +=
            "\"codec\":\"" + std::string(i % 7 ? "MP3" : "AAC") + "\",\"bitrate\":" + std::to_string(64 + i % 4 * 64);
        text += ",\"hls\":0,\"lastcheckok\":1,\"lastchecktime\":\"2024-05-01 12:00:00\",";
        // The leading minus gives negative numbers, including "-0" when i % 7 == 0.
        text += "\"clickcount\":" + std::to_string(i * 13 % 5000) + ",\"clicktrend\":-" + std::to_string(i % 7);
        text += ",\"ssl_error\":0,\"geo_lat\":52.5" + std::to_string(i % 100) + ",\"geo_long\":13.40" +
                std::to_string(i % 10) + ",\"has_extended_info\":false}";
    }
    return text + "]";
}

const std::string& answer() {
    // The answer is built once, on first use before any timed loop, and both parsers share it.
    // They therefore read identical bytes in the same run.
    static const std::string text = directoryAnswer(4u << 20);
    return text;
}

void BM_DirectoryAnswerOurs(benchmark::State& state) {
    const std::string& text = answer();
    size_t count = 0;
    for (auto _ : state) {
        const std::vector<Station> stations = parseSearchResults(text);
        count = stations.size();
        benchmark::DoNotOptimize(stations);
    }
    // The counter holds the station count from the last iteration, which lets the two parsers'
    // results be compared.
    state.counters["stations"] = double(count);
    // Bytes per iteration times the iteration count gives the reported throughput.
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

// The same rules as parseSearchResults, written over nlohmann::json.
std::vector<Station> stationsWithNlohmann(const std::string& text) {
    std::vector<Station> stations;
    std::unordered_set<std::string> urls;
    // With exceptions off, malformed text yields a discarded value that is not an array, so the
    // result is empty.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_array()) return stations;
    // A missing key or a non-string value, such as the null serveruuid, gives an empty string.
    const auto textOf = [](const nlohmann::json& item, const char* key) {
        const auto it = item.find(key);
        return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    for (const nlohmann::json& item : doc) {
        if (!item.is_object()) continue;
        std::string codec = textOf(item, "codec");
        // The codec is uppercased so that a lowercase "mp3" also passes the filter.
        std::transform(codec.begin(), codec.end(), codec.begin(), [](char c) { return char(std::toupper(c)); });
        if (codec != "MP3") continue;
        Station s;
        s.name = trimBlanks(textOf(item, "name"));
        s.url = textOf(item, "url_resolved");
        if (s.url.empty()) s.url = textOf(item, "url");
        // The || chain runs insert only once the name and the address have passed. Only the first
        // station with a given URL is kept, because insert reports false for a URL already seen.
        if (s.name.empty() || !isWebAddress(s.url) || !urls.insert(s.url).second) continue;
        s.countrycode = textOf(item, "countrycode");
        s.tags = textOf(item, "tags");
        const auto bitrate = item.find("bitrate");
        // A bitrate that is missing or not a number becomes 0.
        s.bitrate = bitrate != item.end() && bitrate->is_number() ? bitrate->get<int32_t>() : 0;
        s.stationuuid = textOf(item, "stationuuid");
        s.favicon = textOf(item, "favicon");
        s.homepage = textOf(item, "homepage");
        stations.push_back(std::move(s));
    }
    return stations;
}

void BM_DirectoryAnswerNlohmann(benchmark::State& state) {
    const std::string& text = answer();
    size_t count = 0;
    for (auto _ : state) {
        const std::vector<Station> stations = stationsWithNlohmann(text);
        count = stations.size();
        benchmark::DoNotOptimize(stations);
    }
    state.counters["stations"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

BENCHMARK(BM_StationsSaveAndLoad10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StationsFormatAndParse10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryAnswerOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryAnswerNlohmann)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The pair names our parser against the nlohmann::json one, with a label for the printed
    // ratio.
    return runWithRatios(argc, argv,
                         {{"BM_DirectoryAnswerOurs", "BM_DirectoryAnswerNlohmann",
                           "4 MiB directory answer into stations vs nlohmann::json", true}});
}
