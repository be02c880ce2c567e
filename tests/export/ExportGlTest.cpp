// The whole video export on a real OpenGL context (Mesa llvmpipe under Xvfb) at 320 × 180: real
// music files in, MP4 files out, checked with ffprobe and ffmpeg; the analysis against the
// inspector's; cancelling, a failing writer and taken names leave nothing behind.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "export/EncoderErrors.h"
#include "export/VideoExport.h"
#include "media/MediaTools.h"
#include "render/GlContext.h"

namespace {

// Every export in these tests is forced to this picture size through testSize().
constexpr int kWidth = 320, kHeight = 180;

// Points to the one context that main creates before any test runs. Every test shares it.
GlContext* gContext = nullptr;

// Each test gets two fresh temporary folders: one for generated inputs and one that exports write
// into. Listing the second one therefore shows exactly what an export left behind.
class ExportGl : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops the test before any export if main set no context or the context could not be
        // made.
        ASSERT_NE(gContext, nullptr);
        ASSERT_TRUE(gContext->ok()) << "no OpenGL context (is DISPLAY set?)";
    }

    // A sine tone made by sox (WAV), optionally turned into another format by `tool` ("OUT" = the
    // result, "IN" = the WAV).
    fs::path makeTone(const std::string& name, double seconds, int rate, int channels,
                      std::vector<std::string> tool = {}) {
        const fs::path wav = media_.path() / (name + ".wav");
        media::mustRun({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16",
                        wav.string(), "synth", std::to_string(seconds), "sine", "440", "gain", "-6"});
        if (tool.empty()) return wav;
        const fs::path out = media_.path() / name;
        // Replaces both placeholders in a single pass and keeps every other argument as it is.
        for (std::string& a : tool) a = a == "IN" ? wav.string() : a == "OUT" ? out.string() : a;
        media::mustRun(tool);
        return out;
    }

    // The output goes into the video folder under `stem`. With number 1 the tests expect the file
    // stem.mp4, and on a taken name the next number, such as "stem 2.mp4". Every test uses
    // settings.mode 0.
    VideoExport::Options options(const fs::path& input, int fps, const std::string& stem = "out") {
        VideoExport::Options o;
        o.inputPath = input;
        o.output = {videos_.path(), stem, 1};
        o.fps = fps;
        o.settings.mode = 0;
        return o;
    }

    // Static so it can serve as runExport's default argument.
    static VideoExport::Overrides testSize() {
        VideoExport::Overrides overrides;
        overrides.width = kWidth;
        overrides.height = kHeight;
        return overrides;
    }

    // Starts and steps an export to its end; returns it for inspection.
    static std::unique_ptr<VideoExport> runExport(const VideoExport::Options& o,
                                                  VideoExport::Overrides overrides = testSize()) {
        auto exporter = std::make_unique<VideoExport>(std::move(overrides));
        // A failed start still returns the exporter, so the caller can read error().
        if (!exporter->start(o)) return exporter;
        // step does all the work, so the loop has no body. It repeats until step returns false, at
        // the end or on an error.
        while (exporter->step(0.12)) {
        }
        return exporter;
    }

    std::vector<std::string> videoFolder() const {
        std::vector<std::string> names;
        // Keeps bare file names, so tests compare against names like "out.mp4" rather than full
        // paths.
        for (const auto& entry : fs::directory_iterator(videos_.path())) names.push_back(entry.path().filename());
        return names;
    }

    TempDir media_, videos_;
};

// The streams of a file as ffprobe reports them: one map of key → value per stream.
std::vector<std::map<std::string, std::string>> probe(const fs::path& file) {
    std::string out;
    EXPECT_EQ(media::run({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                          "stream=codec_type,codec_name,profile,pix_fmt,width,height,nb_read_frames,r_frame_rate,"
                          "sample_rate,channels,duration",
                          "-of", "compact=p=0", file.string()},
                         &out),
              0)
        << out;
    std::vector<std::map<std::string, std::string>> streams;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string>& stream = streams.emplace_back();
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');) {
            const size_t eq = field.find('=');
            // Fields without '=' are skipped. Everything after the first '=' is the value.
            if (eq != std::string::npos) stream[field.substr(0, eq)] = field.substr(eq + 1);
        }
    }
    return streams;
}

// Returns the first stream whose codec_type matches. If none matches it records a failure and
// returns a static empty map, so a following at() throws std::out_of_range and gtest reports that
// as well.
const std::map<std::string, std::string>& streamOf(const std::vector<std::map<std::string, std::string>>& streams,
                                                   const std::string& type) {
    for (const auto& s : streams)
        if (s.count("codec_type") && s.at("codec_type") == type) return s;
    static const std::map<std::string, std::string> none;
    ADD_FAILURE() << "no " << type << " stream";
    return none;
}

