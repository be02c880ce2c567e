// The benchmark peer for the visual modes: renders 40 presets of projectM 3.1.12 (the Debian
// library and preset collection) at a given size on the same OpenGL as Pulsoria, each for 180
// frames of a synthetic 120-BPM song, and prints each preset's mean GPU time of the sampled
// frames (from the 60th on, as Pulsoria's --benchmark samples), its 95th percentile and its mean
// wall time per frame. Usage: peer_preset_probe WIDTHxHEIGHT [PRESET_DIR]
#define GLFW_INCLUDE_NONE

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <glad/gl.h>
#include <libprojectM/projectM.hpp>

namespace {

// Each preset runs 180 frames, which is 3 s at 60 fps. Frames 0 to 59 are left out, so 120 frames
// are sampled per preset.
constexpr int kFramesPerPreset = 180;
constexpr int kFirstSampledFrame = 60;
constexpr int kPresets = 40;
constexpr int kAudioRate = 44100;
constexpr int kFps = 60;

// A short loop of kick, snare, hats, bass and a pad at 120 BPM, one video frame at a time.
class SyntheticSong {
public:
    // Fills out with one video frame of mono audio, 44100 / 60 = 735 samples. It continues from
    // the sample where the previous call stopped.
    void next(std::vector<float>& out) {
        out.resize(kAudioRate / kFps);
        for (float& s : out) {
            const double t = double(sample_++) / kAudioRate;
            const double beat = std::fmod(t * 2.0, 4.0);  // 120 BPM, four beats a bar
            // Seconds since the last beat, from 0 to 0.5, since a beat lasts half a second. For
            // example, t = 1.3 gives beat 2.6 and inBeat 0.3.
            const double inBeat = std::fmod(beat, 1.0) * 0.5;
            // A sine whose pitch falls from 105 Hz at the beat towards 45 Hz while its level
            // decays.
            const double kick =
                std::sin(2 * M_PI * (45 + 60 * std::exp(-inBeat * 30)) * inBeat) * std::exp(-inBeat * 8);
            // A linear congruential step. The top 24 bits, divided by 2^23 and less 1, give white
            // noise in [-1, 1).
            noise_ = noise_ * 1664525u + 1013904223u;
            const double white = double(noise_ >> 8) / 8388608.0 - 1.0;
            // Beats 1 and 3 are the second and fourth of the bar, where the snare sounds.
            const bool backbeat = int(beat) == 1 || int(beat) == 3;
            const double snare = backbeat ? white * std::exp(-inBeat * 20) : 0.0;
            // Seconds since the last eighth note (four per second), from 0 to 0.25, so the hat
            // clicks on every eighth.
            const double eighth = std::fmod(t * 4.0, 1.0) * 0.25;
            const double hat = white * std::exp(-eighth * 120) * 0.3;
            // The bass switches every two seconds, that is every bar. It plays 41.2 Hz for t in
            // [0, 2) and 55 Hz for t in [2, 4).
            const double bassFreq = int(t / 2.0) % 2 ? 55.0 : 41.2;
            const double bass = (std::fmod(t * bassFreq, 1.0) * 2 - 1) * 0.25;
            const double pad =
                0.08 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t) + std::sin(2 * M_PI * 329.6 * t));
            s = float(0.5 * kick + 0.35 * snare + hat + bass + pad) * 0.6f;
        }
    }

private:
    // The sample counter is never reset, so the song runs on across presets rather than restarting
    // for each one.
    uint64_t sample_ = 0;
    uint32_t noise_ = 1;
};

