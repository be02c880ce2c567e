// writeTags and restoreTags on files made and tagged by the real tools (lame, eyeD3, id3v2, flac,
// metaflac), read back by our reader, mutagen and metaflac: only the changed fields differ, the
// audio stays byte-identical, in-place writes keep the size, grown heads get 4 KiB of padding,
// and backups restore the old tags exactly.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "library/TagEdit.h"
#include "library/TagWrite.h"
#include "library/Tags.h"
#include "media/MediaTools.h"

namespace {

// Runs tag_oracle.py from the test source folder with the system python3 and returns its whole
// output. A nonzero exit fails the current test through EXPECT but does not abort it, so callers
// still get whatever text was captured, possibly empty.
std::string oracle(const fs::path& file) {
    std::string out;
    const std::string script = std::string(PULSORIA_TEST_SOURCE_DIR) + "/tag_oracle.py";
    EXPECT_EQ(media::run({"/usr/bin/python3", script, file.string()}, &out), 0) << out;
    return out;
}

// Splits the oracle's listing at newlines into a set. Empty lines are dropped, and a last line
// without a trailing newline is still kept. Being a set, repeated lines collapse and order is
// lost, so two listings compare by content only: "A\n\nB" gives {"A", "B"}.
std::set<std::string> oracleLines(const fs::path& file) {
    std::set<std::string> lines;
    std::string text = oracle(file);
    size_t start = 0;
    // `end` is assigned in the condition on each pass, and `start` then moves one past the newline
    // just found.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start) lines.insert(text.substr(start, end - start));
    if (start < text.size()) lines.insert(text.substr(start));
    return lines;
}

// Lines in `a` missing from `b`.
std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    // Walks `a` once and keeps each line that `b` lacks; the result is sorted, as any std::set is.
    std::set<std::string> out;
    for (const std::string& line : a)
        if (!b.count(line)) out.insert(line);
    return out;
}

// Feeds the bytes to measureTagStructure through a reader that returns an empty string past the
// end, while substr clamps a count that runs over. If measuring fails, the test fails but the
// default TagStructure is still returned.
TagStructure measure(const std::string& bytes) {
    TagStructure s;
    EXPECT_TRUE(measureTagStructure(
        [&](uint64_t offset, uint64_t count) { return offset < bytes.size() ? bytes.substr(offset, count) : ""; },
        bytes.size(), s));
    return s;
}

// The audio is the slice that starts at headLength and is audioLength() bytes long. Comparing
// these slices before and after a write shows the audio bytes were not touched.
std::string audioOf(const std::string& bytes) {
    const TagStructure s = measure(bytes);
    return bytes.substr(size_t(s.headLength), size_t(s.audioLength()));
}

// The ffmpeg md5 muxer hashes the decoded first-input audio streams, and -vn keeps an attached
// cover picture out of it. This compares what plays, not the file bytes, against the untouched
// source file.
std::string decodedMd5(const fs::path& file) {
    std::string out;
    EXPECT_EQ(media::run({"ffmpeg", "-v", "quiet", "-i", file.string(), "-vn", "-map", "0:a", "-f", "md5", "-"}, &out),
              0);
    return out;
}

// Bytes that start like a JPEG, of a given size (the writer never decodes a cover).
std::string fakeJpeg(size_t size, uint32_t seed = 1) {
    // After the four leading bytes comes a linear congruential sequence, with state wrapping at
    // 2^32 in uint32_t and the top byte of each state appended. Different seeds give different
    // bytes at equal sizes. A size below 4 still yields the 4-byte prefix.
    std::string image("\xFF\xD8\xFF\xE0", 4);
    while (image.size() < size) {
        seed = seed * 1664525u + 1013904223u;
        image.push_back(char(seed >> 24));
    }
    return image;
}

// Counts the entries in the folder. A missing folder sets `ec` before the first step and gives 0,
// so this works before any backup folder has been created.
size_t fileCount(const fs::path& folder) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
}

