// The updater's heavy steps against their command-line peers in the same run: SHA-512 of a
// 100-MiB file against sha512sum, and unpacking a zstd patch of a 50-MiB program (old file and
// patch read from disk) against `zstd -d --patch-from`.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>

#include "BenchRatios.h"
#include "update/Crypto.h"
#include "update/InstallFolder.h"
#include "update/Unpack.h"

namespace fs = std::filesystem;

namespace {

// The input size for both hashing benchmarks: 100 << 20 = 104,857,600 bytes, which is also the
// byte count they report as processed per iteration.
constexpr size_t kHashBytes = 100u << 20;
constexpr size_t kProgramBytes = 50u << 20;

// Runs a program found through PATH with its standard output sent to /dev/null, and waits for it.
// The argument strings are taken by value so their data() pointers can fill the argv array. The
// result is true only if the spawn worked, the child exited normally and its status was 0.
bool runQuiet(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    const bool started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Program-like bytes: runs of repeated words with noise, so a patch has work to do.
std::vector<uint8_t> programBytes(size_t size, uint32_t seed) {
    // The generator always starts from state 12345, so the base pattern is the same for every
    // seed. The top four bits pick a random byte in 3 of 16 cases and otherwise a letter of the
    // repeating phrase. The seed then flips every 4099th byte starting at index seed. With seed 0
    // this changes nothing, while seed 77 XORs bytes 77, 4176, 8275, … with 77, giving a sparse
    // difference for the patch to encode.
    std::vector<uint8_t> bytes(size);
    uint32_t state = 12345;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = (state >> 28) < 3 ? uint8_t(state >> 20) : uint8_t("update-bench"[i % 12]);
    }
    for (size_t i = seed; i < size; i += 4099) bytes[i] ^= uint8_t(seed);
    return bytes;
}

// The temporary stream is closed when the statement ends, so the file is complete before zstd
// reads it.
void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Creates a fresh temporary folder, writes the hash input and the old program, and has the zstd
// tool build a patch from old to new. It aborts if the folder or the patch cannot be made, since
// every benchmark depends on them.
struct Files {
    fs::path dir, hashInput, oldProgram, patch;
    Files() {
        std::string pattern = (fs::temp_directory_path() / "pulsoria-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        hashInput = dir / "hash.bin";
        oldProgram = dir / "old";
        patch = dir / "patch.zst";
        writeFile(hashInput, programBytes(kHashBytes, 0));
        writeFile(oldProgram, programBytes(kProgramBytes, 0));
        writeFile(dir / "new", programBytes(kProgramBytes, 77));
        if (!runQuiet({"zstd", "-q", "-f", "--patch-from=" + oldProgram.string(), (dir / "new").string(), "-o",
                       patch.string()}))
            std::abort();
    }
    // Passing an error_code keeps removal failures from throwing during shutdown.
    ~Files() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// A function-local static, so the files are built on the first call and removed at program exit.
Files& files() {
    static Files instance;
    return instance;
}

// A SHA-512 digest is 64 bytes, or 128 hex characters; any other length is treated as a failed
// read.
void BM_Sha512Ours(benchmark::State& state) {
    for (auto _ : state)
        if (update::sha512OfFile(files().hashInput).size() != 128) state.SkipWithError("unreadable");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kHashBytes));
}

void BM_Sha512sum(benchmark::State& state) {
    for (auto _ : state)
        if (!runQuiet({"sha512sum", files().hashInput.string()})) state.SkipWithError("sha512sum failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kHashBytes));
}

// Both files are read inside the loop so disk reads are timed, as they are for the zstd tool. A
// non-empty result from unpackFrame, or an output that is not exactly 50 MiB, counts as a failure.
void BM_UnpackPatchOurs(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<uint8_t> oldFile, patch, out;
        update::readWholeFile(files().oldProgram, update::kMaxUnpackedBytes, oldFile);
        update::readWholeFile(files().patch, update::kMaxUnpackedBytes, patch);
        if (!update::unpackFrame(patch, oldFile, kProgramBytes, out).empty() || out.size() != kProgramBytes)
            state.SkipWithError("unpack failed");
    }
}

// Writing to /dev/null keeps the tool from paying for an output file that the in-process unpack
// never writes.
void BM_UnpackPatchZstdTool(benchmark::State& state) {
    for (auto _ : state)
        if (!runQuiet({"zstd", "-d", "-q", "-f", "--patch-from=" + files().oldProgram.string(), files().patch.string(),
                       "-o", "/dev/null"}))
            state.SkipWithError("zstd failed");
}

// Wall-clock time is used because the command-line peers run in child processes, whose CPU time
// this process does not see.
BENCHMARK(BM_Sha512Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Sha512sum)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_UnpackPatchOurs)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_UnpackPatchZstdTool)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    files();  // made before any timing starts
    return runWithRatios(argc, argv,
                         {{"BM_Sha512Ours", "BM_Sha512sum", "SHA-512 of 100 MiB vs sha512sum"},
                          {"BM_UnpackPatchOurs", "BM_UnpackPatchZstdTool",
                           "unpacking a patch of a 50-MiB program vs zstd -d --patch-from"}});
}
