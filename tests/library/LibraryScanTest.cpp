// Library scans over a generated tree of a few thousand tagged MP3 files (copies of one template
// made by lame, each with its own title): links, loops, folders listed twice, warm rescans, plays
// during a scan, unreachable roots and saving.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "TempDir.h"
#include "library/Library.h"
#include "library/LibraryTsv.h"
#include "media/MediaTools.h"

namespace {

// Widens each ASCII character to the character followed by a zero byte. That is the little-endian
// UTF-16 form the constructor searches the template for.
std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

bool isMp3(const fs::path& p) {
    return p.extension() == ".mp3";
}

// One tagged MP3 made by lame, copied with the number patched into its title and artist frames.
class TreeMaker {
public:
    explicit TreeMaker(const fs::path& work) {
        fs::path wav = work / "template.wav", mp3 = work / "template.mp3";
        media::mustRun(
            {"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav.string(), "synth", "0.1", "sine", "440"});
        media::mustRun({"lame", "--quiet", "-b", "32", "--id3v2-only", "--tt", "Title 000000", "--ta", "Artist 000000",
                        "--tl", "Album", wav.string(), mp3.string()});
        bytes_ = media::readFile(mp3);
        titleAt_ = bytes_.find(utf16("Title 000000"));
        artistAt_ = bytes_.find(utf16("Artist 000000"));
        // Without both offsets, make would patch bytes at meaningless positions, so the
        // constructor throws instead.
        if (titleAt_ == std::string::npos || artistAt_ == std::string::npos)
            throw std::runtime_error("no tag in template");
    }
    void make(const fs::path& file, int number) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06d", number);
        std::string copy = bytes_;
        // Digit k replaces character 6 + k of "Title 000000" and character 7 + k of "Artist
        // 000000", at two bytes per character, so number 1267 gives "Title 001267". The copy keeps
        // the template's length, so the tag sizes stay valid.
        for (int k = 0; k < 6; ++k) {  // lame writes the frames as UTF-16
            copy[titleAt_ + size_t(6 + k) * 2] = digits[k];
            copy[artistAt_ + size_t(7 + k) * 2] = digits[k];
        }
        std::ofstream(file, std::ios::binary) << copy;
    }

private:
    std::string bytes_;
    size_t titleAt_ = 0, artistAt_ = 0;
};

struct ScanFixture : ::testing::Test {
    TempDir dir;
    fs::path root = dir.path() / "music";
    fs::path data = dir.path() / "data";
    // Counts tag reads; the tests compare it before and after a rescan to tell which files were
    // opened.
    std::atomic<int> tagReads{0};
    int files = 0;

    // Only ".mp3" names pass the filter, so cover.jpg is never read, and every read goes through
    // the counter before the real readTags.
    LibraryOptions options() {
        return LibraryOptions{isMp3,
                              [this](const fs::path& p) {
                                  ++tagReads;
                                  return readTags(p);
                              },
                              {}};
    }