// Source files are built once per suite in the shared dir_. Each test works on copies in its own
// work_ folder, so writes never reach the sources, which stay the reference for source() and
// decodedMd5.
class TagWrite : public ::testing::Test {
protected:
    // Every external tool runs through mustRun, so a missing tool fails the suite setup rather
    // than the individual checks.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const fs::path d = dir_->path();
        media::makeSignal(d / "sig.wav", {3.0, 44100, 2, 16});
        media::makePicture(d / "pic.jpg", "red");
        std::ofstream(d / "lyrics.txt") << "some words";
        const std::string s = (d / "sig.wav").string();
        // Version 2.3 by eyeD3: comment, lyrics, a user text frame, a full date (TYER + TDAT), padding.
        media::mustRun({"lame", "--quiet", "-b", "128", s, (d / "v23.mp3").string()});
        media::mustRun({"eyeD3",
                        "--quiet",
                        "--to-v2.3",
                        "-t",
                        "Alt",
                        "-a",
                        "Künstlerin",
                        "-A",
                        "Platte",
                        "-n",
                        "2",
                        "-N",
                        "9",
                        "-G",
                        "Jazz",
                        "--recording-date",
                        "2003-05-12",
                        "--add-comment",
                        "hallo::eng",
                        "--add-lyrics",
                        (d / "lyrics.txt").string() + "::eng",
                        "--user-text-frame",
                        "MOOD:ruhig",
                        (d / "v23.mp3").string()});
        // ID3v1 only, by id3v2.
        media::mustRun({"lame", "--quiet", "-b", "128", s, (d / "v1.mp3").string()});
        media::mustRun({"id3v2", "-1", "-t", "Eins", "-a", "Alter Mann", "-A", "Alben", "-y", "1999", "-T", "4", "-g",
                        "8", (d / "v1.mp3").string()});
        // No tag at all.
        media::mustRun({"lame", "--quiet", "-b", "128", s, (d / "plain.mp3").string()});
        // FLAC: 8 KiB of padding, two artists, a full date, a picture of type 0 (other).
        media::mustRun({"flac",
                        "-s",
                        "-f",
                        "--padding=8192",
                        "-T",
                        "TITLE=Alt",
                        "-T",
                        "ARTIST=Erste",
                        "-T",
                        "ARTIST=Zweite",
                        "-T",
                        "DATE=2003-05-12",
                        "-T",
                        "GENRE=Rock",
                        "-T",
                        "GENRE=Pop",
                        "--picture=0||||" + (d / "pic.jpg").string(),
                        s,
                        "-o",
                        (d / "padded.flac").string()});
    }
    // Frees the shared folder and nulls the pointer, so nothing later in the run points at it.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // A fresh work folder for every test. The backup subfolder is only named here, not created.
    void SetUp() override {
        work_ = std::make_unique<TempDir>();
        backups_ = work_->path() / "tag-backups";
    }
    // copy_file with default options throws if the target exists, so each name can be copied once
    // per work folder.
    fs::path copy(const char* name) {
        const fs::path to = work_->path() / name;
        fs::copy_file(dir_->path() / name, to);
        return to;
    }
    static fs::path source(const char* name) { return dir_->path() / name; }

    static TempDir* dir_;
    std::unique_ptr<TempDir> work_;
    fs::path backups_;
};
// The static member starts null and is set by SetUpTestSuite.
TempDir* TagWrite::dir_ = nullptr;

TrackTags titled(const std::string& title) {
    TrackTags t;
    t.title = title;
    return t;
}

// ---- MP3 ----

