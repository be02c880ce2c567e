// The gain a track plays with: tags read from real files, the order of the sources, the library
// mean, the fallback and the clamps.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "player/TrackGain.h"

namespace {

// Each optional sets both the value and its has-flag. The comma operator keeps the pair inside one
// if.
LibraryTrack libraryTrack(const std::string& path, std::optional<float> tagGain, std::optional<float> measured) {
    LibraryTrack t;
    t.path = path;
    if (tagGain) t.tagTrackGain = *tagGain, t.hasTagTrackGain = true;
    if (measured) t.measuredGain = *measured, t.hasMeasuredGain = true;
    return t;
}

TrackTags tagsWith(std::optional<float> track, std::optional<float> album) {
    TrackTags t;
    if (track) t.trackGain = *track, t.hasTrackGain = true;
    if (album) t.albumGain = *album, t.hasAlbumGain = true;
    return t;
}

// Each file is a half-second sine tagged by metaflac in the given order and read back through
// readTags. There is no library; the mode is 1 and the pre-amp 0.
TEST(TrackGain, GainTagsOfRealFilesInEitherOrder) {
    TempDir dir;
    auto flacWith = [&](const std::string& name, const std::vector<std::string>& tags) {
        const fs::path file = dir.path() / name;
        media::mustRun({"sox", "-n", "-r", "44100", "-c", "2", file.string(), "synth", "0.5", "sine", "440"});
        std::vector<std::string> argv = {"metaflac"};
        for (const std::string& t : tags) argv.push_back("--set-tag=" + t);
        argv.push_back(file.string());
        media::mustRun(argv);
        return gainForTrack(file, readTags(file), nullptr, {1, 0});
    };
    // R128_TRACK_GAIN holds 256ths of a dB, so −512 is −2 dB.
    EXPECT_FLOAT_EQ(flacWith("r128.flac", {"R128_TRACK_GAIN=-512"}), 3.0f);  // −2 + 5 dB
    // In both tag orders the ReplayGain value wins over R128.
    EXPECT_FLOAT_EQ(flacWith("rg-first.flac", {"REPLAYGAIN_TRACK_GAIN=-9.50 dB", "R128_TRACK_GAIN=1024"}), -9.5f);
    EXPECT_FLOAT_EQ(flacWith("r128-first.flac", {"R128_TRACK_GAIN=1024", "REPLAYGAIN_TRACK_GAIN=-9.50 dB"}), -9.5f);
}

// Mode 0 is off and returns 0 even with a pre-amp of 5. In mode 1 the order is track tag, measured
// gain, album tag, then library mean. In mode 2 it is album tag, track tag, then measured gain.
TEST(TrackGain, SourcesInTheirOrder) {
    TrackList library = {libraryTrack("/m/a.flac", std::nullopt, -4.0f), libraryTrack("/m/b.flac", -2.0f, std::nullopt),
                         libraryTrack("/m/c.flac", std::nullopt, std::nullopt),
                         libraryTrack("/m/d.flac", -8.0f, -1.0f)};
    struct Case {
        const char* what;
        const char* path;
        TrackTags tags;
        int mode;
        float preamp;
        float want;
    };
    const std::vector<Case> cases = {
        {"off", "/m/a.flac", tagsWith(-3, -4), 0, 5, 0},
        {"album mode takes the album gain", "/m/a.flac", tagsWith(-3, -7), 2, 0, -7},
        {"album mode with only a track gain", "/m/a.flac", tagsWith(-3, std::nullopt), 2, 0, -3},
        {"album mode with neither uses the measurement", "/m/a.flac", tagsWith(std::nullopt, std::nullopt), 2, 0, -4},
        {"track mode prefers the track gain", "/m/a.flac", tagsWith(-3, -7), 1, 0, -3},
        {"measured before the album gain", "/m/a.flac", tagsWith(std::nullopt, -7), 1, 0, -4},
        {"album gain before the mean", "/m/c.flac", tagsWith(std::nullopt, -7), 1, 0, -7},
        // The mean takes the tag gain where present, else the measured one: (−4 − 2 − 8) / 3.
        {"library mean", "/m/c.flac", tagsWith(std::nullopt, std::nullopt), 1, 0, -14.0f / 3},
        {"not in the library", "/m/zz.flac", tagsWith(std::nullopt, std::nullopt), 1, 1, -14.0f / 3 + 1},
        {"pre-amp added", "/m/a.flac", tagsWith(-3, std::nullopt), 1, -2.5f, -5.5f},
        {"clamped above", "/m/a.flac", tagsWith(4, std::nullopt), 1, 6, 6},
        {"clamped below", "/m/a.flac", tagsWith(-40, std::nullopt), 1, -6, -30},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(gainForTrack(c.path, c.tags, &library, {c.mode, c.preamp}), c.want, 1e-5) << c.what;
}

// With no gain anywhere, the base is −6 dB plus the pre-amp. An empty library gives −6 + 2 = −4,
// an ungained one in album mode gives −6 − 1 = −7, and no library gives −6.
TEST(TrackGain, WithoutAnyGainInTheLibraryMinusSixPlusThePreamp) {
    const TrackList empty;
    const TrackList ungained = {libraryTrack("/m/a.flac", std::nullopt, std::nullopt)};
    EXPECT_FLOAT_EQ(gainForTrack("/m/a.flac", {}, &empty, {1, 2.0f}), -4.0f);
    EXPECT_FLOAT_EQ(gainForTrack("/m/a.flac", {}, &ungained, {2, -1.0f}), -7.0f);
    EXPECT_FLOAT_EQ(gainForTrack("/m/a.flac", {}, nullptr, {1, 0.0f}), -6.0f);
}

}  // namespace
