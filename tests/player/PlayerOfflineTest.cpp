// The player on the offline output: gapless joins, crossfade ramps, resampling, pause, seek and
// the analysis tap, checked sample by sample against what the files hold.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "player/Player.h"

namespace {

// The engine rate; makeWav defaults to it so file frames equal output frames.
constexpr uint32_t kRate = 48000;

// A 16-bit PCM WAV made by sox from the given samples.
void makeWav(const fs::path& wav, const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate = kRate) {
    // e.g. a.wav gets a.wav.raw beside it; samples go out as their in-memory bytes, two per
    // sample, interleaved when stereo, and sox reads them as signed 16-bit at the given rate and
    // channels.
    fs::path raw = wav;
    raw += ".raw";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    media::mustRun({"sox", "-t", "raw", "-r", std::to_string(rate), "-e", "signed", "-b", "16", "-c",
                    std::to_string(channels), raw.string(), wav.string()});
}

// A sawtooth from −16384 to 16383 repeating every 32768 samples: ramp(0) = −16384, ramp(16384) =
// 0; each value divided by 32768 is exact in float, so tests compare with ASSERT_EQ.
int16_t ramp(uint64_t i) {
    return int16_t(int64_t(i % 32768) - 16384);
}

// Renders `frames` frames in blocks of 1000 (not a divisor of the block size), updating the
// player between blocks like the frame loop does.
std::vector<float> render(Player& player, uint64_t frames) {
    std::vector<float> out(frames * 2);
    uint64_t done = 0;
    while (done < frames) {
        // e.g. 45130 frames render as 45 blocks of 1000 and one of 130.
        uint32_t n = uint32_t(std::min<uint64_t>(1000, frames - done));
        player.engine().renderOffline(out.data() + done * 2, n);
        player.update();
        done += n;
    }
    return out;
}

void append(std::vector<float>& all, const std::vector<float>& more) {
    all.insert(all.end(), more.begin(), more.end());
}

struct PlayerFixture : ::testing::Test {
    TempDir dir;
    // A stereo offline output at 48000 Hz; it plays only when render pulls frames.
    Player player{openOfflineOutput({kRate, 2})};
    // Unity volume so output samples equal file samples exactly.
    void SetUp() override { player.setMasterVolume(1.0f); }
};

TEST_F(PlayerFixture, GaplessJoinIsTheExactConcatenation) {
    const uint64_t lengthA = 48123, lengthB = 30007;
    std::vector<int16_t> a(lengthA), b(lengthB);
    for (uint64_t i = 0; i < lengthA; ++i) a[i] = ramp(i);
    // B continues the ramp where A stops, so a correct join gives one unbroken ramp(k) up to k =
    // 78129.
    for (uint64_t i = 0; i < lengthB; ++i) b[i] = ramp(lengthA + i);
    makeWav(dir.path() / "a.wav", a, 1);
    makeWav(dir.path() / "b.wav", b, 1);

    ASSERT_TRUE(player.play(dir.path() / "a.wav", "A", "", "", 0));
    // The successor is prepared while A plays, 4000 frames in.
    std::vector<float> out = render(player, 4000);
    ASSERT_TRUE(player.prepareNext(dir.path() / "b.wav", "B", "", "", 0, 0));
    ASSERT_TRUE(player.scheduleGapless());
    // The engine started at frame 0 with A, so the join sits at A's length, 48123.
    EXPECT_EQ(player.transitionAt(), lengthA);
    // Renders to 3000 frames past B's end in total; the first 4000 are already out.
    append(out, render(player, lengthA + lengthB + 3000 - 4000));

    for (uint64_t k = 0; k < lengthA + lengthB; ++k) {
        const float want = ramp(k) / 32768.0f;
        // Mono input appears equally on both channels.
        ASSERT_EQ(out[k * 2], want) << "frame " << k;
        ASSERT_EQ(out[k * 2 + 1], want) << "frame " << k;
    }
    for (uint64_t k = lengthA + lengthB; k < out.size() / 2; ++k) ASSERT_EQ(out[k * 2], 0.0f) << "frame " << k;
    EXPECT_TRUE(player.takeTrackChanged());
    EXPECT_EQ(player.track().title, "B");
    // With B done and nothing prepared after it, the player ends and stops.
    EXPECT_TRUE(player.takeEnded());
    EXPECT_EQ(player.state(), PlayerState::Stopped);
}

TEST_F(PlayerFixture, CrossfadeRampsStartAtThePlannedFrameAndTheOldVoiceStops) {
    const uint64_t frames = 2 * kRate;
    // Interleaved stereo, two samples per frame.
    std::vector<int16_t> a(frames * 2, 0), b(frames * 2, 0);
    for (uint64_t i = 0; i < frames; ++i) {
        a[i * 2] = 16384;      // A only on the left
        b[i * 2 + 1] = 16384;  // B only on the right
    }
    makeWav(dir.path() / "a.wav", a, 2);
    makeWav(dir.path() / "b.wav", b, 2);

    ASSERT_TRUE(player.play(dir.path() / "a.wav", "A", "", "", 0));
    std::vector<float> out = render(player, 24000);
    // 24000 frames is exactly 0.5 s.
    ASSERT_DOUBLE_EQ(player.position(), 0.5);
    ASSERT_TRUE(player.prepareNext(dir.path() / "b.wav", "B", "", "", 0, 0));
    player.scheduleNext(1.0, 0, 0.5);  // start at 1 s of A, fade 0.5 s
    const uint64_t start = 48000, fade = 24000;
    EXPECT_EQ(player.transitionAt(), start);
    // B starts at 48000 and lasts 96000 frames, to 144000; 2000 silent frames follow.
    append(out, render(player, start + frames + 2000 - 24000));

    for (uint64_t t = 0; t < out.size() / 2; ++t) {
        double wantLeft = 0, wantRight = 0;
        // Before the start only A sounds: 16384 / 32768 = 0.5 on the left.
        if (t < start)
            wantLeft = 0.5;
        else if (t < start + fade) {
            // A linear fade: at t = 60000, x = 0.5 and both channels are 0.25.
            const double x = double(t - start) / double(fade);
            wantLeft = 0.5 * (1 - x);
            wantRight = 0.5 * x;
        } else if (t < start + frames)
            wantRight = 0.5;
        // A has frames until t = 96000, so a left value of 0 after the fade shows its voice
        // stopped rather than played on.
        ASSERT_NEAR(out[t * 2], wantLeft, 1e-6) << "frame " << t;
        ASSERT_NEAR(out[t * 2 + 1], wantRight, 1e-6) << "frame " << t;
    }
    EXPECT_TRUE(player.takeTrackChanged());
}

TEST_F(PlayerFixture, A44100HzFileOnA48000HzEnginePlaysAtTheRightSpeedAndLength) {
    media::mustRun({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", (dir.path() / "tone.wav").string(), "synth", "2",
                    "sine", "1000", "vol", "0.5"});
    ASSERT_TRUE(player.play(dir.path() / "tone.wav", "", "", "", 0));
    // Duration comes from the source: 88200 frames at 44100 Hz is 2.0 s.
    EXPECT_DOUBLE_EQ(player.duration(), 2.0);
    // 100000 frames cover the 96000 expected plus a margin.
    std::vector<float> out = render(player, 100000);
    EXPECT_TRUE(player.takeEnded());

    uint64_t last = 0;
    for (uint64_t t = 0; t < out.size() / 2; ++t)
        if (std::fabs(out[t * 2]) > 1e-3) last = t;
    // The last audible frame must fall within the final 100 frames of the resampled length.
    EXPECT_GE(last, 95900u);
    EXPECT_LT(last, 96000u);  // 88200 frames at 48/44.1 = 96000 frames

    int crossings = 0;
    double sumSquares = 0;
    // Skips 0.1 s at each end, where the tone starts and stops.
    for (uint64_t t = 4800; t < 91200; ++t) {
        // A sign change is a zero crossing, two per cycle of the sine.
        if ((out[t * 2] < 0) != (out[(t + 1) * 2] < 0)) ++crossings;
        sumSquares += double(out[t * 2]) * out[t * 2];
    }
    // 86400 frames is 1.8 s, so a 1000 Hz tone gives about 3600 crossings.
    const double seconds = (91200 - 4800) / double(kRate);
    EXPECT_NEAR(crossings / 2.0 / seconds, 1000.0, 2.0);
    // A sine of amplitude 0.5 has an RMS of 0.5/√2, about 0.354.
    EXPECT_NEAR(std::sqrt(sumSquares / (91200 - 4800)), 0.5 / std::sqrt(2.0), 0.01);
}

// A 44.1 kHz tone cut into two FLAC files at a point that is no block boundary, played gaplessly
// at 48 kHz, against the whole tone played (and so resampled) in one go.
TEST_F(PlayerFixture, AGaplessJoinThroughTheResamplerEqualsTheWholeStreamResampled) {
    const std::string whole = (dir.path() / "whole.wav").string();
    media::mustRun(
        {"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", whole, "synth", "3", "sine", "441", "vol", "0.5"});
    const uint64_t cut = 70001;  // source frames in the first file
    // The trailing s counts in samples: a holds frames 0 to 70000, b the rest.
    media::mustRun({"sox", "-D", whole, (dir.path() / "a.wav").string(), "trim", "0", std::to_string(cut) + "s"});
    media::mustRun({"sox", "-D", whole, (dir.path() / "b.wav").string(), "trim", std::to_string(cut) + "s"});
    for (const char* name : {"whole", "a", "b"})
        media::mustRun({"flac", "-s", "-f", (dir.path() / (std::string(name) + ".wav")).string()});
    const fs::path wholeFlac = dir.path() / "whole.flac", a = dir.path() / "a.flac", b = dir.path() / "b.flac";
    // 3 s at 48000 plus 2000 frames of margin, 146000.
    const uint64_t total = 3 * kRate + 2000;
    // 90 dB below the tone's 0.5 amplitude, about 1.6e-5.
    const double allowed = 0.5 * std::pow(10.0, -90.0 / 20.0);  // the resampler's own noise, relative to the tone

    struct Case {
        const char* what;
        double seekTo;  // seconds into the first file before the join is planned; < 0: none
    };
    for (const Case c : {Case{"from the start", -1.0}, Case{"after a seek just before the join", 1.0}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(player.play(wholeFlac, "whole", "", "", 0));
        // Both runs seek by the same amount, so reference and joined output start at the same
        // source frame.
        if (c.seekTo >= 0) player.seek(c.seekTo);
        const std::vector<float> reference = render(player, total);
        player.stop();

        ASSERT_TRUE(player.play(a, "A", "", "", 0));
        // Engine time runs on across plays, so the join is measured from where A started.
        const uint64_t started = player.engine().time();
        if (c.seekTo >= 0) player.seek(c.seekTo);
        std::vector<float> out = render(player, 2000);
        ASSERT_TRUE(player.prepareNext(b, "B", "", "", 0, 0));
        ASSERT_TRUE(player.scheduleGapless());
        // A 1.0 s seek skips 44100 source frames.
        const uint64_t skipped = c.seekTo >= 0 ? uint64_t(c.seekTo * 44100) : 0;
        // From the start, 70001 × 48000 / 44100 ≈ 76191.56, rounded to 76192; after the seek,
        // 25901 frames give ≈ 28191.56, so 28192.
        const uint64_t expectedJoin = uint64_t(std::llround(double(cut - skipped) * 48000.0 / 44100.0));
        EXPECT_EQ(player.transitionAt() - started, expectedJoin);
        EXPECT_FALSE(player.takeTrackChanged());
        // 2000 + (join − 2001) frames leave the output one frame short of the join, so the track
        // must not have changed yet.
        append(out, render(player, expectedJoin - 2001));
        EXPECT_FALSE(player.takeTrackChanged()) << "the track changed before its frame";
        append(out, render(player, 1));
        EXPECT_TRUE(player.takeTrackChanged()) << "the track did not change on its frame";
        // Brings the output to total frames, the same length as the reference.
        append(out, render(player, total - expectedJoin));
        player.stop();

        double worst = 0;
        uint64_t worstAt = 0;
        for (uint64_t k = 0; k < out.size(); ++k) {
            const double error = std::fabs(double(out[k]) - double(reference[k]));
            if (error > worst) worst = error, worstAt = k / 2;
        }
        EXPECT_LE(worst, allowed) << "largest difference at frame " << worstAt << " (join at " << expectedJoin << ")";
    }
}

TEST_F(PlayerFixture, PauseSilencesAndKeepsThePlaceSeekJumpsAndTheTapCarriesTheMix) {
    std::vector<int16_t> a(kRate * 3);
    for (uint64_t i = 0; i < a.size(); ++i) a[i] = ramp(i);
    makeWav(dir.path() / "a.wav", a, 1);
    ASSERT_TRUE(player.play(dir.path() / "a.wav", "A", "", "", 0));
    // 12000 frames, 0.25 s, play before the pause.
    render(player, 12000);
    player.pause();
    std::vector<float> paused = render(player, 5000);
    for (float v : paused) ASSERT_EQ(v, 0.0f);
    // Still 12000 / 48000 = 0.25 s after 5000 paused frames.
    EXPECT_DOUBLE_EQ(player.position(), 12000.0 / kRate);
    player.resume();
    std::vector<float> resumed = render(player, 10);
    // Playback resumes at source frame 12000, not later.
    EXPECT_EQ(resumed[0], ramp(12000) / 32768.0f);

    player.seek(2.0);
    EXPECT_DOUBLE_EQ(player.position(), 2.0);
    std::vector<float> after = render(player, 1000);
    // 2.0 s into a mono file at 48000 Hz is source frame 96000.
    EXPECT_EQ(after[0], ramp(96000) / 32768.0f);

    // A seek while paused lands when playing resumes.
    player.pause();
    // Renders 2000 silent frames while paused.
    render(player, 2000);
    player.seek(1.0);
    EXPECT_DOUBLE_EQ(player.position(), 1.0);
    player.resume();
    std::vector<float> resumedAfterSeek = render(player, 1000);
    EXPECT_EQ(resumedAfterSeek[0], ramp(48000) / 32768.0f);
    // Seeking to 2 s and playing 1000 frames puts the next block at source frame 97000.
    player.seek(2.0);
    render(player, 1000);

    // Master volume v² scales the output and the tap sees the same samples.
    player.setMasterVolume(0.5f);
    std::vector<float> quiet = render(player, 512);
    // Volume 0.5 squared is 0.25; ramp(97000) = 97000 − 65536 − 16384 = 15080.
    EXPECT_FLOAT_EQ(quiet[0], 0.25f * ramp(97000) / 32768.0f);
    float ring[512];
    snapshot(player.playerRing().left, ring);
    // The tap's 512 left samples must equal the block just rendered, so it carries the scaled
    // output.
    for (int i = 0; i < 512; ++i) ASSERT_FLOAT_EQ(ring[i], quiet[size_t(i) * 2]);
    EXPECT_EQ(player.playerRing().name(), "Pulsoria-Player");
}

TEST(PlayerWithoutOutput, ReportsNoAudioOutputAndRunsOn) {
    Player player(nullptr);
    EXPECT_FALSE(player.available());
    // The path does not exist, yet the reported error is the missing output, not the file.
    EXPECT_FALSE(player.play("/nonexistent.wav", "", "", "", 0));
    EXPECT_EQ(player.state(), PlayerState::Failed);
    EXPECT_EQ(player.error(), "Keine Audioausgabe verfügbar");
    // Update on a player without output runs and leaves position at 0.
    player.update();
    EXPECT_EQ(player.position(), 0.0);
}

TEST_F(PlayerFixture, UnplayableFileFailsWithItsText) {
    std::ofstream(dir.path() / "bad.mp3") << "not audio at all";
    EXPECT_FALSE(player.play(dir.path() / "bad.mp3", "", "", "", 0));
    EXPECT_EQ(player.state(), PlayerState::Failed);
    // A different error text from the missing-output case.
    EXPECT_EQ(player.error(), "Datei kann nicht abgespielt werden");
}

}  // namespace
