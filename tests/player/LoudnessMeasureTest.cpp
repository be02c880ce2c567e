// The library's background loudness measurement with the real measurer: which tracks it measures,
// what it records (also for undecodable and changed files), the saved index, and a stop in the
// middle of a file.
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <ebur128.h>
#include <gtest/gtest.h>

#include "TempDir.h"
#include "library/Library.h"
#include "media/MediaTools.h"
#include "platform/Log.h"
#include "player/DecodeFile.h"
#include "player/Decoder.h"
#include "player/LoudnessMeter.h"
#include "player/MeasureLoudness.h"

namespace {

using namespace std::chrono_literals;

// Decodes the file and feeds every block to a libebur128 state in integrated mode, which is
// created only when decodeFile reports the rate and channel count; a mono channel keeps
// libebur128's default weight, which is why the quiet mono file below is expected 3.01 dB lower
// than this value.
double referenceGain(const fs::path& file) {
    ebur128_state* ref = nullptr;
    uint32_t rate = 0, channels = 0;
    decodeFile(
        file, rate, channels, [&](uint32_t r, uint32_t c) { ref = ebur128_init(c, r, EBUR128_MODE_I); },
        [&](const float* f, uint64_t n) { return ebur128_add_frames_float(ref, f, size_t(n)) == EBUR128_SUCCESS; });
    // Starts at the −70 LUFS floor, and the std::max below holds silence there as well, where the
    // global loudness comes out as minus infinity.
    double lufs = -70;
    ebur128_loudness_global(ref, &lufs);
    ebur128_destroy(&ref);
    // The meter test fixes the conversion: −5 LUFS gives −13 dB, while −70 and +20 LUFS reach the
    // limits of 20 and −30 dB.
    return loudnessGainDb(std::max(lufs, -70.0));
}

// Only files that isSupportedAudioFile accepts are taken into the library. The measurer is set
// before any folder is added, and an empty measurer ({}) yields a library that only loads what was
// saved in `data`.
std::unique_ptr<Library> libraryWith(const fs::path& data, LoudnessMeasurer measurer) {
    auto library = std::make_unique<Library>(
        data, LibraryOptions{[](const fs::path& p) { return isSupportedAudioFile(p); }, {}, {}});
    library->setLoudnessMeasurer(std::move(measurer));
    return library;
}

// Polls for up to 3000 × 10 ms = 30 s; a fatal assertion here ends only this helper, so the
// calling test goes on to its next check.
void waitUntilIdle(Library& library) {
    for (int i = 0; i < 3000 && library.measuring(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(library.measuring());
}

// Throws rather than asserting so that a missing track breaks off the surrounding EXPECT and gtest
// reports the exception as a failure.
const LibraryTrack& trackOf(const TrackSnapshot& tracks, const fs::path& path) {
    const LibraryTrack* t = findTrack(*tracks, path);
    if (!t) throw std::runtime_error("not in the library: " + path.string());
    return *t;
}

// Five files: loud stereo pink noise, a quiet 48 kHz mono sine, a file that already has a
// ReplayGain tag, 5000 bytes that no decoder accepts, and a file rewritten while it is being
// measured.
TEST(LoudnessMeasure, MeasuresTracksWithoutGainsAndSavesOnlyWhatStillMatches) {
    TempDir dir;
    const fs::path music = dir.path() / "music", data = dir.path() / "data";
    fs::create_directories(music);
    const fs::path loud = music / "a-loud.wav", quiet = music / "b-quiet.flac", tagged = music / "c-tagged.flac";
    const fs::path broken = music / "d-broken.mp3", changed = music / "e-changed.wav";
    media::mustRun({"sox", "-n", "-r", "44100", "-c", "2", loud.string(), "synth", "4", "pinknoise", "vol", "0.5"});
    media::mustRun({"sox", "-n", "-r", "48000", "-c", "1", quiet.string(), "synth", "4", "sine", "300", "vol", "0.05"});
    media::mustRun({"sox", "-n", "-r", "44100", "-c", "2", tagged.string(), "synth", "2", "sine", "500"});
    // With a track gain in its tags, this file is left out of measuring, which is why four files
    // remain and not five.
    media::mustRun({"metaflac", "--set-tag=REPLAYGAIN_TRACK_GAIN=-3.00 dB", tagged.string()});
    // Measuring this file fails. Its result is still recorded, as a gain of 0 with hasMeasuredGain
    // set, so a later run does not try it again.
    std::ofstream(broken, std::ios::binary) << std::string(5000, 'x');
    media::mustRun({"sox", "-n", "-r", "44100", "-c", "2", changed.string(), "synth", "2", "sine", "700"});
    // The log is opened so that the summary line written by the measurement can be checked after
    // the library is gone.
    ASSERT_TRUE(openLogFile(dir.path() / "test.log"));

    // Atomic because the measurer runs while the test thread polls; it counts calls across both
    // runs.
    std::atomic<int> calls{0};
    {
        // Scoped, so the library is destroyed before the log is closed and the saved index is
        // reloaded.
        std::unique_ptr<Library> owner = libraryWith(data, [&](const fs::path& path, std::stop_token stop) {
            ++calls;
            // The file is rewritten while it is measured: its result no longer belongs to it.
            if (path == changed)
                media::mustRun({"sox", "-n", "-r", "44100", "-c", "2", changed.string(), "synth", "3", "sine", "700"});
            // The stop token is passed through so that stopMeasuring can cut a file short.
            return measureLoudnessGainDb(path, stop);
        });
        Library& library = *owner;
        library.addFolder(music);
        library.waitForScan();
        ASSERT_TRUE(library.startMeasuring());
        EXPECT_EQ(library.measureRemaining(), 4);  // all but the tagged file
        waitUntilIdle(library);
        EXPECT_EQ(calls.load(), 4);
        EXPECT_EQ(library.measureRemaining(), 0);

        TrackSnapshot tracks = library.snapshot();
        EXPECT_NEAR(trackOf(tracks, loud).measuredGain, referenceGain(loud), 0.1);
        EXPECT_NEAR(trackOf(tracks, quiet).measuredGain, referenceGain(quiet) - 3.01, 0.1);  // mono counts twice
        EXPECT_TRUE(trackOf(tracks, loud).hasMeasuredGain);
        EXPECT_FALSE(trackOf(tracks, tagged).hasMeasuredGain);
        EXPECT_TRUE(trackOf(tracks, broken).hasMeasuredGain);  // not tried again
        EXPECT_EQ(trackOf(tracks, broken).measuredGain, 0.0f);
        // The file's content no longer matches what was scanned, so the result measured from it is
        // thrown away.
        EXPECT_FALSE(trackOf(tracks, changed).hasMeasuredGain);
        // The changed file waits for the next scan: a new run does not decode it again.
        ASSERT_TRUE(library.startMeasuring());
        waitUntilIdle(library);
        // Still four: the second run decodes neither the changed file nor the broken one.
        EXPECT_EQ(calls.load(), 4);
        EXPECT_FALSE(trackOf(library.snapshot(), changed).hasMeasuredGain);
        // The index must be written before the scope ends and the reload below reads it.
        library.waitForSaves();
    }
    // Closing the log writes out its contents before the file is read.
    closeLogFile();
    // The three kept results are the loud, the quiet and the broken file; the changed file's
    // result is not counted.
    EXPECT_NE(media::readFile(dir.path() / "test.log").find("[info] Lautstärke-Ausgleich: 3 Titel gemessen"),
              std::string::npos);
    // What was merged is in "library.tsv".
    std::unique_ptr<Library> reloaded = libraryWith(data, {});
    // If the reload found nothing, 99 makes this check fail, because calling trackOf would throw
    // instead.
    EXPECT_NEAR(reloaded->snapshot()->empty() ? 99 : trackOf(reloaded->snapshot(), loud).measuredGain,
                referenceGain(loud), 0.1);
}

TEST(LoudnessMeasure, AStopInsideAFileReturnsAtOnceAndRecordsNothingForIt) {
    TempDir dir;
    const fs::path music = dir.path() / "music", data = dir.path() / "data";
    fs::create_directories(music);
    const fs::path first = music / "a.wav", longFile = music / "b-long.wav", after = music / "c.wav";
    // 8 kHz mono keeps the files small. The long file is 10 s repeated 359 more times, which is
    // 3600 s, an hour.
    media::mustRun({"sox", "-n", "-r", "8000", "-c", "1", first.string(), "synth", "1", "sine", "440"});
    media::mustRun(
        {"sox", "-n", "-r", "8000", "-c", "1", longFile.string(), "synth", "10", "sine", "440", "repeat", "359"});
    media::mustRun({"sox", "-n", "-r", "8000", "-c", "1", after.string(), "synth", "1", "sine", "440"});
    std::atomic<bool> inLongFile{false};
    std::unique_ptr<Library> library = libraryWith(data, [&](const fs::path& path, std::stop_token stop) {
        if (path == longFile) inLongFile = true;
        return measureLoudnessGainDb(path, stop);
    });
    library->addFolder(music);
    library->waitForScan();
    ASSERT_TRUE(library->startMeasuring());
    // Waits up to about 3 s, in 1 ms steps, for the measurer to reach the long file. a.wav is
    // expected to be done by then and c.wav not yet started.
    for (int i = 0; i < 3000 && !inLongFile; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(inLongFile.load());
    const auto t0 = std::chrono::steady_clock::now();
    library->stopMeasuring();
    // An hour of audio takes far longer to measure; the bound leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    TrackSnapshot tracks = library->snapshot();
    EXPECT_TRUE(trackOf(tracks, first).hasMeasuredGain);
    // A stopped file gets no result, not even the 0 that a decode failure would leave.
    EXPECT_FALSE(trackOf(tracks, longFile).hasMeasuredGain);
    EXPECT_FALSE(trackOf(tracks, after).hasMeasuredGain);
    // Shutting down during a measurement joins it as quickly.
    ASSERT_TRUE(library->startMeasuring());
    const auto t1 = std::chrono::steady_clock::now();
    // Destroying the library while it measures must end the measurement within the same bound.
    library.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t1, 3s);
}

}  // namespace
