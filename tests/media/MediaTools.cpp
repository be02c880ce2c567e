// Fixture tools: spawning the encoders and taggers, and reading samples back.
#include "media/MediaTools.h"

#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

// Passed to posix_spawnp so that the child gets this process's environment.
extern char** environ;

namespace media {

// Standard output and error share one pipe, so the captured text interleaves them in the order the
// tool wrote them; standard input reads /dev/null, so a tool that asks for input sees end of file
// instead of waiting.
int run(const std::vector<std::string>& argv, std::string* output) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks argv[0] up on PATH; rc is non-zero when the child could not be started.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // All output is read before waitpid, so a tool that writes more than the pipe holds is never
    // left waiting for a reader.
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    // A failed spawn still has its pipe drained and closed above, but there is no child to wait
    // for.
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (output) *output = text;
    // A tool killed by a signal gives -1, the same as one that could not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void mustRun(const std::vector<std::string>& argv) {
    std::string output;
    if (run(argv, &output) != 0) {
        std::string command;
        // The command is rebuilt only for the error message, joined with spaces, so arguments that
        // contain spaces are not quoted.
        for (const std::string& a : argv) command += a + " ";
        throw std::runtime_error("fixture tool failed: " + command + "\n" + output);
    }
}

bool haveTool(const std::string& name) {
    // command -v is a shell builtin that exits with 0 only when the name resolves, so the tool is
    // looked up as the shell would find it.
    return run({"sh", "-c", "command -v " + name}) == 0;
}

void makeSignal(const std::filesystem::path& wav, const Signal& s) {
    std::vector<std::string> argv = {"sox",
                                     "-R",
                                     "-n",
                                     "-r",
                                     std::to_string(s.rate),
                                     "-c",
                                     std::to_string(s.channels),
                                     "-b",
                                     std::to_string(s.bits),
                                     "-e",
                                     "signed-integer",
                                     wav.string(),
                                     "synth",
                                     std::to_string(s.seconds)};
    // Each entry is split at spaces into separate sox arguments, one entry per channel in channel
    // order; only the first eight channels take a tone from this table.
    const char* tones[] = {"sine 100-3000", "sine 550",  "square 220", "sine 60",
                           "sine 3000",     "sine 1000", "sine 700",   "sine 900"};
    for (uint32_t c = 0; c < s.channels && c < 8; ++c) {
        std::istringstream words(tones[c]);
        for (std::string w; words >> w;) argv.push_back(w);
    }
    // The sox vol effect halves the amplitude of the synthesised signal.
    argv.insert(argv.end(), {"vol", "0.5"});
    mustRun(argv);
}

std::vector<float> readSamples(const std::filesystem::path& file, uint32_t bits) {
    // The raw dump sits beside the source file and is removed as soon as its bytes have been read.
    const std::filesystem::path raw = file.string() + ".raw";
    // 24-bit input is asked for as 32-bit samples, and -L asks for little-endian byte order in the
    // raw file.
    mustRun({"sox", file.string(), "-t", "raw", "-e", "signed-integer", "-b", bits == 24 ? "32" : std::to_string(bits),
             "-L", raw.string()});
    const std::string bytes = readFile(raw);
    std::filesystem::remove(raw);
    std::vector<float> out;
    if (bits == 16) {
        out.resize(bytes.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            int16_t v;
            std::memcpy(&v, bytes.data() + i * 2, 2);
            // For example, -32768 gives -1.0 and 16384 gives 0.5.
            out[i] = float(v) / 32768.0f;
        }
    } else {  // 24-bit sources come back left-aligned in 32 bits
        out.resize(bytes.size() / 4);
        for (size_t i = 0; i < out.size(); ++i) {
            int32_t v;
            std::memcpy(&v, bytes.data() + i * 4, 4);
            // Shifting right by 8 drops the low padding byte, which brings the value back to the
            // 24-bit range; 8388608 is 2^23, so 0x40000000 becomes 0x400000 and then 0.5.
            out[i] = float(v >> 8) / 8388608.0f;
        }
    }
    return out;
}

void makePicture(const std::filesystem::path& picture, const std::string& colour) {
    // The lavfi colour source renders one 64x64 frame, and -y overwrites an existing picture.
    mustRun({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=" + colour + ":s=64x64", "-frames:v", "1",
             picture.string()});
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace media
