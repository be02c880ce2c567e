// MediaController on the offline output: queue commands end to end, gapless through the queue,
// previous/next rules against the play position, repeat, the queue file, successor preparation.
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "library/Playlists.h"
#include "media/MediaTools.h"
#include "platform/Log.h"
#include "player/MediaController.h"
#include "settings/Settings.h"

namespace {

// The engine rate; makeTone writes at the same 48000 Hz, so file frames and output frames match
// one to one.
constexpr uint32_t kRate = 48000;

void makeTone(const fs::path& wav, double seconds, int hz = 440) {
    media::mustRun({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", wav.string(), "synth", std::to_string(seconds),
                    "sine", std::to_string(hz), "vol", "0.5"});
}

// Each test gets its own temporary directory, and the controller keeps its files, such as
// playlist.m3u8, under data.
struct ControllerFixture : ::testing::Test {
    TempDir dir;
    // Built from dir, which is declared and so constructed first; swapping the two members would
    // use a path not yet made.
    fs::path data = dir.path() / "data";
    Settings settings;
    std::unique_ptr<MediaController> mc;

    void SetUp() override {
        settings.volume = 1.0f;
        settings.normalize = 0;  // the sample comparisons below expect unity gain
        // On the offline output no frame plays until render pulls it, so each test decides exactly
        // how much time passes.
        mc = std::make_unique<MediaController>(data, openOfflineOutput({kRate, 2}));
    }
    fs::path file(const std::string& name) const { return dir.path() / name; }