TEST_F(TagWrite, Mp3TitleInPlaceChangesOnlyTheTitle) {
    // v23.mp3 carries eyeD3's padding, so a title change is expected to fit inside the existing
    // tag.
    const fs::path file = copy("v23.mp3");
    const std::string before = media::readFile(file);
    const auto oldLines = oracleLines(file);
    // writeTags returns an empty string on success and a message text otherwise, which is why
    // every call is compared with "".
    ASSERT_EQ(writeTags(file, titled("Neuer Titel – ü"), kTagTitle, {}, backups_), "");

    const std::string after = media::readFile(file);
    // An unchanged size shows the tag was rewritten in place within its padding rather than grown.
    EXPECT_EQ(after.size(), before.size()) << "written in place";
    EXPECT_EQ(audioOf(after), audioOf(before));
    EXPECT_EQ(decodedMd5(file), decodedMd5(source("v23.mp3")));
    const auto newLines = oracleLines(file);
    // mutagen reads the version 2.3 date as TDRC 2003-05-12 too: everything but title and version stays.
    EXPECT_EQ(minus(oldLines, newLines), (std::set<std::string>{"TIT2=Alt", "VERSION=2.3"}));
    // The writer leaves the tag at version 2.4 even though only the title was asked for.
    EXPECT_EQ(minus(newLines, oldLines), (std::set<std::string>{"TIT2=Neuer Titel – ü", "VERSION=2.4"}));
    const TrackTags t = readTags(file);
    EXPECT_EQ(t.title, "Neuer Titel – ü");
    EXPECT_EQ(t.artist, "Künstlerin");
    EXPECT_EQ(t.trackNo, 2);
    EXPECT_EQ(t.trackTotal, 9);
    std::string eyed3;
    // eyeD3 must also parse the rewritten tag, which checks the result against a second reader.
    EXPECT_EQ(media::run({"eyeD3", "--no-color", file.string()}, &eyed3), 0);
    EXPECT_NE(eyed3.find("Neuer Titel"), std::string::npos) << eyed3;
}

// All fields plus a 200 KiB cover cannot fit the old padding, so the head is rebuilt.
TEST_F(TagWrite, Mp3EveryFieldAndACoverRewriteWithPadding) {
    const fs::path file = copy("v23.mp3");
    const std::string before = media::readFile(file);
    TrackTags t;
    t.title = "T";
    t.artist = "A1";
    t.album = "Al";
    t.albumArtist = "AA";
    t.year = "2024";
    t.genre = "Ambient";
    t.trackNo = 300;
    t.discNo = 1;
    t.discTotal = 2;
    const std::string cover = fakeJpeg(200 * 1024);
    ASSERT_EQ(writeTags(file, t, kTagAllFields, {CoverChange::Action::Replace, cover}, backups_), "");

    const std::string after = media::readFile(file);
    EXPECT_EQ(audioOf(after), audioOf(before));
    EXPECT_EQ(decodedMd5(file), decodedMd5(source("v23.mp3")));
    // The grown tag ends in exactly 4096 zero bytes after the last frame (the picture).
    const TagStructure s = measure(after);
    const std::string head = after.substr(0, size_t(s.headLength));
    // This counts the bytes after the last copy of the cover inside the head. Example: a head of N
    // bytes whose cover ends at byte N − 4096 gives 4096.
    EXPECT_EQ(head.size() - head.rfind(cover) - cover.size(), 4096u);
    const auto lines = oracleLines(file);
    // APIC:3:204800 is a type-3 picture of 200 × 1024 bytes. COMM and TXXX come from eyeD3 and
    // were not part of the TrackTags, so they show that fields outside the write survive a
    // rebuild.
    for (const char* line : {"TIT2=T", "TPE1=A1", "TALB=Al", "TPE2=AA", "TDRC=2024", "TCON=Ambient", "TRCK=300",
                             "TPOS=1/2", "APIC:3:204800", "COMM::eng=['hallo']", "TXXX:MOOD=ruhig"})
        EXPECT_TRUE(lines.count(line)) << line << "\n" << oracle(file);
    EXPECT_EQ(readCover(file), cover);
    // A track number of 300 must come back whole from the version 2 tag.
    EXPECT_EQ(readTags(file).trackNo, 300);
}

