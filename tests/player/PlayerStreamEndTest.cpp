// Where a voice ends on the offline output: files cut short, MPEG audio without a frame count,
// samples that are not numbers and a decoder that throws. A gapless successor must start right
// after the last frame the first file really holds, with nothing cut and no silence added.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "player/AudioEngine.h"
#include "player/DecodeFile.h"
#include "player/Player.h"

namespace {

constexpr uint32_t kRate = 48000;

// Everything the decoding stage delivers for a file, interleaved at its own rate.
std::vector<float> decodeAll(const fs::path& file, uint32_t& channels) {
    std::vector<float> all;
    uint32_t rate = 0;
    const bool ok = decodeFile(file, rate, channels, nullptr, [&](const float* frames, uint64_t count) {
        all.insert(all.end(), frames, frames + count * channels);
        return true;
    });
    EXPECT_TRUE(ok) << file;
    return all;
}

void truncateTo(const fs::path& file, double fraction) {
    fs::resize_file(file, uint64_t(double(fs::file_size(file)) * fraction));
}

// Renders in blocks of 1000 frames, updating the player between blocks like the frame loop.
std::vector<float> render(Player& player, uint64_t frames) {
    std::vector<float> out(frames * 2);
    for (uint64_t done = 0; done < frames;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(1000, frames - done));
        player.engine().renderOffline(out.data() + done * 2, n);
        player.update();
        done += n;
    }
    return out;
}

struct StreamEndFixture : ::testing::Test {
    TempDir dir;
    Player player{openOfflineOutput({kRate, 2})};
    void SetUp() override { player.setMasterVolume(1.0f); }
    fs::path file(const std::string& name) const { return dir.path() / name; }
    void tone(const fs::path& wav, double seconds, int hz) const {
        media::mustRun({"sox", "-n", "-r", std::to_string(kRate), "-c", "2", "-b", "16", wav.string(), "synth",
                        std::to_string(seconds), "sine", std::to_string(hz), "vol", "0.5"});
    }

    // Plays `first` with `second` scheduled gaplessly behind it and checks that the output is
    // exactly what the decoding stage delivers for the first, then for the second, then silence.
    void expectExactJoin(const fs::path& first, const fs::path& second) {
        uint32_t channelsA = 0, channelsB = 0;
        const std::vector<float> a = decodeAll(first, channelsA), b = decodeAll(second, channelsB);
        ASSERT_EQ(channelsA, 2u);
        ASSERT_EQ(channelsB, 2u);
        const uint64_t framesA = a.size() / 2, framesB = b.size() / 2;

        ASSERT_TRUE(player.play(first, "A", "", "", 0));
        std::vector<float> out = render(player, 4000);
        ASSERT_TRUE(player.prepareNext(second, "B", "", "", 0, 0));
        ASSERT_TRUE(player.scheduleGapless());
        const std::vector<float> rest = render(player, framesA + framesB + 4000);
        out.insert(out.end(), rest.begin(), rest.end());

        for (uint64_t k = 0; k < framesA * 2; ++k) ASSERT_EQ(out[k], a[k]) << "first file, sample " << k;
        for (uint64_t k = 0; k < framesB * 2; ++k) ASSERT_EQ(out[framesA * 2 + k], b[k]) << "second file, sample " << k;
        for (uint64_t k = (framesA + framesB) * 2; k < out.size(); ++k) ASSERT_EQ(out[k], 0.0f) << "after, " << k;
        EXPECT_TRUE(player.takeTrackChanged());
        EXPECT_EQ(player.track().title, "B");
    }
};