    // Renders like the output would, with one controller update per 1000 frames.
    std::vector<float> render(double seconds) {
        const uint64_t frames = uint64_t(seconds * kRate);
        std::vector<float> out(frames * 2);
        for (uint64_t done = 0; done < frames;) {
            // 1.3 s is 62400 frames: 62 blocks of 1000 and a last one of 400.
            uint32_t n = uint32_t(std::min<uint64_t>(1000, frames - done));
            mc->player().engine().renderOffline(out.data() + done * 2, n);
            // Between blocks the controller sees the engine's progress and any settings changed
            // since the last render.
            mc->update(settings);
            done += n;
        }
        return out;
    }
};

TEST_F(ControllerFixture, QueuedFilesJoinGaplesslyAndTheQueueEndsStopped) {
    // Odd lengths put the join inside a 1000-frame block, not on its edge.
    const uint64_t lengthA = 30011, lengthB = 20003;
    // Mono, so a[k] is frame k and is compared with the left channel of the stereo output.
    media::mustRun({"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", file("a.wav").string(), "synth",
                    std::to_string(lengthA) + "s", "sine", "300", "vol", "0.5"});
    media::mustRun({"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", file("b.wav").string(), "synth",
                    std::to_string(lengthB) + "s", "sine", "300", "vol", "0.5"});
    mc->addMusicFolder(dir.path());
    mc->library().waitForScan();
    mc->update(settings);
    // notes.txt is never created, so only the two tones count.
    EXPECT_EQ(mc->addPaths({file("a.wav"), file("b.wav"), file("notes.txt")}), 2u);
    EXPECT_TRUE(mc->takePlaybackStarted());
    // 96000 frames; A and B fill 50014 of them, leaving 45986 that must be silent.
    std::vector<float> out = render(2.0);

    std::vector<float> a = media::readSamples(file("a.wav")), b = media::readSamples(file("b.wav"));
    // Exact equality relies on SetUp's unity volume with normalising off.
    for (uint64_t k = 0; k < lengthA; ++k) ASSERT_EQ(out[k * 2], a[k]) << k;
    for (uint64_t k = 0; k < lengthB; ++k) ASSERT_EQ(out[(lengthA + k) * 2], b[k]) << k;
    for (uint64_t k = lengthA + lengthB; k < out.size() / 2; ++k) ASSERT_EQ(out[k * 2], 0.0f) << k;
    EXPECT_FALSE(mc->takeTrackChanged());  // gapless changes raise no visual notice
    EXPECT_EQ(mc->player().state(), PlayerState::Stopped);
    EXPECT_FALSE(mc->queue().current());
    // The play and the hand-over were both counted.
    mc->waitForSaves();
    TrackSnapshot tracks = mc->library().snapshot();
    ASSERT_EQ(tracks->size(), 2u);
    EXPECT_EQ((*tracks)[0].playCount, 1);
    EXPECT_EQ((*tracks)[1].playCount, 1);
}

TEST_F(ControllerFixture, PreviousRestartsAfterThreeSecondsElseGoesBack) {
    makeTone(file("1.wav"), 5);
    makeTone(file("2.wav"), 5);
    makeTone(file("3.wav"), 5);
    mc->addPaths({file("1.wav"), file("2.wav"), file("3.wav")});
    render(2.0);
    mc->previous();  // 2 s into the first: the last one
    EXPECT_EQ(mc->queue().current(), 2u);
    // Previous went to index 2, which now plays from 0 for 3.5 s, past the three-second limit.
    render(3.5);
    mc->previous();  // 3.5 s in: restart
    EXPECT_EQ(mc->queue().current(), 2u);
    EXPECT_DOUBLE_EQ(mc->player().position(), 0.0);
    render(0.1);
    // 0.1 s is 4800 frames; the tolerance covers position moving in 1000-frame blocks of about
    // 0.021 s.
    EXPECT_NEAR(mc->player().position(), 0.1, 0.03);
    mc->next();  // on the last item: the first
    EXPECT_EQ(mc->queue().current(), 0u);
    EXPECT_EQ(mc->player().track().path, file("1.wav"));
}

TEST_F(ControllerFixture, ASeekOrRestartAfterTheSuccessorWasPreparedStillJoinsGaplessly) {
    // Long enough that the successor is prepared and scheduled within the first seconds.
    makeTone(file("a.wav"), 27, 300);
    makeTone(file("b.wav"), 1, 500);
    mc->addPaths({file("a.wav"), file("b.wav")});
    render(4.0);
    // The join is planned by 4 s, so each step below moves the position after that plan exists.
    ASSERT_TRUE(mc->player().transitionScheduled());
    const std::vector<float> a = media::readSamples(file("a.wav")), b = media::readSamples(file("b.wav"));
    // makeTone writes stereo: frames are half the samples, and comparisons read left samples at
    // even offsets.
    const uint64_t framesA = a.size() / 2, framesB = b.size() / 2;

    struct Step {
        const char* what;
        double position;  // where playing continues
    };
    for (const Step step : {Step{"seek into the last 20 s", 20.0}, Step{"previous restarts", 0.0}}) {
        SCOPED_TRACE(step.what);
        // The loop leaves item 0 four seconds in, past the three-second limit, so previous
        // restarts it rather than going back.
        if (step.position > 0)
            mc->seek(step.position);
        else
            mc->previous();
        const uint64_t at = uint64_t(step.position * kRate);
        // The rest of A, all of B and 0.2 s: after the seek to 20 s, at = 960000 and 1296000 −
        // 960000 + 48000 = 384000 frames, 8 s.
        const std::vector<float> out = render(double(framesA - at + framesB) / kRate + 0.2);
        for (uint64_t k = 0; k < framesA - at; ++k) ASSERT_EQ(out[k * 2], a[(at + k) * 2]) << k;
        for (uint64_t k = 0; k < framesB; ++k) ASSERT_EQ(out[(framesA - at + k) * 2], b[k * 2]) << k;
        // Replaying item 0 for 4 s gives the next step the same start, with a join planned.
        mc->playIndex(0);
        render(4.0);
        ASSERT_TRUE(mc->player().transitionScheduled());
    }
}

TEST_F(ControllerFixture, RepeatOneReplaysAndTheEndWithRepeatOffClearsTheCurrentItem) {
    makeTone(file("short.wav"), 0.5);
    makeTone(file("other.wav"), 0.5);
    mc->addPaths({file("short.wav"), file("other.wav")});
    mc->setRepeat(RepeatMode::One);
    // 1.3 s crosses the 0.5 s file's end at 0.5 and 1.0 s, yet index 0 still plays.
    render(1.3);
    EXPECT_EQ(mc->player().state(), PlayerState::Playing);
    EXPECT_EQ(mc->queue().current(), 0u);
    EXPECT_EQ(mc->player().track().path, file("short.wav"));
    mc->setRepeat(RepeatMode::Off);
    // About 0.3 s into the third play, 0.2 s remain, then other.wav's 0.5 s, so the queue ends
    // within these 1.5 s.
    render(1.5);
    EXPECT_EQ(mc->player().state(), PlayerState::Stopped);
    EXPECT_FALSE(mc->queue().current());
}

TEST_F(ControllerFixture, QueueFileFollowsEveryChangeAndIsRestoredAtStart) {
    makeTone(file("one.wav"), 0.2);
    makeTone(file("two.wav"), 0.2);
    makeTone(file("gone.wav"), 0.2);
    mc->appendToQueue({file("one.wav"), file("two.wav"), file("gone.wav")});
    mc->waitForSaves();
    // Extended M3U: each entry's title is the file name without extension and its length is -1.
    std::string text = media::readFile(data / "playlist.m3u8");
    EXPECT_EQ(text, "#EXTM3U\n#EXTINF:-1,one\n" + file("one.wav").string() + "\n#EXTINF:-1,two\n" +
                        file("two.wav").string() + "\n#EXTINF:-1,gone\n" + file("gone.wav").string() + "\n");
    mc->moveItem(1, 0);
    mc->waitForSaves();
    // After moving item 1 to the front, two's path is followed straight by one's entry.
    EXPECT_NE(media::readFile(data / "playlist.m3u8").find("two.wav\n#EXTINF:-1,one"), std::string::npos);
    // The controller goes first, so the queue file still names gone.wav when it is deleted.
    mc.reset();
    fs::remove(file("gone.wav"));

    // No output is needed to read the queue back; the entry for the deleted file is dropped.
    MediaController restored(data, nullptr);
    ASSERT_EQ(restored.queue().size(), 2u);
    EXPECT_EQ(restored.queue().items()[0].path, file("two.wav"));
    EXPECT_EQ(restored.queue().items()[1].path, file("one.wav"));
    EXPECT_EQ(restored.player().state(), PlayerState::Stopped);  // restoring does not play
}

TEST_F(ControllerFixture, ASuccessorThatFailsToOpenIsTriedOnce) {
    makeTone(file("good.wav"), 1.0);
    std::ofstream(file("broken.mp3")) << "no audio here";
    // The log is captured so attempts to prepare the successor can be counted.
    ASSERT_TRUE(openLogFile(dir.path() / "test.log"));
    mc->addPaths({file("good.wav"), file("broken.mp3")});
    render(0.8);
    closeLogFile();
    std::string log = media::readFile(dir.path() / "test.log");
    size_t count = 0;
    // Each search resumes one character past the last hit; 0.8 s brings 39 updates, yet exactly
    // one attempt must be logged.
    for (size_t at = log.find("vorbereitet"); at != std::string::npos; at = log.find("vorbereitet", at + 1)) ++count;
    EXPECT_EQ(count, 1u) << log;
    render(0.4);  // the end-of-track rule then tries it as a play of its own
    EXPECT_EQ(mc->player().state(), PlayerState::Failed);
    EXPECT_EQ(mc->queue().current(), 1u);
}

TEST_F(ControllerFixture, ChangingTheCrossfadeLengthReplansThePreparedSuccessor) {
    makeTone(file("a.wav"), 10);
    makeTone(file("b.wav"), 10, 880);
    settings.transition = 1;
    settings.crossfade_seconds = 2;
    mc->addPaths({file("a.wav"), file("b.wav")});
    render(5.5);
    ASSERT_TRUE(mc->player().transitionScheduled());
    // A lasts 10 s and the crossfade 2 s, so the join is at 8 s, frame 384000.
    EXPECT_EQ(mc->player().transitionAt(), 8u * kRate);
    settings.crossfade_seconds = 3;
    // One 480-frame block and its update suffice to replan: 10 − 3 = 7 s, frame 336000.
    render(0.01);
    EXPECT_EQ(mc->player().transitionAt(), 7u * kRate);
    render(2.0);
    EXPECT_TRUE(mc->takeTrackChanged());  // crossfades raise the visual notice
    EXPECT_EQ(mc->queue().current(), 1u);
}

TEST_F(ControllerFixture, RemovingTheCurrentItemStopsAndClearStopsToo) {
    makeTone(file("a.wav"), 2);
    makeTone(file("b.wav"), 2);
    mc->addPaths({file("a.wav"), file("b.wav")});
    mc->removeItems({1});
    EXPECT_EQ(mc->player().state(), PlayerState::Playing);
    mc->removeItems({0});
    EXPECT_EQ(mc->player().state(), PlayerState::Stopped);
    // Adding to the stopped, empty queue starts playback at once.
    mc->addPaths({file("b.wav")});
    EXPECT_EQ(mc->player().state(), PlayerState::Playing);
    mc->clearQueue();
    EXPECT_EQ(mc->player().state(), PlayerState::Stopped);
    mc->waitForSaves();
    EXPECT_EQ(media::readFile(data / "playlist.m3u8"), "#EXTM3U\n");
}

TEST_F(ControllerFixture, TheKaraokeCheckRunsForKaraokeModeOrForKaraokeOnlyPartyWishes) {
    makeTone(file("song.wav"), 0.2);
    std::ofstream(file("song.lrc")) << "[00:00.10]la la\n";
    struct Case {
        bool karaoke, remote, party, karaokeOnly, checks;
    };
    // Fields: karaoke mode, remote enabled, party, karaoke-only, result expected; only karaoke
    // mode alone or all three remote flags together expect one.
    const Case cases[] = {
        {false, false, false, false, false}, {true, false, false, false, true}, {false, true, true, true, true},
        {false, true, true, false, false},   {false, false, true, true, false}, {false, true, false, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh data directory per case keeps files saved by one case from reaching the next.
        MediaController controller(dir.path() / ("data" + std::to_string(n++)), nullptr);
        controller.addMusicFolder(dir.path());
        controller.library().waitForScan();
        Settings s;
        s.lyrics_online = false;  // no test reaches the internet
        s.karaoke = c.karaoke;
        s.remote_enabled = c.remote;
        s.remote_party = c.party;
        s.remote_karaoke_only = c.karaokeOnly;
        bool karaoke = false;
        for (int frame = 0; frame < 100 && !karaoke; ++frame) {
            controller.update(s);
            karaoke = controller.karaoke().isKaraoke(file("song.wav"));
            // Up to 2 s of polling where a result is expected, only 0.3 s where none should
            // appear.
            std::this_thread::sleep_for(std::chrono::milliseconds(c.checks ? 20 : 3));
        }
        EXPECT_EQ(karaoke, c.checks) << n;
        // The library holds the song in every case, so no missing result comes from an empty
        // library.
        EXPECT_EQ(controller.karaoke().stats().libraryTracks, 1) << n;
    }
}

}  // namespace