std::vector<std::filesystem::path> pickPresets(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> all;
    std::error_code error;
    // The walk ends at the first error, keeping whatever .milk files were found before it.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".milk") all.push_back(it->path());
    }
    // Sorting makes the pick the same on every run, whatever order the directory yields.
    std::sort(all.begin(), all.end());
    std::vector<std::filesystem::path> picked;
    if (all.empty()) return picked;
    // Evenly spread over the sorted collection, so every sub-collection is represented.
    for (int i = 0; i < kPresets && i < int(all.size()); ++i) picked.push_back(all[size_t(i) * all.size() / kPresets]);
    return picked;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 0, height = 0;
    // The size comes as one argument such as 1280x720. A missing or non-positive size exits with
    // status 2.
    if (argc < 2 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: %s WIDTHxHEIGHT [PRESET_DIR]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path presetDir = argc > 2 ? argv[2] : "/usr/share/projectM/presets";
    const std::vector<std::filesystem::path> presets = pickPresets(presetDir);
    if (presets.empty()) {
        std::fprintf(stderr, "no presets under %s\n", presetDir.c_str());
        return 1;
    }
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(width, height, "peer", nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "no OpenGL 3.3 context\n");
        return 1;
    }
    glfwMakeContextCurrent(window);
    // Interval 0 turns off waiting for vertical sync, so buffer swaps do not pace the loop.
    glfwSwapInterval(0);
    if (!gladLoadGL(glfwGetProcAddress)) return 1;

    projectM::Settings settings;
    settings.windowWidth = width;
    settings.windowHeight = height;
    settings.presetURL = presetDir.string();
    settings.datadir = "/usr/share/projectM";
    settings.fps = kFps;
    // There is no blend time, a preset duration far beyond 3 s, and hard cuts and shuffle are off,
    // so the selected preset keeps the screen for its frames.
    settings.smoothPresetDuration = 0;
    settings.presetDuration = 100000;
    settings.hardcutEnabled = false;
    settings.shuffleEnabled = false;
    // No playlist is loaded from the preset directory, so the presets added next are listed in the
    // same order as presets, and selectPreset(index) matches presets[index].
    projectM peer(settings, projectM::FLAG_DISABLE_PLAYLIST_LOAD);
    peer.projectM_resetGL(width, height);
    for (const auto& path : presets) peer.addPresetURL(path.string(), path.filename().string(), RatingList{1, 1});

    // One query object serves every frame, because each result is read before the next query
    // begins.
    GLuint query = 0;
    glGenQueries(1, &query);
    SyntheticSong song;
    std::vector<float> pcm;
    for (unsigned index = 0; index < presets.size(); ++index) {
        peer.selectPreset(index, true);
        std::vector<double> gpuMs, wallMs;
        for (int frame = 0; frame < kFramesPerPreset; ++frame) {
            song.next(pcm);
            peer.pcm()->addPCMfloat(pcm.data(), int(pcm.size()));
            // Wall time runs from before the render call until glFinish returns, so it covers the
            // CPU work and the GPU finishing the frame.
            const auto start = std::chrono::steady_clock::now();
            glBeginQuery(GL_TIME_ELAPSED, query);
            peer.renderFrame();
            glEndQuery(GL_TIME_ELAPSED);
            glFinish();
            const auto end = std::chrono::steady_clock::now();
            GLuint64 ns = 0;
            // GL_QUERY_RESULT waits until the elapsed time, in nanoseconds, is available.
            glGetQueryObjectui64v(query, GL_QUERY_RESULT, &ns);
            // The swap comes after both timings and counts in neither.
            glfwSwapBuffers(window);
            if (frame < kFirstSampledFrame) continue;
            gpuMs.push_back(double(ns) / 1e6);
            wallMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        std::sort(gpuMs.begin(), gpuMs.end());
        const double mean = std::accumulate(gpuMs.begin(), gpuMs.end(), 0.0) / double(gpuMs.size());
        // With 120 samples the index is 120 × 95 / 100 = 114, the 115th smallest time.
        const double p95 = gpuMs[gpuMs.size() * 95 / 100];
        const double wall = std::accumulate(wallMs.begin(), wallMs.end(), 0.0) / double(wallMs.size());
        // The columns are preset index, mean GPU ms, 95th-percentile GPU ms, mean wall ms and the
        // file name.
        std::printf("preset %2u %7.2f %7.2f %7.2f  %s\n", index, mean, p95, wall,
                    presets[index].filename().string().c_str());
        // Flushing shows each line as its preset finishes, even when stdout is a pipe.
        std::fflush(stdout);
    }
    glDeleteQueries(1, &query);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