    // 10 × 10 folders of 30 files, plus links and oddities.
    void makeTree() {
        // Builds 3000 tracks numbered 0 to 2999 in folder order. It then adds one more track in a
        // folder with no permissions, which does not advance the file count.
        TreeMaker maker(dir.path());
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b) {
                fs::path folder = root / ("d" + std::to_string(a)) / ("s" + std::to_string(b));
                fs::create_directories(folder);
                for (int c = 0; c < 30; ++c) maker.make(folder / ("t" + std::to_string(c) + ".mp3"), files++);
            }
        std::ofstream(root / "d0" / "cover.jpg") << "not music";
        // None of these links may add duplicate tracks or keep the scan from ending. The loop and
        // the alias lead into folders already reached, while the self link and the dangling link
        // lead nowhere.
        fs::create_directory_symlink(root, root / "d0" / "loop");          // a loop back to the root
        fs::create_directory_symlink(root / "d5", root / "d1" / "alias");  // the same folder twice
        fs::create_symlink(root / "d2" / "self", root / "d2" / "self");    // a link to itself
        fs::create_symlink(root / "missing.mp3", root / "d3" / "dangling.mp3");
        fs::create_directory(root / "locked");
        maker.make(root / "locked" / "hidden.mp3", 999999);
        fs::permissions(root / "locked", fs::perms::none);
    }
    // Files the scan can see: the locked folder is readable only to a privileged user.
    size_t expectedCount() const { return size_t(files) + (::geteuid() == 0 ? 1 : 0); }
};

TEST_F(ScanFixture, TreeIsIndexedOnceWarmRescanOpensNothingAndTheIndexRoundTrips) {
    makeTree();
    Library library(data, options());
    library.addFolder(root);
    library.addFolder(root);         // the same folder again: no effect
    // d3 is listed again inside root, so the folder list holds two entries, yet the set of
    // distinct paths below shows its files appear only once.
    library.addFolder(root / "d3");  // a folder inside a listed one
    library.waitForScan();
    EXPECT_EQ(library.folders().size(), 2u);

    TrackSnapshot tracks = library.snapshot();
    ASSERT_EQ(tracks->size(), expectedCount());
    std::set<std::string> paths;
    for (const LibraryTrack& t : *tracks) paths.insert(t.path.native());
    // Equal sizes mean no path occurs twice, even though d5 is also reachable through d1/alias.
    EXPECT_EQ(paths.size(), tracks->size());
    EXPECT_TRUE(std::is_sorted(tracks->begin(), tracks->end(), trackPathLess));
    const LibraryTrack* t = findTrack(*tracks, root / "d4" / "s2" / "t7.mp3");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->title, "Title 001267");  // (4 × 10 + 2) × 30 + 7
    EXPECT_EQ(t->artist, "Artist 001267");
    EXPECT_EQ(t->album, "Album");
    EXPECT_GT(t->duration, 0.05);
    EXPECT_GT(t->added, 1.7e9);
    EXPECT_GT(library.scannedCount(), 0);

    const int readsAfterFirstScan = tagReads.load();
    // The first scan opens each visible file exactly once: 3000 times, or 3001 when run as root.
    EXPECT_EQ(readsAfterFirstScan, int(expectedCount()));
    const uint64_t version = library.version();
    library.rescan();
    library.waitForScan();
    // Unchanged files are recognised without opening them, yet the version still rises after the
    // rescan.
    EXPECT_EQ(tagReads.load(), readsAfterFirstScan);  // nothing opened
    EXPECT_GT(library.version(), version);
    EXPECT_EQ(library.snapshot()->size(), expectedCount());

    // A changed file is read again without being told.
    TreeMaker(dir.path()).make(root / "d4" / "s2" / "t7.mp3", 424242);
    // The rewritten copy has the same byte count as the old one, so its modification time is moved
    // 5 s ahead to make it plainly differ from the recorded one.
    fs::last_write_time(root / "d4" / "s2" / "t7.mp3", fs::file_time_type::clock::now() + std::chrono::seconds(5));
    library.rescan();
    library.waitForScan();
    EXPECT_EQ(tagReads.load(), readsAfterFirstScan + 1);
    EXPECT_EQ(findTrack(*library.snapshot(), root / "d4" / "s2" / "t7.mp3")->title, "Title 424242");

    // An empty text means the save worked. A second Library over the same data folder must then
    // rebuild the same folder list and an identical formatted index.
    EXPECT_EQ(library.save(), "");
    EXPECT_FALSE(library.dirty());
    Library reloaded(data, options());
    EXPECT_EQ(reloaded.folders(), library.folders());
    EXPECT_EQ(formatLibrary(reloaded.folders(), *reloaded.snapshot()),
              formatLibrary(library.folders(), *library.snapshot()));
    // Gives the locked folder its rights back so the temporary tree can be removed afterwards;
    // without them an ordinary user cannot list its contents.
    fs::permissions(root / "locked", fs::perms::owner_all);
}