// The title is written after a 600 KiB cover. The listing must still show a 614400-byte picture,
// so a title-only write keeps the picture bytes.
TEST_F(TagWrite, TitleBesideALargePictureReadsBack) {
    const fs::path file = copy("plain.mp3");
    ASSERT_EQ(writeTags(file, {}, 0, {CoverChange::Action::Replace, fakeJpeg(600 * 1024)}, backups_), "");
    ASSERT_EQ(writeTags(file, titled("Nach dem Bild"), kTagTitle, {}, backups_), "");
    EXPECT_EQ(readTags(file).title, "Nach dem Bild");
    EXPECT_TRUE(oracleLines(file).count("APIC:3:614400"));
}

// Remove must leave no picture. For FLAC this includes the type-0 picture that flac embedded, not
// only the one just added.
TEST_F(TagWrite, RemovingTheCoverDropsEveryPicture) {
    const fs::path mp3 = copy("plain.mp3");
    ASSERT_EQ(writeTags(mp3, {}, 0, {CoverChange::Action::Replace, fakeJpeg(5000)}, backups_), "");
    ASSERT_EQ(writeTags(mp3, {}, 0, {CoverChange::Action::Remove, {}}, backups_), "");
    EXPECT_FALSE(readTags(mp3).hasCover);
    const fs::path flac = copy("padded.flac");
    ASSERT_EQ(writeTags(flac, {}, 0, {CoverChange::Action::Replace, fakeJpeg(5000)}, backups_), "");
    ASSERT_EQ(writeTags(flac, {}, 0, {CoverChange::Action::Remove, {}}, backups_), "");
    for (const std::string& line : oracleLines(flac)) EXPECT_EQ(line.find("PICTURE"), std::string::npos) << line;
}

// The ID3v1 tail is 128 bytes at the end of the file. In the ID3v1.1 layout, the title starts at
// offset 3, the artist at 33 and the year at 93; byte 125 is zero, byte 126 is the track and byte
// 127 the genre.
TEST_F(TagWrite, Id3v1TailFollowsTheChangedFields) {
    const fs::path file = copy("v1.mp3");
    const std::string before = media::readFile(file);
    TrackTags t;
    t.title = "Zwölf € Noten";
    t.trackNo = 300;
    t.genre = "rock";
    ASSERT_EQ(writeTags(file, t, kTagTitle | kTagTrack | kTagGenre, {}, backups_), "");
    const std::string after = media::readFile(file);
    EXPECT_EQ(audioOf(after), audioOf(before));
    const std::string tail = after.substr(after.size() - 128);
    ASSERT_EQ(tail.substr(0, 3), "TAG");
    // The title is stored in Latin-1: ö becomes 0xF6, € has no Latin-1 form and becomes '?', and
    // zero bytes pad the rest. That gives 13 characters plus the first pad byte, 14 in all.
    EXPECT_EQ(tail.substr(3, 14), std::string("Zw\xF6lf ? Noten\0", 14));
    EXPECT_EQ(tail.substr(33, 10), "Alter Mann") << "unchanged";
    EXPECT_EQ(tail.substr(93, 4), "1999");
    EXPECT_EQ(tail[125], 0);
    // 300 does not fit the one-byte track, which here holds 255. The lower-case "rock" maps to
    // genre 17.
    EXPECT_EQ(uint8_t(tail[126]), 255);
    EXPECT_EQ(uint8_t(tail[127]), 17);
    EXPECT_EQ(readTags(file).trackNo, 300) << "TRCK holds the full number";
    std::string id3v2;
    EXPECT_EQ(media::run({"id3v2", "-l", file.string()}, &id3v2), 0);
    EXPECT_NE(id3v2.find("Alter Mann"), std::string::npos) << id3v2;
}

// ---- FLAC ----