// Power of `hz` in the signal relative to its total power (Goertzel).
double toneShare(const std::vector<float>& samples, double rate, double hz) {
    // w is the angle of the target frequency per sample (for 440 Hz at 48000 Hz, about 0.0576),
    // and c is the Goertzel coefficient 2·cos w.
    const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0, total = 0;
    for (float x : samples) {
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += double(x) * x;
    }
    // power is |X|² at hz. For a pure sine of amplitude A over N samples, |X|² ≈ (A·N/2)² and
    // total = A²·N/2, so the ratio comes to about 1. A silent input returns 0 instead of dividing
    // by zero.
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return total > 0 ? power / (total * double(samples.size()) / 2) : 0;
}

// Decodes with the full limit and returns the frame count, which the test below uses as the
// expected audio length at 48 kHz.
uint64_t decodedFrames(const fs::path& input) {
    ExportTrack track;
    EXPECT_EQ(decodeTrackForExport(input, kMaxExportSampleBytes, track), "");
    return track.frames();
}

// ---- formats ----------------------------------------------------------------------------

TEST_F(ExportGl, Mp3BecomesH264AndAac48kStereoWithTheTone) {
    const fs::path mp3 = makeTone("tone.mp3", 2.0, 44100, 1, {"lame", "--quiet", "IN", "OUT"});
    const uint64_t samples = decodedFrames(mp3);  // at 48 kHz
    // ceil(30 × samples / 48000). 96000 samples give exactly 60, and 96001 would give 61.
    // Expecting 60 therefore bounds the decoded MP3 to more than 94400 and at most 96000 frames.
    const int64_t frames30 = int64_t((30 * samples + 47999) / 48000);
    EXPECT_EQ(frames30, 60);

    const auto exporter = runExport(options(mp3, 30));
    ASSERT_EQ(exporter->error(), "");
    EXPECT_EQ(exporter->framesDone(), frames30);
    EXPECT_EQ(exporter->outputPath(), videos_.path() / "out.mp4");
    EXPECT_EQ(videoFolder(), std::vector<std::string>{"out.mp4"});

    const auto streams = probe(exporter->outputPath());
    const auto& video = streamOf(streams, "video");
    EXPECT_EQ(video.at("codec_name"), "h264");
    EXPECT_EQ(video.at("profile"), "High");
    EXPECT_EQ(video.at("pix_fmt"), "yuv420p");
    EXPECT_EQ(video.at("width"), std::to_string(kWidth));
    EXPECT_EQ(video.at("height"), std::to_string(kHeight));
    EXPECT_EQ(video.at("r_frame_rate"), "30/1");
    EXPECT_EQ(video.at("nb_read_frames"), std::to_string(frames30));
    const auto& audio = streamOf(streams, "audio");
    EXPECT_EQ(audio.at("codec_name"), "aac");
    EXPECT_EQ(audio.at("sample_rate"), "48000");
    EXPECT_EQ(audio.at("channels"), "2");
    // 2e-6 s is far below one AAC frame (1024 / 48000 ≈ 0.021 s), so the file must declare the
    // exact sample count.
    EXPECT_NEAR(std::stod(audio.at("duration")), double(samples) / 48000, 2e-6);
    EXPECT_NEAR(std::stod(video.at("duration")), double(frames30) / 30, 0.001);

    // The decoded sound is the source's tone.
    const fs::path back = media_.path() / "back.wav";
    // Decodes the export to 16-bit WAV, folding the stereo down to one channel so toneShare sees a
    // single signal.
    media::mustRun({"ffmpeg", "-v", "error", "-i", exporter->outputPath().string(), "-vn", "-ac", "1", "-c:a",
                    "pcm_s16le", back.string()});
    const std::vector<float> sound = media::readSamples(back);
    EXPECT_NEAR(double(sound.size()) / 48000, 2.0, 0.03);
    // More than 90 % of the power must sit at the source's 440 Hz, and under 1 % at an unrelated
    // 1000 Hz.
    EXPECT_GT(toneShare(sound, 48000, 440), 0.9);
    EXPECT_LT(toneShare(sound, 48000, 1000), 0.01);

    // Sixty frames a second double the pictures.
    const auto sixty = runExport(options(mp3, 60, "sixty"));
    ASSERT_EQ(sixty->error(), "");
    EXPECT_EQ(streamOf(probe(sixty->outputPath()), "video").at("nb_read_frames"), std::to_string(2 * frames30));
    EXPECT_EQ(streamOf(probe(sixty->outputPath()), "video").at("r_frame_rate"), "60/1");
}

