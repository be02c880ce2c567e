// Decoders against real files made by the encoders: lossless formats bit-exact, lossy formats at
// their exact gapless length and close to the source, seeks equal to decoding from the start,
// one channel order for every format, and decodeFile's blocks, limits and conversions.
#include <cmath>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "player/DecodeFile.h"
#include "player/Decoder.h"

namespace {

// Pairs the stream format the decoder reported with all its interleaved samples. frames() divides
// the sample count by the channel count and gives 0 when there are no channels, as in the empty
// value decodeAll returns when opening fails.
struct Decoded {
    DecodedFormat format;
    std::vector<float> samples;
    uint64_t frames() const { return format.channels ? samples.size() / format.channels : 0; }
};

// Reads the whole decoder in reads of odd sizes, so block edges fall everywhere.
Decoded readAll(AudioDecoder& decoder) {
    Decoded out;
    out.format = decoder.format();
    // Room for 3001 interleaved frames, the most one read may deliver.
    std::vector<float> buffer(3001 * out.format.channels);
    for (;;) {
        uint64_t got = 0;
        // The decoder reports the frames it delivered in got. Any result other than Success ends
        // the loop, and that includes the end of the stream.
        const DecodeResult rc = decoder.read(buffer.data(), 3001, got);
        if (rc != DecodeResult::Success) break;
        // Only got frames are copied, since the last read before the end is usually shorter than
        // the buffer.
        out.samples.insert(out.samples.end(), buffer.begin(), buffer.begin() + long(got * out.format.channels));
    }
    return out;
}

// A file no decoder opens gives an empty Decoded with zero channels and zero frames, so the
// callers' checks on channels or frame counts fail instead of crashing.
Decoded decodeAll(const fs::path& path) {
    auto decoder = openDecoder(path);
    if (!decoder) return {};
    return readAll(*decoder);
}

// Root mean square of one channel of interleaved data: the loop starts at that channel and steps
// by the channel count. With 2 channels and channel 1 it visits indices 1, 3, 5, and so on. An
// empty vector gives 0.
double rms(const std::vector<float>& v, size_t channels, size_t channel) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = channel; i < v.size(); i += channels, ++n) sum += double(v[i]) * v[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

// The fixture files, made once for the whole suite.
class DecoderFiles : public ::testing::Test {
protected:
    // Runs once before the first DecoderFiles test. Every other fixture file is encoded from these
    // generated signals. sig.wav, at 2 s, 44100 Hz, stereo and 16 bits, holds 88200 frames, which
    // is the length the gapless and decodeFile tests expect.
    static void SetUpTestSuite() {
        // Held by a static pointer because the files belong to the whole suite; TearDownTestSuite
        // deletes it.
        dir_ = new TempDir;
        const fs::path d = dir_->path();
        media::makeSignal(d / "sig.wav", {2.0, 44100, 2, 16});
        media::makeSignal(d / "sig24.wav", {1.0, 48000, 2, 24});
        media::makeSignal(d / "mono.wav", {1.0, 22050, 1, 16});
        media::makeSignal(d / "six.wav", {2.0, 48000, 6, 16});
        const std::string s = (d / "sig.wav").string();
        // The 16-bit signal stored as 32-bit float, so its values are still exact 16-bit steps and
        // it can be compared with sig.wav read at 16 bits.
        media::mustRun({"sox", s, "-e", "floating-point", "-b", "32", (d / "float.wav").string()});
        media::mustRun(
            {"sox", (d / "mono.wav").string(), "-b", "8", "-e", "unsigned-integer", (d / "u8.wav").string()});
        media::mustRun({"flac", "-s", "-f", s, "-o", (d / "sig.flac").string()});
        media::mustRun({"flac", "-s", "-f", (d / "sig24.wav").string(), "-o", (d / "sig24.flac").string()});
        media::mustRun({"flac", "-s", "-f", (d / "six.wav").string(), "-o", (d / "six.flac").string()});
        media::mustRun({"ffmpeg", "-v", "error", "-y", "-i", s, "-c:a", "alac", (d / "alac.m4a").string()});
        media::mustRun({"lame", "--quiet", "-b", "128", s, (d / "cbr.mp3").string()});
        media::mustRun({"lame", "--quiet", "-V", "2", s, (d / "vbr.mp3").string()});
        // Perceptual noise substitution is switched off so the decoded AAC stays close enough to
        // the waveform for the sample-by-sample difference in the gapless test. The MP4 timescale
        // is set to the sample rate.
        media::mustRun({"ffmpeg", "-v", "error", "-y", "-i", s, "-c:a", "aac", "-b:a", "160k", "-aac_pns", "0",
                        "-movie_timescale", "44100", (d / "aac.m4a").string()});
        // A bare ADTS stream with no MP4 container, used by the test that expects no length but a
        // full decode.
        media::mustRun({"ffmpeg", "-v", "error", "-y", "-i", s, "-c:a", "aac", "-f", "adts", (d / "raw.aac").string()});
        media::mustRun({"oggenc", "-Q", "-q", "5", s, "-o", (d / "vorbis.ogg").string()});
        media::mustRun({"opusenc", "--quiet", "--bitrate", "128", s, (d / "opus.opus").string()});
        // Six-channel Opus, used for the seek test and for the surround channel-order test.
        media::mustRun({"opusenc", "--quiet", (d / "six.wav").string(), (d / "six.opus").string()});
        // Left channel only, for the channel-order check.
        media::mustRun({"sox", s, (d / "left.wav").string(), "remix", "1", "0"});
        const std::string l = (d / "left.wav").string();
        media::mustRun({"flac", "-s", "-f", l, "-o", (d / "left.flac").string()});
        media::mustRun({"lame", "--quiet", "-b", "128", l, (d / "left.mp3").string()});
        media::mustRun({"oggenc", "-Q", l, "-o", (d / "left.ogg").string()});
        media::mustRun({"opusenc", "--quiet", l, (d / "left.opus").string()});
        media::mustRun({"ffmpeg", "-v", "error", "-y", "-i", l, "-c:a", "aac", (d / "left.m4a").string()});
        media::mustRun({"ffmpeg", "-v", "error", "-y", "-i", l, "-c:a", "alac", (d / "left-alac.m4a").string()});
    }
    // Removes the directory after the last test of the suite. Resetting the pointer keeps a later
    // file() call from reaching freed memory unnoticed.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Only valid between SetUpTestSuite and TearDownTestSuite, while dir_ is set.
    static fs::path file(const std::string& name) { return dir_->path() / name; }
    static TempDir* dir_;
};
TempDir* DecoderFiles::dir_ = nullptr;

// Each name maps to (playable, MPEG-4/AAC). The table shows that the extension is matched without
// regard to case (a.MP3, i.Mp4) and only as the final suffix (k.mp3.txt is rejected). A bare "mp3"
// has no extension, an extension on a directory component does not count, and .oga is accepted.
TEST(DecoderExtensions, PlayableAndMpeg4Tests) {
    const std::map<std::string, std::pair<bool, bool>> cases = {
        {"a.mp3", {true, false}},  {"a.MP3", {true, false}},      {"b.flac", {true, false}},
        {"c.wav", {true, false}},  {"d.ogg", {true, false}},      {"e.oga", {true, false}},
        {"f.opus", {true, false}}, {"g.m4a", {true, true}},       {"h.aac", {true, true}},
        {"i.Mp4", {true, true}},   {"j.wma", {false, false}},     {"noext", {false, false}},
        {"mp3", {false, false}},   {"dir.mp3/x", {false, false}}, {"k.mp3.txt", {false, false}},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(isSupportedAudioFile(name), expected.first) << name;
        EXPECT_EQ(isAacFile(name), expected.second) << name;
    }
}

TEST_F(DecoderFiles, LosslessFormatsAreBitExact) {
    // Each entry is (file to decode, reference file, bit depth the reference is read at). The
    // lossless decoders must reproduce the reference's float values exactly at that depth.
    const std::vector<std::tuple<std::string, std::string, uint32_t>> cases = {
        {"sig.wav", "sig.wav", 16},      {"float.wav", "sig.wav", 16},   {"mono.wav", "mono.wav", 16},
        {"u8.wav", "u8.wav", 8},         {"sig24.wav", "sig24.wav", 24}, {"sig.flac", "sig.wav", 16},
        {"sig24.flac", "sig24.wav", 24}, {"six.flac", "six.wav", 16},    {"alac.m4a", "sig.wav", 16},
    };
    for (const auto& [name, source, bits] : cases) {
        SCOPED_TRACE(name);
        std::vector<float> expected;
        if (bits == 8) {  // sox reads 8-bit back as 16-bit with the low byte zero: the same values
            expected = media::readSamples(file(source), 16);
        } else {
            expected = media::readSamples(file(source), bits);
        }
        auto decoder = openDecoder(file(name));
        ASSERT_TRUE(decoder);
        uint64_t length = 0;
        // The length must be known before any read and must agree with what reading then delivers.
        ASSERT_EQ(decoder->length(length), DecodeResult::Success);
        const Decoded got = readAll(*decoder);
        EXPECT_EQ(length * got.format.channels, expected.size());
        ASSERT_EQ(got.samples.size(), expected.size());
        // Exact float equality, not a tolerance: one differing sample fails.
        EXPECT_TRUE(got.samples == expected);
    }
}

TEST_F(DecoderFiles, LossyFormatsHaveTheirExactGaplessLength) {
    // Encoder delay and padding are gone: the source's frame count and timing come out again.
    const auto source = media::readSamples(file("sig.wav"));
    // 88200 frames is 2 s at 44100 Hz. Opus always decodes at 48 kHz, so the same 2 s come out as
    // 96000 frames.
    const std::vector<std::pair<std::string, uint64_t>> cases = {
        {"cbr.mp3", 88200}, {"vbr.mp3", 88200}, {"aac.m4a", 88200}, {"vorbis.ogg", 88200}, {"opus.opus", 96000},
    };
    for (const auto& [name, frames] : cases) {
        SCOPED_TRACE(name);
        auto decoder = openDecoder(file(name));
        ASSERT_TRUE(decoder);
        uint64_t length = 0;
        ASSERT_EQ(decoder->length(length), DecodeResult::Success);
        EXPECT_EQ(length, frames);
        const Decoded got = readAll(*decoder);
        EXPECT_EQ(got.frames(), frames);
        // After reading to the end, the cursor stands exactly at the number of frames delivered.
        EXPECT_EQ(decoder->cursor(), got.frames());
        ASSERT_EQ(got.format.channels, 2u);
        // The waveform comparison needs the source's rate and size, so Opus at 48 kHz only gets
        // the length checks.
        if (got.format.sampleRate != 44100 || got.samples.size() != source.size()) continue;
        // Aligned with the source: the difference is far below the signal (a delay of even a few
        // frames would make it as large as the signal on the sweep).
        std::vector<float> diff(source.size());
        for (size_t i = 0; i < diff.size(); ++i) diff[i] = got.samples[i] - source[i];
        EXPECT_LT(rms(diff, 2, 0), 0.1 * rms(source, 2, 0));
    }
}

TEST_F(DecoderFiles, SeekThenReadEqualsDecodingFromTheStart) {
    for (const std::string name :
         {"sig.wav", "sig.flac", "alac.m4a", "cbr.mp3", "vbr.mp3", "aac.m4a", "vorbis.ogg", "opus.opus", "six.opus"}) {
        SCOPED_TRACE(name);
        const Decoded whole = decodeAll(file(name));
        // The targets below reach 80000 frames, so shorter output would make them invalid.
        ASSERT_GT(whole.frames(), 50000u);
        const size_t ch = whole.format.channels;
        auto decoder = openDecoder(file(name));
        ASSERT_TRUE(decoder);
        // Forward and backward seeks on the same decoder: one second plus 17 frames, the first
        // frames, points inside the file, 100 frames before the end, and exactly the end. Seeking
        // exactly to the end must succeed and leave nothing to read.
        for (uint64_t target : {uint64_t(44100 + 17), uint64_t(1), uint64_t(0), uint64_t(1000), whole.frames() - 100,
                                uint64_t(30000), uint64_t(60000), uint64_t(80000), whole.frames()}) {
            SCOPED_TRACE(target);
            ASSERT_EQ(decoder->seek(target), DecodeResult::Success);
            EXPECT_EQ(decoder->cursor(), target);
            const Decoded rest = readAll(*decoder);
            ASSERT_EQ(rest.frames(), whole.frames() - target);
            float worst = 0;
            // The tiny starting energy keeps the ratio defined when the compared part is empty, as
            // after seeking to the very end.
            double diffEnergy = 0, energy = 1e-12;
            size_t firstDiff = SIZE_MAX;
            for (size_t i = 0; i < rest.samples.size(); ++i) {
                // Frame target in the whole decode starts at sample target × channels.
                const float ref = whole.samples[target * ch + i];
                const float d = std::fabs(rest.samples[i] - ref);
                // Recorded in frames after the target, for the failure message only.
                if (d > 0 && firstDiff == SIZE_MAX) firstDiff = i / ch;
                worst = std::max(worst, d);
                if (i / ch < 4800) continue;  // Opus: measured after its state has settled
                diffEnergy += double(d) * d;
                energy += double(ref) * ref;
            }
            if (name.find("opus") != std::string::npos) {
                // Opus rebuilds its decoder state from an 80 ms pre-roll, which converges on the
                // continuous decode without being bit-identical: 100 ms after the target the
                // frames must match to 40 dB (one frame off would not).
                EXPECT_LT(diffEnergy / energy, 1e-4) << "worst " << worst;
            } else {
                // For every format but Opus, the frames after a seek must be bit-identical to a
                // decode from the start.
                EXPECT_EQ(worst, 0.0f) << "first differing frame " << firstDiff;
            }
        }
    }
}

// A seek far past the end must fail without moving the decoder: 100 frames can still be read from
// the start. The buffer holds two channels, which every file in this list has.
TEST_F(DecoderFiles, SeekBeyondTheEndIsRefusedAndKeepsThePosition) {
    for (const std::string name : {"sig.wav", "sig.flac", "aac.m4a", "vorbis.ogg", "opus.opus"}) {
        SCOPED_TRACE(name);
        auto decoder = openDecoder(file(name));
        ASSERT_TRUE(decoder);
        uint64_t length = 0;
        ASSERT_EQ(decoder->length(length), DecodeResult::Success);
        EXPECT_NE(decoder->seek(length + 100000), DecodeResult::Success);
        std::vector<float> buffer(2 * 100);
        uint64_t got = 0;
        EXPECT_EQ(decoder->read(buffer.data(), 100, got), DecodeResult::Success);
        EXPECT_EQ(got, 100u);
    }
}

// The sources carry the signal only on the left. Every decoder must label its channels front-left
// and front-right and keep the energy on channel 0.
TEST_F(DecoderFiles, StereoComesOutLeftThenRightForEveryFormat) {
    for (const std::string name :
         {"left.wav", "left.flac", "left.mp3", "left.ogg", "left.opus", "left.m4a", "left-alac.m4a"}) {
        SCOPED_TRACE(name);
        const Decoded got = decodeAll(file(name));
        ASSERT_EQ(got.format.channels, 2u);
        EXPECT_EQ(got.format.channelMap, (std::vector<Speaker>{Speaker::FrontLeft, Speaker::FrontRight}));
        EXPECT_GT(rms(got.samples, 2, 0), 0.1);
        EXPECT_LT(rms(got.samples, 2, 1), 0.01);
    }
}

TEST_F(DecoderFiles, SurroundOpusMatchesTheWaveOrderOfTheSource) {
    // Each source channel holds another tone; every decoded channel must follow its own.
    const std::vector<float> source = media::readSamples(file("six.wav"));
    const Decoded got = decodeAll(file("six.opus"));
    ASSERT_EQ(got.format.channels, 6u);
    ASSERT_EQ(got.samples.size(), source.size());
    // Six channels must come out in the standard order of the engine.
    EXPECT_EQ(got.format.channelMap, standardChannelMap(6));
    for (size_t c = 0; c < 6; ++c) {
        double dot = 0, a = 0, b = 0;
        for (size_t i = c; i < source.size(); i += 6) {
            dot += double(source[i]) * got.samples[i];
            a += double(source[i]) * source[i];
            b += double(got.samples[i]) * got.samples[i];
        }
        // Normalised correlation between the source channel and the decoded channel at the same
        // interleaved positions. A value above 0.8 means the decoded channel carries its own tone
        // and not a neighbour's. The small constant avoids dividing by zero on a silent channel.
        EXPECT_GT(dot / std::sqrt(a * b + 1e-12), 0.8) << "channel " << c;
    }
}

TEST_F(DecoderFiles, RawAacHasNoLengthButDecodes) {
    auto decoder = openDecoder(file("raw.aac"));
    ASSERT_TRUE(decoder);
    uint64_t length = 0;
    EXPECT_EQ(decoder->length(length), DecodeResult::NotImplemented);
    // The source is 88200 frames long; a looser bound leaves room for the stream's own framing.
    EXPECT_GT(readAll(*decoder).frames(), 80000u);
}

// Random bytes under an audio extension, text in an .m4a file, and a path that does not exist must
// all fail to open. Only the first failure's reason is checked.
TEST_F(DecoderFiles, FilesNoDecoderAcceptsFailToOpen) {
    const fs::path garbage = file("garbage.mp3");
    std::ofstream(garbage) << std::string(5000, 'x');
    const fs::path badM4a = file("bad.m4a");
    std::ofstream(badM4a) << "not an mpeg-4 file at all";
    DecodeResult why = DecodeResult::Success;
    EXPECT_FALSE(openDecoder(garbage, &why));
    EXPECT_NE(why, DecodeResult::Success);
    EXPECT_FALSE(openDecoder(badM4a, &why));
    EXPECT_FALSE(openDecoder(file("missing.flac"), &why));
    uint32_t rate = 0, channels = 0;
    // decodeFile also fails on the garbage file, here with no format callback.
    EXPECT_FALSE(decodeFile(garbage, rate, channels, nullptr, [](const float*, uint64_t) { return true; }));
}

// ---- decodeFile ----

struct Collected {
    // formatBeforeSamples turns false if any block arrives while the format callback has not run
    // exactly once.
    int formatCalls = 0;
    uint32_t rate = 0, channels = 0;
    std::vector<float> samples;
    uint64_t largestBlock = 0;
    bool formatBeforeSamples = true;
};

// Runs decodeFile with callbacks that fill c. A start or limit of 0, and a channel count or rate
// of 0, mean no offset, no limit, and the file's own layout. Samples are copied with the channel
// count from the format callback, so that callback has to come first.
bool collect(const fs::path& path, Collected& c, double start = 0, double max = 0, uint32_t wantChannels = 0,
             uint32_t wantRate = 0) {
    uint32_t rate = 0, channels = 0;
    const bool ok = decodeFile(
        path, rate, channels,
        [&](uint32_t r, uint32_t ch) {
            ++c.formatCalls;
            c.rate = r;
            c.channels = ch;
        },
        [&](const float* frames, uint64_t count) {
            if (c.formatCalls != 1) c.formatBeforeSamples = false;
            c.largestBlock = std::max(c.largestBlock, count);
            c.samples.insert(c.samples.end(), frames, frames + count * c.channels);
            return true;
        },
        start, max, wantChannels, wantRate);
    // The output parameters must agree with what the format callback reported.
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(channels, c.channels);
    return ok;
}

TEST_F(DecoderFiles, DecodeFileDeliversBlocksOfAtMost4096Frames) {
    for (const std::string name : {"sig.flac", "aac.m4a", "opus.opus"}) {
        SCOPED_TRACE(name);
        Collected c;
        ASSERT_TRUE(collect(file(name), c));
        EXPECT_EQ(c.formatCalls, 1);
        EXPECT_TRUE(c.formatBeforeSamples);
        // Equal to 4096 means at least one block is full and none is larger.
        EXPECT_EQ(c.largestBlock, 4096u);
        EXPECT_TRUE(c.samples == decodeAll(file(name)).samples);
    }
}

TEST_F(DecoderFiles, DecodeFileStartAndLimit) {
    const Decoded whole = decodeAll(file("sig.flac"));
    Collected limited;
    // A 1.0 s limit at 44100 Hz gives 44100 stereo frames.
    ASSERT_TRUE(collect(file("sig.flac"), limited, 0, 1.0));
    EXPECT_EQ(limited.samples.size(), 44100u * 2);
    Collected late;  // from 0.5 s to the end
    ASSERT_TRUE(collect(file("sig.flac"), late, 0.5));
    // Starting at 0.5 s skips exactly 22050 frames; the rest matches the whole decode sample for
    // sample.
    EXPECT_TRUE(std::equal(late.samples.begin(), late.samples.end(), whole.samples.begin() + 22050 * 2));
    EXPECT_EQ(late.samples.size(), whole.samples.size() - 22050 * 2);
    Collected beyond;  // a start past the end decodes from the beginning
    ASSERT_TRUE(collect(file("aac.m4a"), beyond, 100.0));
    EXPECT_EQ(beyond.samples.size(), 88200u * 2);
    Collected longer;  // a limit beyond the end gives the whole file
    ASSERT_TRUE(collect(file("sig.wav"), longer, 0, 10.0));
    EXPECT_EQ(longer.samples.size(), 88200u * 2);
}

TEST_F(DecoderFiles, DecodeFileStopsWhenTheCallerCancels) {
    uint32_t rate = 0, channels = 0;
    int calls = 0;
    EXPECT_FALSE(
        decodeFile(file("sig.flac"), rate, channels, nullptr, [&](const float*, uint64_t) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3);
}

TEST_F(DecoderFiles, DecodeFileConvertsChannelsAndRate) {
    Collected c;
    // 2 s resampled to 48 kHz is about 96000 frames; the tolerance of 2 allows for the resampler's
    // edges.
    ASSERT_TRUE(collect(file("sig.flac"), c, 0, 0, 1, 48000));
    EXPECT_EQ(c.rate, 48000u);
    EXPECT_EQ(c.channels, 1u);
    EXPECT_NEAR(double(c.samples.size()), 96000.0, 2.0);
    Collected stereo;  // mono spread to both channels
    ASSERT_TRUE(collect(file("mono.wav"), stereo, 0, 0, 2, 0));
    ASSERT_EQ(stereo.samples.size(), 22050u * 2);
    for (size_t i = 0; i < stereo.samples.size(); i += 2) ASSERT_EQ(stereo.samples[i], stereo.samples[i + 1]);
    Collected limited;  // the limit counts delivered frames at the delivered rate
    // The 1.0 s limit is counted at the delivered 48 kHz, so it gives 48000 frames, not 44100.
    ASSERT_TRUE(collect(file("sig.flac"), limited, 0, 1.0, 2, 48000));
    EXPECT_EQ(limited.samples.size(), 48000u * 2);
}

}  // namespace
