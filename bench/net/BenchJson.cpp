// Parsing station-directory-like JSON of 1 MiB and 4 MiB with our reader and with nlohmann::json.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "BenchRatios.h"
#include "net/Json.h"

namespace {

// An array of station records shaped like the directory's answers: UUIDs, names with UTF-8 and
// escapes, URLs, tag lists, integers and coordinates.
std::string stationDocument(size_t targetBytes) {
    // Records are added until the text reaches targetBytes, so the result exceeds the target by at
    // most one record plus the closing bracket.
    std::string text = "[";
    for (unsigned i = 0; text.size() < targetBytes; ++i) {
        if (i) text += ",\n";
        const std::string n = std::to_string(i);
        text += "{\"changeuuid\":\"5f3c2e1a-" + std::to_string(1000 + i % 9000) + "-4c1d-9f2a-0b7e" + n + "\",";
        text += "\"stationuuid\":\"9a8b7c6d-" + n + "-4e5f-a1b2-c3d4e5f6a7b8\",";
        text += "\"name\":\"Radio Stra\u00dfe " + n + " \\u2013 Hits \\\"live\\\"\",";
        text += "\"url\":\"http://stream" + n + ".example.net:8000/live.mp3\",";
        // "\\/" leaves JSON's escaped solidus in the text.
        text += "\"url_resolved\":\"https://stream" + n + ".example.net/live.mp3?type=http\\/mp3\",";
        text += "\"homepage\":\"https://www.example.net/\",\"favicon\":\"https://www.example.net/favicon.ico\",";
        text += "\"tags\":\"pop,rock,80s,news,talk\",\"country\":\"Germany\",\"countrycode\":\"DE\",";
        text += "\"state\":\"Berlin\",\"language\":\"german,english\",\"languagecodes\":\"de,en\",";
        text += "\"votes\":" + std::to_string(i * 7 % 100000) + ",\"lastchangetime\":\"2024-05-01 12:00:00\",";
        // i % 4 * 64 + 64 cycles the bitrate through 64, 128, 192 and 256.
        text += "\"codec\":\"MP3\",\"bitrate\":" + std::to_string(64 + i % 4 * 64) + ",\"hls\":0,\"lastcheckok\":1,";
        // When i % 7 is 0, this writes "-0".
        text += "\"clickcount\":" + std::to_string(i * 13 % 5000) + ",\"clicktrend\":-" + std::to_string(i % 7) + ",";
        // The fraction digits vary in length: i = 7 gives 52.57 and i = 42 gives 52.542.
        text += "\"ssl_error\":0,\"geo_lat\":52.5" + std::to_string(i % 100) + ",\"geo_long\":13.40" +
                std::to_string(i % 10) + ",\"has_extended_info\":false}";
    }
    return text + "]";
}

// Both documents are built once, on the first call, which comes before the first timed loop; any
// argument other than 1 gets the 4 MiB document.
const std::string& document(int mebibytes) {
    static const std::string one = stationDocument(1 << 20);
    static const std::string four = stationDocument(4 << 20);
    return mebibytes == 1 ? one : four;
}

void BM_ParseJsonOurs(benchmark::State& state) {
    const std::string& text = document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto value = net::parseJson(text);
        // Our parser reports a refusal through an empty result, which ends the run;
        // nlohmann::json::parse throws instead.
        if (!value) state.SkipWithError("document refused");
        benchmark::DoNotOptimize(value);
    }
    // Bytes processed lets the report show each parser's throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseJsonNlohmann(benchmark::State& state) {
    const std::string& text = document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Arg(1) and Arg(4) select the document size and give the names "/1" and "/4" that main pairs.
BENCHMARK(BM_ParseJsonOurs)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJsonNlohmann)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runWithRatios(
        argc, argv,
        {{"BM_ParseJsonOurs/1", "BM_ParseJsonNlohmann/1", "json parse 1 MiB vs nlohmann::json", true},
         {"BM_ParseJsonOurs/4", "BM_ParseJsonNlohmann/4", "json parse 4 MiB vs nlohmann::json", true}});
}