// The first export checks that 1-s mono 44.1 kHz AAC keeps its rate and channels. The second
// checks that 96 kHz stereo is refused at start with the decoder's text. After the refusal, step
// returns false and the folder still holds only the first export's file, so the refused start left
// no temporary file.
TEST_F(ExportGl, Mpeg4AudioKeepsItsFormatWithinLimits) {
    const fs::path mono =
        makeTone("mono.m4a", 1.0, 44100, 1, {"ffmpeg", "-v", "error", "-i", "IN", "-c:a", "aac", "OUT"});
    const auto exporter = runExport(options(mono, 30));
    ASSERT_EQ(exporter->error(), "");
    const auto streams = probe(exporter->outputPath());
    const auto& audio = streamOf(streams, "audio");
    EXPECT_EQ(audio.at("sample_rate"), "44100");
    EXPECT_EQ(audio.at("channels"), "1");

    const fs::path high =
        makeTone("high.m4a", 1.0, 96000, 2, {"ffmpeg", "-v", "error", "-i", "IN", "-c:a", "aac", "OUT"});
    VideoExport refused(testSize());
    EXPECT_FALSE(refused.start(options(high, 30, "high")));
    EXPECT_EQ(refused.error(), kCannotDecodeForExportText);
    EXPECT_FALSE(refused.step(0.12));
    EXPECT_EQ(videoFolder(), std::vector<std::string>{"out.mp4"});
}

// ---- analysis ---------------------------------------------------------------------------

// The value of `"key":` in one JSON line of the inspector (numbers and true/false).
double jsonValue(const std::string& line, const std::string& key) {
    // This is a plain text search, not a JSON parser. The value begins after the quote, the key,
    // the quote and the colon, hence + 3. true and false become 1 and 0 so they compare with the
    // analysis fields. A missing key returns NaN, which fails the following equality as well.
    const size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos) {
        ADD_FAILURE() << key << " missing in " << line;
        return NAN;
    }
    const char* text = line.c_str() + at + key.size() + 3;
    if (std::string_view(text).starts_with("true")) return 1;
    if (std::string_view(text).starts_with("false")) return 0;
    return std::strtod(text, nullptr);
}

TEST_F(ExportGl, MonoAnalysisEqualsTheInspectorFrameForFrame) {
    const fs::path wav = media_.path() / "music.wav";
    media::makeSignal(wav, {3.0, 48000, 2, 16});
    // The inspector executable comes from the environment. Without it the test fails instead of
    // skipping.
    const char* inspect = std::getenv("PULSORIA_INSPECT");
    ASSERT_NE(inspect, nullptr) << "PULSORIA_INSPECT names the pulsoria-inspect executable";
    std::string out;
    ASSERT_EQ(media::run({inspect, "analyze", wav.string(), "--fps", "30"}, &out), 0) << out;
    std::vector<std::string> lines;
    std::istringstream stream(out);
    // Only lines starting with '{' are frame records. Any other output is ignored.
    for (std::string line; std::getline(stream, line);)
        if (line.starts_with("{")) lines.push_back(line);

    VideoExport exporter(testSize());
    VideoExport::Options o = options(wav, 30);
    o.settings.stereo = true;  // the pair runs too and must leave the mono analysis alone
    ASSERT_TRUE(exporter.start(o)) << exporter.error();
    // Start must plan exactly one frame per inspector record.
    ASSERT_EQ(size_t(exporter.totalFrames()), lines.size());
    for (const std::string& line : lines) {
        // renderFrame advances one frame, after which analysis() holds that frame's values.
        // ASSERT_EQ on doubles demands bit-identical results, not near ones.
        ASSERT_TRUE(exporter.renderFrame()) << exporter.error();
        const AnalysisFrame& f = exporter.analysis();
        const std::pair<const char*, double> values[] = {
            {"level", f.level},
            {"bass", f.bass},
            {"mids", f.mids},
            {"highs", f.highs},
            {"beat", f.beat},
            {"beatPulse", f.beatPulse},
            {"bpm", f.bpm},
            {"dynamics", f.dynamics},
            {"drop", f.drop},
            {"silent", f.silent},
            {"buildUp", f.section.buildUp},
        };
        for (const auto& [key, value] : values)
            ASSERT_EQ(value, jsonValue(line, key)) << key << " in frame " << exporter.framesDone();
    }
    // After the last frame there is nothing left to render.
    EXPECT_FALSE(exporter.renderFrame());
}

// ---- nothing left behind ----------------------------------------------------------------

