// Saving a captured radio song: the station's MP3 bytes behind an ID3v2 tag that mutagen reads
// with its four frames and ffprobe decodes, the file-name rules, numbered names that never
// overwrite, the messages, and failures that leave no file behind.
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "platform/Utf8.h"
#include "player/RadioSongFile.h"

namespace {

// Each test gets a fresh work_ folder, but all tests share one capture built once for the suite.
// Both suite-wide objects live on the heap so SetUpTestSuite and TearDownTestSuite fix their
// lifetime.
class RadioSongFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        media::makeSignal(dir_->path() / "sig.wav", {6.0, 44100, 2, 16});
        // "-t" leaves out the Info frame, as in the other player tests. At 128 kbit/s the 6-s
        // signal is about 96000 bytes, so the slice from byte 1000 always gets its full 80000
        // bytes and starts inside a frame.
        media::mustRun({"lame", "--quiet", "-t", "-b", "128", (dir_->path() / "sig.wav").string(),
                        (dir_->path() / "song.mp3").string()});
        // Cut at byte positions, as a capture is.
        mp3_ = new std::string(media::readFile(dir_->path() / "song.mp3").substr(1000, 80000));
    }
    static void TearDownTestSuite() {
        delete dir_;
        delete mp3_;
    }
    // The defaults (start known, not running) give the plain "Gespeichert: <name>" message. The
    // other flag pairs add the suffixes checked in NamesMessagesAndNumbers.
    RadioCapture capture(const std::string& title, bool startKnown = true, bool running = false) const {
        return {*mp3_, title, startKnown, running};
    }
    // The folder is never created here. saveRadioCapture must create it, and
    // NothingToSaveWritesNothing checks that it stays absent when nothing is saved.
    fs::path folder() const { return work_.path() / "Mitschnitte"; }

    static TempDir* dir_;
    static std::string* mp3_;
    TempDir work_;
};
TempDir* RadioSongFile::dir_ = nullptr;
std::string* RadioSongFile::mp3_ = nullptr;

// Only the tail must equal the capture; whatever comes before it is the tag. The title splits at "
// - " into TPE1 and TIT2. The colon survives in the tag but becomes "_" in the file name.
TEST_F(RadioSongFile, WritesTheStationsBytesBehindATagWithFourFrames) {
    const RadioSaveResult r = saveRadioCapture(capture("Künstlerin - Lied: Teil 1"), "Sender", "Jazz", folder());
    ASSERT_TRUE(r.saved) << r.message;
    EXPECT_EQ(r.path, folder() / "Künstlerin - Lied_ Teil 1.mp3");
    EXPECT_EQ(r.message, "Gespeichert: Künstlerin - Lied_ Teil 1");
    const std::string bytes = media::readFile(r.path);
    EXPECT_EQ(bytes.substr(bytes.size() - mp3_->size()), *mp3_) << "no re-encoding";
    std::string frames;
    ASSERT_EQ(media::run({"/usr/bin/python3", "-c",
                          "import sys, mutagen.id3\n"
                          "t = mutagen.id3.ID3(sys.argv[1])\n"
                          "print(sorted(f'{k}={t[k]}' for k in t.keys()))",
                          r.path.string()},
                         &frames),
              0)
        << frames;
    EXPECT_EQ(frames, "['TALB=Sender', 'TCON=Jazz', 'TIT2=Lied: Teil 1', 'TPE1=Künstlerin']\n");
    std::string probe;
    ASSERT_EQ(
        media::run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", r.path.string()},
                   &probe),
        0);
    EXPECT_EQ(probe, "mp3\n");
}

// The cases run in order in one folder, so the repeated title gets "(2)". A title of only dots and
// spaces falls back to "Radio". In the last case the seven characters after "D" are ">", quote,
// "|", "?", "*", 0x01 and ".". The first six become "_" and the trailing dot is dropped.
TEST_F(RadioSongFile, NamesMessagesAndNumbers) {
    struct Case {
        std::string title;
        bool startKnown, running;
        std::string file, message;
    } cases[] = {
        {"Nur ein Titel", true, false, "Nur ein Titel.mp3", "Gespeichert: Nur ein Titel"},
        {"Nur ein Titel", true, false, "Nur ein Titel (2).mp3", "Gespeichert: Nur ein Titel (2)"},
        {"..  .", true, true, "Radio.mp3", "Gespeichert: Radio (bis jetzt – der Titel läuft noch)"},
        {"A/B - C<D>\"|?*\x01.", false, true, "A_B - C_D______.mp3",
         "Gespeichert: A_B - C_D______ (Anfang fehlt – lief schon vor dem Einschalten)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const RadioSaveResult r = saveRadioCapture(capture(c.title, c.startKnown, c.running), "", "", folder());
        ASSERT_TRUE(r.saved);
        EXPECT_EQ(r.path, folder() / c.file);
        EXPECT_EQ(r.message, c.message);
    }
    // A 4-KB title: the name is cut to 200 bytes on a character boundary.
    std::string longTitle;
    // "ö" is two bytes in UTF-8, so the title is 4 + 4000 bytes. A cut inside a character would
    // fail isValidUtf8.
    for (int i = 0; i < 2000; ++i) longTitle += "ö";
    const RadioSaveResult r = saveRadioCapture(capture("x - " + longTitle), "", "", folder());
    ASSERT_TRUE(r.saved);
    const std::string stem = r.path.stem().string();
    EXPECT_LE(stem.size(), 200u);
    EXPECT_GE(stem.size(), 199u);
    EXPECT_TRUE(isValidUtf8(stem));
}

TEST_F(RadioSongFile, NothingToSaveWritesNothing) {
    // A 65535-byte capture and a capture with an empty title both count as nothing to save.
    for (const RadioCapture& c :
         {RadioCapture{mp3_->substr(0, 65535), "Titel", true, true}, RadioCapture{*mp3_, "", true, true}}) {
        const RadioSaveResult r = saveRadioCapture(c, "", "", folder());
        EXPECT_FALSE(r.saved);
        EXPECT_EQ(r.message, kNothingToSaveText);
    }
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(RadioSongFile, FailuresLeaveNoFileAndNeverOverwrite) {
    // Every name up to 99 taken.
    fs::create_directories(folder());
    std::ofstream(folder() / "Voll.mp3") << "first";
    // With "Voll.mp3" and "(2)" to "(99)" all taken, no numbered name is left. The save must fail
    // and leave the first file's contents untouched.
    for (int n = 2; n <= 99; ++n) std::ofstream(folder() / ("Voll (" + std::to_string(n) + ").mp3")) << n;
    EXPECT_EQ(saveRadioCapture(capture("Voll"), "", "", folder()).message, kSaveFailedText);
    EXPECT_EQ(media::readFile(folder() / "Voll.mp3"), "first");
    // The folder is a file.
    std::ofstream(work_.path() / "kein-ordner") << "x";
    EXPECT_EQ(saveRadioCapture(capture("Titel"), "", "", work_.path() / "kein-ordner").message, kSaveFailedText);
    // A short write (the file-size limit in a child): the half file goes.
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{20000, 20000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const RadioSaveResult r = saveRadioCapture(capture("Halb"), "", "", folder());
        ::_exit(!r.saved && r.message == kSaveFailedText ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent checks that the partly written file was removed.
    EXPECT_FALSE(fs::exists(folder() / "Halb.mp3"));
}

}  // namespace