TEST_F(TagWrite, FlacCommentInPlaceKeepsRepeatedFieldsAndPictures) {
    // The 8 KiB of padding absorbs the new title, so the file size stays the same.
    const fs::path file = copy("padded.flac");
    const std::string before = media::readFile(file);
    const auto oldLines = oracleLines(file);
    ASSERT_EQ(writeTags(file, titled("Neu"), kTagTitle, {}, backups_), "");
    const std::string after = media::readFile(file);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(audioOf(after), audioOf(before));
    const auto newLines = oracleLines(file);
    EXPECT_EQ(minus(oldLines, newLines), (std::set<std::string>{"TITLE=['Alt']"}));
    EXPECT_EQ(minus(newLines, oldLines), (std::set<std::string>{"TITLE=['Neu']"}));
    EXPECT_TRUE(newLines.count("ARTIST=['Erste', 'Zweite']"));
    EXPECT_TRUE(newLines.count("DATE=['2003-05-12']"));
    std::string list;
    EXPECT_EQ(media::run({"metaflac", "--list", "--block-type=VORBIS_COMMENT,PICTURE,PADDING", file.string()}, &list),
              0);
    EXPECT_NE(list.find("type: 0"), std::string::npos) << list;
    std::string md5;
    // flac -t decodes the file and checks it against the MD5 stored in STREAMINFO.
    EXPECT_EQ(media::run({"flac", "-s", "-t", file.string()}, &md5), 0) << md5;
    // The comment block follows STREAMINFO directly.
    EXPECT_EQ(uint8_t(after[4 + 4 + 34]) & 0x7F, 4);
}

// A 200 KiB cover exceeds the 8 KiB of padding, so the file is rebuilt with fresh padding of 4096
// bytes. The original type-0 picture stays beside the new type-3 cover.
TEST_F(TagWrite, FlacLargeCoverRewritesWith4KiBPadding) {
    const fs::path file = copy("padded.flac");
    const std::string before = media::readFile(file);
    const std::string cover = fakeJpeg(200 * 1024);
    ASSERT_EQ(writeTags(file, {}, 0, {CoverChange::Action::Replace, cover}, backups_), "");
    EXPECT_EQ(audioOf(media::readFile(file)), audioOf(before));
    EXPECT_EQ(decodedMd5(file), decodedMd5(source("padded.flac")));
    std::string list;
    EXPECT_EQ(media::run({"metaflac", "--list", "--block-type=PADDING", file.string()}, &list), 0);
    EXPECT_NE(list.find("length: 4096"), std::string::npos) << list;
    const auto lines = oracleLines(file);
    EXPECT_TRUE(lines.count("PICTURE:0:" + std::to_string(fs::file_size(source("pic.jpg")))));
    EXPECT_TRUE(lines.count("PICTURE:3:204800"));
    EXPECT_EQ(readCover(file), cover);
}

// ---- refusals, backups and restores ----