TEST_F(ExportGl, CancelAfterTenFramesLeavesNothing) {
    const fs::path wav = makeTone("tone", 2.0, 48000, 2);
    VideoExport exporter(testSize());
    ASSERT_TRUE(exporter.start(options(wav, 30)));
    // Shows that start already created a file, which must be gone after cancelling.
    EXPECT_EQ(videoFolder().size(), 1u);  // the temporary file
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(exporter.renderFrame());
    // Cancelling mid-export sets the cancel text, makes step return false and removes the
    // temporary file.
    exporter.cancel();
    EXPECT_EQ(exporter.error(), kExportCancelledText);
    EXPECT_FALSE(exporter.step(0.12));
    EXPECT_TRUE(videoFolder().empty());
}

// Passes writes through until `limit` bytes were written, then fails every write.
class FailingWriter final : public VideoFileWriter {
public:
    FailingWriter(VideoFileWriter& file, size_t limit) : file_(file), limit_(limit) {}
    // The check comes before writing, so a write that would cross the limit fails whole and
    // nothing partial reaches the file. For example, with 30000 of 40000 bytes written, a
    // 12000-byte write fails and a 10000-byte write passes.
    bool write(const uint8_t* data, size_t size) override {
        if (written_ + size > limit_) return false;
        written_ += size;
        return file_.write(data, size);
    }
    int64_t seek(int64_t offset, int whence) override { return file_.seek(offset, whence); }
    int64_t size() override { return file_.size(); }

private:
    // Held by reference, so the wrapped writer must outlive this wrapper.
    VideoFileWriter& file_;
    size_t limit_;
    size_t written_ = 0;
};

TEST_F(ExportGl, WriteFailureEndsTheExportAndLeavesNothing) {
    const fs::path wav = makeTone("tone", 4.0, 48000, 2);
    VideoExport::Overrides overrides = testSize();
    // The exporter hands its file writer to this hook and writes through the returned wrapper,
    // which starts failing once 40000 bytes have passed.
    overrides.wrapWriter = [](VideoFileWriter& file) { return std::make_unique<FailingWriter>(file, 40000); };
    VideoExport exporter(std::move(overrides));
    ASSERT_TRUE(exporter.start(options(wav, 30)));
    while (exporter.step(0.12)) {
    }
    const std::string& error = exporter.error();
    // The error must name the video or the audio encoding step, whichever write crossed the limit
    // first.
    const bool encoderText = error.starts_with(encoderStepText(EncoderStep::EncodeVideo)) ||
                             error.starts_with(encoderStepText(EncoderStep::EncodeAudio));
    EXPECT_TRUE(encoderText) << error;
    EXPECT_LT(exporter.framesDone(), exporter.totalFrames());  // it stopped at the failure
    // A failed export reports no output path and removes everything it wrote.
    EXPECT_TRUE(exporter.outputPath().empty());
    EXPECT_TRUE(videoFolder().empty());
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes, so the content check is exact.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ExportGl, TakenNamesAreNeverReplaced) {
    const fs::path wav = makeTone("short", 0.5, 48000, 2);
    const std::string stem = "Song (Quadrat)";

    // A name taken while the export ran: the video moves on to the next number.
    VideoExport first(testSize());
    ASSERT_TRUE(first.start(options(wav, 30, stem)));
    { std::ofstream(videos_.path() / "Song (Quadrat).mp4", std::ios::binary) << "precious"; }
    while (first.step(0.12)) {
    }
    ASSERT_EQ(first.error(), "");
    EXPECT_EQ(first.outputPath(), videos_.path() / "Song (Quadrat) 2.mp4");
    EXPECT_EQ(readAll(videos_.path() / "Song (Quadrat).mp4"), "precious");
    EXPECT_EQ(streamOf(probe(first.outputPath()), "video").at("codec_name"), "h264");

    // Every name taken by the end: the export fails and writes nothing.
    for (int n = 3; n <= 98; ++n)
        std::ofstream(videos_.path() / (stem + " " + std::to_string(n) + ".mp4"), std::ios::binary) << n;
    VideoExport second(testSize());
    VideoExport::Options o = options(wav, 30, stem);
    o.output.number = 99;
    ASSERT_TRUE(second.start(o));
    { std::ofstream(videos_.path() / (stem + " 99.mp4"), std::ios::binary) << "late"; }
    while (second.step(0.12)) {
    }
    // With 99 taken, the export fails with kNoFreeVideoNameText instead of trying 100.
    EXPECT_EQ(second.error(), kNoFreeVideoNameText);
    // 99 files are the original, number 2, the 96 files 3–98 and the late 99. Any extra file would
    // be the export's leftover temporary file.
    EXPECT_EQ(videoFolder().size(), 99u);
    EXPECT_EQ(readAll(videos_.path() / (stem + " 99.mp4")), "late");
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Created once on main's stack so it outlives every test. The fixture reaches it through
    // gContext.
    GlContext context;
    gContext = &context;
    return RUN_ALL_TESTS();
}
