// Tag writes that fail or die half-way never lose the music: a read-only file system, a full disk
// in the middle of the copy, and a writer killed at any moment of a 30-MB rewrite leave the
// original whole (or the finished new file) and no temporary file behind. The faults are made for
// real in forked children: a read-only bind mount in a private mount namespace (root ignores
// permission bits), RLIMIT_FSIZE with SIGXFSZ ignored, and SIGKILL.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include "TempDir.h"
#include "library/TagEdit.h"
#include "library/TagWrite.h"
#include "library/Tags.h"
#include "media/MediaTools.h"

namespace {

constexpr int kSkip = 77;

std::string audioOf(const std::string& bytes) {
    TagStructure s;
    const bool ok = measureTagStructure(
        [&](uint64_t offset, uint64_t count) { return offset < bytes.size() ? bytes.substr(offset, count) : ""; },
        bytes.size(), s);
    return ok ? bytes.substr(size_t(s.headLength), size_t(s.audioLength())) : "unmeasurable";
}

std::string bigCover() {
    std::string image("\xFF\xD8\xFF\xE0", 4);
    image.resize(200 * 1024, 'x');
    return image;
}

TrackTags titled(const std::string& title) {
    TrackTags t;
    t.title = title;
    return t;
}

// Runs `body` in a child process; its result text goes to `resultFile`. Returns the exit status.
template <class Body>
int inChild(const fs::path& resultFile, Body&& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::string result;
        const int code = body(result);
        std::ofstream(resultFile) << result;
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TagWriteFaults : public ::testing::Test {
protected:
    void SetUp() override {
        music_ = dir_.path() / "music";
        fs::create_directories(music_);
        media::makeSignal(dir_.path() / "sig.wav", {2.0, 44100, 2, 16});
        media::mustRun({"lame", "--quiet", "-b", "128", "--tt", "Alt", (dir_.path() / "sig.wav").string(),
                        (music_ / "a.mp3").string()});
        media::mustRun({"flac", "-s", "-f", "-T", "TITLE=Alt", (dir_.path() / "sig.wav").string(), "-o",
                        (music_ / "a.flac").string()});
    }
    bool noTemporaryFiles() const {
        for (const auto& e : fs::directory_iterator(music_))
            if (e.path().string().ends_with(".pulsoria-tmp")) return false;
        return true;
    }
    TempDir dir_;
    fs::path music_;
};

TEST_F(TagWriteFaults, ReadOnlyFileSystemLeavesTheFileWhole) {
    const std::string mp3 = media::readFile(music_ / "a.mp3"), flac = media::readFile(music_ / "a.flac");
    const fs::path results = dir_.path() / "results.txt";
    const int code = inChild(results, [&](std::string& result) {
        if (::unshare(CLONE_NEWNS) != 0) return kSkip;
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(music_.c_str(), music_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, music_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return kSkip;
        const fs::path backups = dir_.path() / "backups";
        result = writeTags(music_ / "a.mp3", titled("Neu"), kTagTitle, {}, backups) + "\n" +
                 writeTags(music_ / "a.flac", {}, 0, {CoverChange::Action::Replace, bigCover()}, backups) + "\n";
        return 0;
    });
    if (code == kSkip) GTEST_SKIP() << "no private mount namespace here";
    ASSERT_EQ(code, 0);
    EXPECT_EQ(media::readFile(results), std::string(kCannotWriteText) + "\n" + kCannotWriteText + "\n");
    EXPECT_EQ(media::readFile(music_ / "a.mp3"), mp3);
    EXPECT_EQ(media::readFile(music_ / "a.flac"), flac);
    EXPECT_TRUE(noTemporaryFiles());
}

TEST_F(TagWriteFaults, FullDiskMidCopyLeavesTheFileWhole) {
    for (const char* name : {"a.mp3", "a.flac"}) {
        SCOPED_TRACE(name);
        const fs::path file = music_ / name;
        const std::string before = media::readFile(file);
        const fs::path results = dir_.path() / "results.txt";
        const int code = inChild(results, [&](std::string& result) {
            std::signal(SIGXFSZ, SIG_IGN);
            // Room for the backup (the head), not for the whole new file.
            const rlimit limit{rlim_t(before.size() / 2), rlim_t(before.size() / 2)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            result = writeTags(file, titled("Neu"), kTagTitle, {CoverChange::Action::Replace, bigCover()},
                               dir_.path() / "backups");
            return 0;
        });
        ASSERT_EQ(code, 0);
        EXPECT_EQ(media::readFile(results), kWriteFailedText);
        EXPECT_EQ(media::readFile(file), before);
        EXPECT_TRUE(noTemporaryFiles());
    }
}

TEST_F(TagWriteFaults, KilledRewriteLeavesOldOrNewTagsAndTheSameAudio) {
    // About 30 MB of FLAC: white noise barely compresses.
    const fs::path wav = dir_.path() / "noise.wav", original = dir_.path() / "big.flac";
    media::mustRun(
        {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav.string(), "synth", "180", "whitenoise", "vol", "0.8"});
    media::mustRun({"flac", "-s", "-0", "-T", "TITLE=Alt", wav.string(), "-o", original.string()});
    fs::remove(wav);
    const std::string before = media::readFile(original);
    ASSERT_GT(before.size(), 25u << 20);
    const std::string audio = audioOf(before);
    const fs::path file = music_ / "big.flac";
    int sawOld = 0, sawNew = 0;
    for (const int delayMs : {0, 1, 3, 10, 30, 60, 100, 200, 400}) {
        SCOPED_TRACE(delayMs);
        fs::copy_file(original, file, fs::copy_options::overwrite_existing);
        const pid_t pid = ::fork();
        if (pid == 0) {
            writeTags(file, titled("Neu"), kTagTitle, {CoverChange::Action::Replace, bigCover()},
                      dir_.path() / "backups");
            ::_exit(0);
        }
        ::usleep(useconds_t(delayMs * 1000));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const std::string now = media::readFile(file);
        EXPECT_EQ(audioOf(now), audio);
        const std::string title = readTags(file).title;
        EXPECT_TRUE(title == "Alt" || title == "Neu") << title;
        (title == "Alt" ? sawOld : sawNew)++;
    }
    std::string out;
    EXPECT_EQ(media::run({"flac", "-s", "-t", file.string()}, &out), 0) << out;
    EXPECT_GT(sawOld, 0) << "some kill came before the rename";
    // A temporary file left by a killed writer is replaced by the next write.
    EXPECT_EQ(writeTags(file, titled("Danach"), kTagTitle, {CoverChange::Action::Replace, bigCover() + "y"},
                        dir_.path() / "backups"),
              "");
    EXPECT_EQ(readTags(file).title, "Danach");
    EXPECT_EQ(audioOf(media::readFile(file)), audio);
    EXPECT_TRUE(noTemporaryFiles());
}

}  // namespace