TEST_F(TagWrite, RefusesOtherFormatsWithoutABackup) {
    // An Ogg file made by sox, a text file named .mp3 and a path that does not exist are all
    // refused with kTagFormatText. None of them leaves a backup.
    media::mustRun({"sox", source("sig.wav").string(), (work_->path() / "a.ogg").string()});
    std::ofstream(work_->path() / "fake.mp3") << "this is text, not audio";
    for (const char* name : {"a.ogg", "fake.mp3", "missing.mp3"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(canWriteTags(work_->path() / name));
        EXPECT_EQ(writeTags(work_->path() / name, titled("x"), kTagTitle, {}, backups_), kTagFormatText);
    }
    EXPECT_EQ(fileCount(backups_), 0u);
    const fs::path file = copy("plain.mp3");
    // A cover one byte over kMaxCoverBytes is refused before any backup is written.
    EXPECT_EQ(writeTags(file, {}, 0, {CoverChange::Action::Replace, fakeJpeg(kMaxCoverBytes + 1)}, backups_),
              kCoverTooLargeText);
    EXPECT_EQ(fileCount(backups_), 0u);
}

// Sorting by full path puts a name with "1_" after the shared stamp first, because '1' sorts
// before the letters the file names start with.
std::vector<fs::path> backupsOf(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(TagWrite, TwoWritesInOneSecondRestoreInOrder) {
    for (const char* name : {"v23.mp3", "v1.mp3", "padded.flac"}) {
        SCOPED_TRACE(name);
        fs::path file;
        std::string original, first;
        // Both writes fall into one second almost always; a second boundary between them is retried.
        for (int attempt = 0; attempt < 5; ++attempt) {
            work_ = std::make_unique<TempDir>();
            backups_ = work_->path() / "tag-backups";
            file = copy(name);
            original = media::readFile(file);
            ASSERT_EQ(writeTags(file, titled("Eins"), kTagTitle, {}, backups_), "");
            first = media::readFile(file);
            ASSERT_EQ(
                writeTags(file, titled("Zwei"), kTagTitle, {CoverChange::Action::Replace, fakeJpeg(300000)}, backups_),
                "");
            const auto all = backupsOf(backups_);
            ASSERT_EQ(all.size(), 2u);
            // The attempt is kept when both backup names share their first 15 characters.
            if (all[0].filename().string().substr(0, 15) == all[1].filename().string().substr(0, 15)) break;
        }
        const auto all = backupsOf(backups_);
        const std::string stamp = all[0].filename().string().substr(0, 16);
        // The second backup in the same stamp gets "1_" inserted after the 16-character prefix;
        // the first has no counter.
        EXPECT_EQ(all[0].filename().string(), stamp + "1_" + file.filename().string() + ".pvtags");
        EXPECT_EQ(all[1].filename().string(), stamp + file.filename().string() + ".pvtags");
        const fs::path latest = findLatestBackup(file, backups_);
        EXPECT_EQ(latest, all[0]) << "the counter orders backups of one second";
        // Restoring the newest backup must give the bytes as they were after the first write.
        ASSERT_EQ(restoreTags(file, latest, backups_), "");
        EXPECT_EQ(media::readFile(file), first) << "the newest backup holds the state before the second write";
        ASSERT_EQ(restoreTags(file, all[1], backups_), "");
        EXPECT_EQ(media::readFile(file), original) << "byte for byte";
        // Two writes plus two restores, each of which backs up the tags it replaces, give 4 files.
        EXPECT_EQ(fileCount(backups_), 4u) << "each restore backed up the tags it replaced";
    }
}

// The folder keeps the newest 1000 backups, and within 500 MiB: older ones go on the next write.
TEST_F(TagWrite, BackupFolderKeepsTheNewestThousandWithin500MiB) {
    // The 1001 one-byte backups get mtimes a day old and one second apart, so old-0 is the oldest.
    // The write adds a 1002nd, and keeping the newest 1000 removes exactly old-0 and old-1.
    const fs::path file = copy("v1.mp3");
    fs::create_directories(backups_);
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (int i = 0; i < 1001; ++i) {
        const fs::path old = backups_ / ("old-" + std::to_string(i) + ".pvtags");
        std::ofstream(old) << "x";
        fs::last_write_time(old, dayAgo + std::chrono::seconds(i));
    }
    ASSERT_EQ(writeTags(file, titled("Neu"), kTagTitle, {}, backups_), "");
    EXPECT_EQ(fileCount(backups_), 1000u);
    EXPECT_FALSE(fs::exists(backups_ / "old-0.pvtags"));
    EXPECT_FALSE(fs::exists(backups_ / "old-1.pvtags"));
    EXPECT_TRUE(fs::exists(backups_ / "old-2.pvtags"));
    EXPECT_FALSE(findLatestBackup(file, backups_).empty()) << "the new backup stays";

    // Sizes: two sparse 300-MiB files; with the new backup the older one passes 500 MiB.
    fs::remove_all(backups_);
    fs::create_directories(backups_);
    // resize_file makes two 300 MiB sparse files, with big-0 the older one. Newest first, the new
    // backup plus big-1 stays under 500 MiB, adding big-0 passes it, so only big-0 goes and 2
    // files remain.
    for (int i = 0; i < 2; ++i) {
        const fs::path big = backups_ / ("big-" + std::to_string(i) + ".pvtags");
        std::ofstream(big) << "x";
        fs::resize_file(big, 300ull << 20);
        fs::last_write_time(big, dayAgo + std::chrono::seconds(i));
    }
    ASSERT_EQ(writeTags(file, titled("Wieder"), kTagTitle, {}, backups_), "");
    EXPECT_FALSE(fs::exists(backups_ / "big-0.pvtags"));
    EXPECT_TRUE(fs::exists(backups_ / "big-1.pvtags"));
    EXPECT_EQ(fileCount(backups_), 2u);
}

TEST_F(TagWrite, RestoreRefusesOtherAudioAndMissingBackups) {
    const fs::path file = copy("v23.mp3");
    ASSERT_EQ(writeTags(file, titled("Eins"), kTagTitle, {}, backups_), "");
    const fs::path backup = findLatestBackup(file, backups_);
    ASSERT_FALSE(backup.empty());
    // Re-encoded audio behind the same tags.
    const std::string tagged = media::readFile(file);
    const TagStructure s = measure(tagged);
    media::mustRun({"lame", "--quiet", "-b", "96", source("sig.wav").string(), (work_->path() / "re.mp3").string()});
    {
        // The inner scope closes the stream, so the spliced file is complete before it is read
        // back below.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << tagged.substr(0, size_t(s.headLength)) << media::readFile(work_->path() / "re.mp3");
    }
    const std::string reencoded = media::readFile(file);
    // The head is the same but the audio behind it was encoded at 96 kbit/s. The restore refuses,
    // and the file must be left exactly as it was.
    EXPECT_EQ(restoreTags(file, backup, backups_), kAudioChangedText);
    EXPECT_EQ(media::readFile(file), reencoded);

    EXPECT_EQ(findLatestBackup(work_->path() / "other.mp3", backups_), fs::path());
    EXPECT_EQ(restoreTags(file, {}, backups_), kNoBackupText);
    // A file with the PVTAGS1 first line but a truncated body must be reported as unreadable,
    // again without touching the file.
    std::ofstream(work_->path() / "bad.pvtags") << "PVTAGS1\nshort";
    EXPECT_EQ(restoreTags(file, work_->path() / "bad.pvtags", backups_), kBackupUnreadableText);
    EXPECT_EQ(media::readFile(file), reencoded);
}

// Each thread fills all four fields but writes only the one in its mask. All four values must end
// up in the file, so no write may drop another's field.
TEST_F(TagWrite, ConcurrentWritesToOneFileAllLand) {
    const fs::path file = copy("padded.flac");
    const std::string audio = audioOf(media::readFile(file));
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    const uint32_t fields[] = {kTagTitle, kTagArtist, kTagAlbum, kTagGenre};
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&, i] {
            TrackTags t;
            t.title = "T";
            t.artist = "A";
            t.album = "L";
            t.genre = "G";
            // Every other writer grows the head, so renames and in-place writes interleave.
            const CoverChange cover =
                i % 2 ? CoverChange{CoverChange::Action::Replace, fakeJpeg(20000u + i)} : CoverChange{};
            if (!writeTags(file, t, fields[i], cover, backups_).empty()) ++failures;
        });
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(failures.load(), 0);
    const TrackTags t = readTags(file);
    EXPECT_EQ(t.title, "T");
    EXPECT_EQ(t.artist, "A");
    EXPECT_EQ(t.album, "L");
    EXPECT_EQ(t.genre, "G");
    EXPECT_EQ(audioOf(media::readFile(file)), audio);
}

}  // namespace