TEST_F(ScanFixture, APlayDuringAScanSurvivesTheMerge) {
    fs::create_directories(root);
    TreeMaker maker(dir.path());
    for (int i = 0; i < 50; ++i) maker.make(root / ("t" + std::to_string(i) + ".mp3"), i);

    std::mutex mutex;
    std::condition_variable released;
    bool hold = false, holding = false;
    LibraryOptions opts = options();
    // The tag reader becomes a gate. While hold is set, each read records that it is held, wakes
    // the test and waits until hold is cleared. With hold false it passes straight through, so the
    // first scan is never held.
    opts.readTags = [&](const fs::path& p) {
        std::unique_lock lock(mutex);
        holding = hold;
        released.notify_all();
        released.wait(lock, [&] { return !hold; });
        return readTags(p);
    };
    Library library(data, opts);
    library.addFolder(root);
    library.waitForScan();
    // t1 is played once before the rescan, so its count is 1 when the rescan starts.
    library.markPlayed(root / "t1.mp3");

    // The rescan re-reads every file (older modification times) and is held on its first read.
    for (int i = 0; i < 50; ++i)
        fs::last_write_time(root / ("t" + std::to_string(i) + ".mp3"),
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
    {
        std::lock_guard lock(mutex);
        hold = true;
    }
    library.rescan();
    {
        std::unique_lock lock(mutex);
        // Returns only when the rescan is parked inside a tag read, so the plays below surely
        // happen while a scan runs and before its results are merged.
        released.wait(lock, [&] { return holding; });
    }
    EXPECT_TRUE(library.scanning());
    library.markPlayed(root / "t1.mp3");
    library.markPlayed(root / "t2.mp3");
    {
        std::lock_guard lock(mutex);
        hold = false;
    }
    released.notify_all();
    library.waitForScan();
    library.waitForSaves();
    EXPECT_FALSE(library.scanning());
    TrackSnapshot tracks = library.snapshot();
    // The rescan began before the two plays. t1 reaching 2 (one play before, one during) and t2
    // reaching 1 show that the merge keeps plays made while it ran; t3, never played, stays at 0.
    EXPECT_EQ(findTrack(*tracks, root / "t1.mp3")->playCount, 2);
    EXPECT_EQ(findTrack(*tracks, root / "t2.mp3")->playCount, 1);
    EXPECT_GT(findTrack(*tracks, root / "t2.mp3")->lastPlayed, 1.7e9);
    EXPECT_EQ(findTrack(*tracks, root / "t3.mp3")->playCount, 0);
}

TEST_F(ScanFixture, AnUnreachableRootKeepsItsRecordsAndRemovedFilesGo) {
    fs::create_directories(root / "sub");
    fs::path other = dir.path() / "other";
    fs::create_directories(other);
    TreeMaker maker(dir.path());
    maker.make(root / "sub" / "a.mp3", 1);
    maker.make(root / "b.mp3", 2);
    maker.make(other / "c.mp3", 3);
    Library library(data, options());
    library.addFolder(root);
    library.waitForScan();
    library.addFolder(other);
    library.waitForScan();
    ASSERT_EQ(library.snapshot()->size(), 3u);

    // The renamed root can no longer be reached, so its two records must stay. The other folder is
    // still reachable and has lost c.mp3, so that record must go.
    fs::rename(root, dir.path() / "unmounted");  // the disk went away
    fs::remove(other / "c.mp3");
    library.rescan();
    library.waitForScan();
    TrackSnapshot tracks = library.snapshot();
    ASSERT_EQ(tracks->size(), 2u);
    EXPECT_NE(findTrack(*tracks, root / "sub" / "a.mp3"), nullptr);
    EXPECT_NE(findTrack(*tracks, root / "b.mp3"), nullptr);
}

TEST_F(ScanFixture, PeriodicRuleAndAFailedSaveThatStaysDirty) {
    fs::create_directories(root);
    TreeMaker(dir.path()).make(root / "a.mp3", 1);
    std::ofstream(dir.path() / "blocker") << "a file where the data folder should be";
    // The data path lies under a plain file, so no folder can be created there and every save
    // fails.
    Library library(dir.path() / "blocker" / "data", options());
    library.addFolder(root);
    library.waitForScan();
    // The save returns an error text and leaves the library dirty rather than treating the index
    // as stored.
    EXPECT_NE(library.save(), "");
    EXPECT_TRUE(library.dirty());  // tried again at the next save point

    const int reads = tagReads.load();
    auto start = std::chrono::steady_clock::now();
    library.update(start);  // a scan ran just now (addFolder): nothing due
    library.waitForScan();
    TreeMaker(dir.path()).make(root / "new.mp3", 2);
    // new.mp3 appears after start, but no rescan runs at 599 s, so it stays unread.
    library.update(start + std::chrono::seconds(599));
    library.waitForScan();
    EXPECT_EQ(tagReads.load(), reads);
    library.update(start + std::chrono::seconds(601));
    library.waitForScan();
    // By 601 s a rescan has run and opened only the new file; a.mp3 is not read again. This places
    // the interval between 599 and 601 s after the time given to the first update.
    EXPECT_EQ(tagReads.load(), reads + 1);
    EXPECT_EQ(library.snapshot()->size(), 2u);
}

}  // namespace
