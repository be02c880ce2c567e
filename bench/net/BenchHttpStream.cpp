// 100 MiB through http::stream over loopback against the curl command line fetching the same
// body from the same fixture server into /dev/null.
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <spawn.h>

#include "BenchRatios.h"
#include "FixtureServer.h"
#include "net/Http.h"

namespace {

// 100 << 20 = 104,857,600 bytes, the body_size of the fixture route; if the two differ, the byte
// check in BM_StreamOurs fails every iteration.
constexpr long long kBodyBytes = 100LL << 20;

// Started on first use and kept until exit, so both benchmarks fetch from the same server.
FixtureServer& server() {
    static FixtureServer instance(R"({"routes": {"/100m": {"body_size": 104857600, "chunk_size": 1048576}}})");
    return instance;
}

void BM_StreamOurs(benchmark::State& state) {
    const std::string url = server().url("/100m");
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        long long received = 0;
        // The head callback accepts only status 200, and the chunk callback adds each chunk's size
        // and returns true to keep going; cancel is never set.
        const std::string error = http::stream(
            {.url = url}, [](const http::ResponseInfo& head) { return head.status == 200; },
            [&](std::string_view chunk) { return received += static_cast<long long>(chunk.size()), true; }, cancel);
        if (!error.empty() || received != kBodyBytes) state.SkipWithError("transfer incomplete");
    }
    state.SetBytesProcessed(state.iterations() * kBodyBytes);
}

void BM_StreamCurlCommandLine(benchmark::State& state) {
    const std::string url = server().url("/100m");
    for (auto _ : state) {
        std::string program = "/usr/bin/curl", silent = "-sf", output = "-o", sink = "/dev/null", target = url;
        // posix_spawn takes non-const char*, so the arguments are first copied into mutable
        // strings.
        char* argv[] = {program.data(), silent.data(), output.data(), sink.data(), target.data(), nullptr};
        pid_t pid = 0;
        int status = 0;
        // Success needs the spawn to work, waitpid to reap that same pid, and a normal exit with
        // status 0; with -f, curl exits nonzero on an HTTP error. The timing includes starting the
        // process.
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * kBodyBytes);
}

BENCHMARK(BM_StreamOurs)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_StreamCurlCommandLine)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    ::setenv("PULSORIA_SOURCE_DIR", PULSORIA_SOURCE_DIR, 0);
    // http is initialized before any benchmark runs and shut down only after runWithRatios
    // returns.
    if (!http::initialize().empty()) return 1;
    const int result = runWithRatios(
        argc, argv,
        {{"BM_StreamOurs", "BM_StreamCurlCommandLine", "http stream 100 MiB over loopback vs curl command line"}});
    http::shutdown();
    return result;
}