TEST_F(StreamEndFixture, AFileCutShortHandsOverWhereItsAudioEnds) {
    struct Case {
        const char* name;
        std::vector<std::string> encode;  // makes <name> from tone.wav
    };
    tone(file("tone.wav"), 3.0, 440);
    tone(file("b.wav"), 1.0, 660);
    const Case cases[] = {
        {"cut.flac", {"flac", "-s", "-f", "-o", file("cut.flac").string(), file("tone.wav").string()}},
        {"cut.m4a",
         {"ffmpeg", "-v", "error", "-y", "-i", file("tone.wav").string(), "-c:a", "aac", "-b:a", "128k", "-movflags",
          "+faststart", file("cut.m4a").string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media::mustRun(c.encode);
        truncateTo(file(c.name), 0.6);
        uint64_t stated = 0;
        auto decoder = openDecoder(file(c.name));
        ASSERT_TRUE(decoder);
        ASSERT_EQ(decoder->length(stated), DecodeResult::Success);
        uint32_t channels = 0;
        ASSERT_LT(decodeAll(file(c.name), channels).size() / 2 + kRate / 2, stated) << "the cut must be audible";
        expectExactJoin(file(c.name), file("b.wav"));
    }
}

TEST_F(StreamEndFixture, MpegAudioWithoutAFrameCountIsMeasuredAndJoinsExactly) {
    tone(file("a.wav"), 3.3, 440);
    tone(file("b.wav"), 1.0, 660);
    // "-t" writes no Info frame: no frame count, no encoder delay.
    media::mustRun({"lame", "--quiet", "-t", file("a.wav").string(), file("a.mp3").string()});
    media::mustRun({"lame", "--quiet", file("b.wav").string(), file("b.mp3").string()});

    uint32_t channels = 0;
    const uint64_t real = decodeAll(file("a.mp3"), channels).size() / 2;
    auto decoder = openDecoder(file("a.mp3"));
    ASSERT_TRUE(decoder);
    uint64_t length = 0;
    EXPECT_EQ(decoder->length(length), DecodeResult::NotImplemented) << "a size-based guess is no length";
    ASSERT_TRUE(decoder->measureLength());
    ASSERT_EQ(decoder->length(length), DecodeResult::Success);
    EXPECT_EQ(length, real);

    expectExactJoin(file("a.mp3"), file("b.mp3"));
}

TEST_F(StreamEndFixture, NotANumberAndInfinitySamplesPlayAsSilence) {
    // A 32-bit float WAV, written by hand: sox will not write NaN.
    const uint32_t frames = 4800;
    std::vector<float> samples(frames * 2, 0.25f);
    for (uint32_t i = 100; i < frames; i += 97) {
        samples[i] = std::nanf("");
        samples[i + 1] = (i % 2) ? INFINITY : -INFINITY;
    }
    const uint32_t dataBytes = uint32_t(samples.size() * sizeof(float));
    std::string wav = "RIFF";
    auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + dataBytes);
    wav += "WAVEfmt ";
    u32(16);
    u16(3);  // IEEE float
    u16(2);
    u32(kRate);
    u32(kRate * 8);
    u16(8);
    u16(32);
    wav += "data";
    u32(dataBytes);
    wav.append(reinterpret_cast<const char*>(samples.data()), dataBytes);
    std::ofstream(file("nan.wav"), std::ios::binary) << wav;

    ASSERT_TRUE(player.play(file("nan.wav"), "", "", "", 0));
    const std::vector<float> out = render(player, frames + 1000);
    for (uint32_t i = 0; i < frames * 2; ++i) {
        const float want = std::isfinite(samples[i]) ? 0.25f : 0.0f;
        ASSERT_EQ(out[i], want) << "sample " << i;
    }
    float ring[4096];
    snapshot(player.playerRing().mono, ring);
    for (float v : ring) ASSERT_TRUE(std::isfinite(v));
}

// A decoder that delivers a few blocks of a constant and then fails with an exception.
class ThrowingDecoder final : public AudioDecoder {
public:
    DecodeResult read(float* out, uint64_t frameCount, uint64_t& framesRead) override {
        if (reads_++ == 3) throw std::runtime_error("corrupt block");
        std::fill_n(out, frameCount * 2, 0.5f);
        framesRead = frameCount;
        cursor_ += frameCount;
        return DecodeResult::Success;
    }
    DecodeResult seek(uint64_t frame) override {
        cursor_ = frame;
        return DecodeResult::Success;
    }
    const DecodedFormat& format() const override { return format_; }
    uint64_t cursor() const override { return cursor_; }
    DecodeResult length(uint64_t& frames) const override {
        frames = kRate * 10;
        return DecodeResult::Success;
    }

private:
    DecodedFormat format_{2, kRate, {Speaker::FrontLeft, Speaker::FrontRight}};
    int reads_ = 0;
    uint64_t cursor_ = 0;
};

TEST(DecoderFailure, AnExceptionInTheDecodeWorkerEndsThatVoiceOnly) {
    AudioEngine engine(openOfflineOutput({kRate, 2}));
    const VoiceId voice = engine.addVoice(std::make_unique<ThrowingDecoder>());
    ASSERT_TRUE(voice.valid());
    engine.startVoice(voice);
    std::vector<float> out(size_t(kRate) * 2);
    engine.renderOffline(out.data(), kRate);
    // Three blocks of 1024 frames were decoded before the failure; they play, then the voice ends.
    for (size_t k = 0; k < 3 * 1024 * 2; ++k) ASSERT_EQ(out[k], 0.5f) << k;
    for (size_t k = 3 * 1024 * 2; k < out.size(); ++k) ASSERT_EQ(out[k], 0.0f) << k;
    EXPECT_EQ(engine.voiceClock(voice).state, VoiceState::Ended);
    // A seek after the failure is answered, and the voice stays ended.
    const uint32_t generation = engine.seekVoice(voice, 1000);
    engine.startVoice(voice);
    engine.renderOffline(out.data(), 2048);
    EXPECT_EQ(engine.voiceClock(voice).completedSeek, generation);
    EXPECT_EQ(engine.voiceClock(voice).state, VoiceState::Ended);
}

}  // namespace
