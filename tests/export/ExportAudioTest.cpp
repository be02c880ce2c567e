// The export's audio: the format rule (MPEG-4 files keep rate and channels, all others become
// 48 kHz stereo), the formats it refuses, the size limit, and the 16-bit conversion.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "export/ExportAudio.h"
#include "media/MediaTools.h"

namespace {

struct DecodeCase {
    const char* file;
    // The one tone every case starts from is 2 s of a 440 Hz sine, mono, 44.1 kHz and 16-bit, made
    // by sox from no input (-n).
    std::vector<std::string> make;  // the tool run that makes it ("IN" = the 2-s mono 44.1 kHz tone)
    uint32_t rate, channels;        // 0: refused
};

// Each case makes one file from the tone and decodes it under the full size limit, so only the
// format decides the outcome. MP3 and FLAC come out as 48000 Hz stereo, while .m4a and raw ADTS
// AAC (even with an upper-case name) keep 44100 Hz mono. MPEG-4 audio at 96 kHz, at 22.05 kHz or
// with six channels is refused, and so is an .mp3 that holds only text.
TEST(ExportAudio, FormatRule) {
    TempDir dir;
    const fs::path tone = dir.path() / "tone.wav";
    media::mustRun({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", tone.string(), "synth", "2", "sine", "440"});
    const std::string in = tone.string();
    const DecodeCase cases[] = {
        {"mono.mp3", {"lame", "--quiet", in, "OUT"}, 48000, 2},
        {"mono.flac", {"flac", "-s", in, "-o", "OUT"}, 48000, 2},
        {"mono.m4a", {"ffmpeg", "-v", "error", "-i", in, "-c:a", "aac", "OUT"}, 44100, 1},
        {"MONO.AAC", {"ffmpeg", "-v", "error", "-i", in, "-c:a", "aac", "-f", "adts", "OUT"}, 44100, 1},
        {"stereo48.m4a",
         {"ffmpeg", "-v", "error", "-i", in, "-ac", "2", "-ar", "48000", "-c:a", "aac", "OUT"},
         48000,
         2},
        {"hi.m4a", {"ffmpeg", "-v", "error", "-i", in, "-ar", "96000", "-c:a", "aac", "OUT"}, 0, 0},
        {"low.m4a", {"ffmpeg", "-v", "error", "-i", in, "-ar", "22050", "-c:a", "aac", "OUT"}, 0, 0},
        {"six.m4a", {"ffmpeg", "-v", "error", "-i", in, "-ac", "6", "-c:a", "aac", "OUT"}, 0, 0},
        {"text.mp3", {"sh", "-c", "echo no music here > \"$0\"", "OUT"}, 0, 0},
    };
    for (const DecodeCase& c : cases) {
        const fs::path out = dir.path() / c.file;
        std::vector<std::string> argv = c.make;
        // Replaces the "OUT" placeholder with this case's path. The text case hands that path to
        // sh as $0, so the echo lands in the file.
        for (std::string& a : argv) a = a == "OUT" ? out.string() : a;
        media::mustRun(argv);
        ExportTrack track;
        const std::string error = decodeTrackForExport(out, kMaxExportSampleBytes, track);
        // A refused file must return the refusal text and must also leave the track without
        // samples.
        if (c.rate == 0) {
            EXPECT_EQ(error, kCannotDecodeForExportText) << c.file;
            EXPECT_TRUE(track.samples.empty()) << c.file;
            continue;
        }
        ASSERT_EQ(error, "") << c.file;
        EXPECT_EQ(track.sampleRate, c.rate) << c.file;
        EXPECT_EQ(track.channels, c.channels) << c.file;
        // Two seconds; an ADTS stream declares no trim, so its priming and padding stay.
        EXPECT_NEAR(double(track.frames()) / c.rate, 2.0, 0.05) << c.file;
    }
}

// The limit counts decoded float bytes. oneSecond is 48000 × 2 × 4 = 384000 bytes, which is one
// second of 48 kHz stereo. The 2-s WAV needs 768000 bytes and is refused. With 3 × oneSecond it
// fits.
TEST(ExportAudio, TooLongTracksStopBeforeTheLimit) {
    TempDir dir;
    const fs::path wav = dir.path() / "two.wav", adts = dir.path() / "two.aac";
    media::mustRun({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav.string(), "synth", "2", "sine", "440"});
    media::mustRun({"ffmpeg", "-v", "error", "-i", wav.string(), "-c:a", "aac", "-f", "adts", adts.string()});
    const uint64_t oneSecond = 48000 * 2 * sizeof(float);
    ExportTrack track;
    // The WAV's duration is known before decoding; an ADTS stream's only while decoding.
    EXPECT_EQ(decodeTrackForExport(wav, oneSecond, track), kTrackTooLongText);
    // The same track object is reused for every call, so each refusal must empty it again.
    EXPECT_TRUE(track.samples.empty());
    // ADTS AAC keeps 44.1 kHz mono, so 44100 × 4 = 176400 bytes is one second of it. The
    // two-second stream crosses that limit partway through decoding.
    EXPECT_EQ(decodeTrackForExport(adts, 44100 * sizeof(float), track), kTrackTooLongText);
    EXPECT_TRUE(track.samples.empty());
    EXPECT_EQ(decodeTrackForExport(wav, 3 * oneSecond, track), "");
    // 96000 frames is 2 s × 48000, because a WAV is not MPEG-4 and is converted to 48 kHz.
    EXPECT_EQ(track.frames(), 96000u);
}

// The expected values scale by 32767 and round halves away from zero. For example, 0.5 × 32767 =
// 16383.5 gives 16384, and 0.25 gives 8191.75, which rounds to 8192. Anything beyond ±1, including
// ±infinity, clamps to ±32767, never -32768. 1e-5 gives 0.33, which rounds to 0, and NaN gives 0.
TEST(ExportAudio, SixteenBitSamplesRoundHalvesAwayFromZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> in = {0.0f, 0.5f, -0.5f, 0.25f, -0.25f, 1.0f, -1.0f, 2.0f, -3.0f, 1e-5f, nan, inf, -inf};
    const std::vector<int16_t> want = {0,     16384,  -16384, 8192, -8192, 32767, -32767,
                                       32767, -32767, 0,      0,    32767, -32767};
    std::vector<int16_t> out(in.size());
    toPcm16(in, out);
    EXPECT_EQ(out, want);
}

}  // namespace
