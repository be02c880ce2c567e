// readTags and readCover against files tagged by the real tools (lame, id3v2, eyeD3, flac,
// metaflac, oggenc, opusenc, ffmpeg): the fields they wrote, durations, pictures, folder covers.
#include <fstream>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "library/Tags.h"
#include "media/MediaTools.h"

namespace {

// Fixture that encodes every tagged file once per suite into one shared temporary directory. The
// tests only read these files, so no test can disturb another.
class TaggedFiles : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The WAV signal and the two pictures are made
    // first, because every encoder call below reads sig.wav and several embed pic.jpg.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const fs::path d = dir_->path();
        // The 2.0-second length made here is the duration the tests expect back from the WAV,
        // FLAC, Ogg and MP3 files derived from it.
        media::makeSignal(d / "sig.wav", {2.0, 44100, 2, 16});
        // pic.jpg is the reference picture: every readCover check compares its result byte for
        // byte with this file.
        media::makePicture(d / "pic.jpg", "red");
        // back.png serves only as a back cover, so readCover has to pick the front picture and not
        // simply the first one stored.
        media::makePicture(d / "back.png", "blue");
        // The source WAV path and the JPEG path are shared by most of the commands below.
        const std::string s = (d / "sig.wav").string(), jpg = (d / "pic.jpg").string();
        // MP3: ID3v2 only, ID3v1 only, both with different titles, CBR without a LAME header, VBR.
        media::mustRun({"lame", "--quiet", "-b", "128", "--id3v2-only", "--tt", "Zweiter Titel", "--ta", "Künstlerin",
                        "--tl", "Album", "--ty", "2019", "--tn", "3/12", s, (d / "v2.mp3").string()});
        // The ID3v1-only file also carries the genre name Jazz, which Id3v1OnlyAndV2TitleOverV1
        // reads back.
        media::mustRun({"lame", "--quiet", "-b", "128", "--id3v1-only", "--tt", "Old Title", "--ta", "Old Artist",
                        "--tl", "Old Album", "--ty", "1999", "--tn", "7", "--tg", "Jazz", s, (d / "v1.mp3").string()});
        // both.mp3 starts as a copy of v1.mp3, so it keeps the ID3v1 fields before id3v2 adds a
        // second tag beside them.
        fs::copy_file(d / "v1.mp3", d / "both.mp3");
        // The ID3v2 tag gets only a different title and the numeric genre 17, so the test can see
        // which tag wins and which fields still come from ID3v1.
        media::mustRun({"id3v2", "-2", "-t", "New Title", "-g", "17", (d / "both.mp3").string()});
        // This file carries no LAME/Info header, so its duration cannot come from a frame count;
        // CbrDurationComesFromTheFileSize expects it to be derived from the byte count.
        media::mustRun({"lame", "--quiet", "-t", "-b", "128", s, (d / "cbr-nolame.mp3").string()});
        // The VBR encode is checked only for its duration, with the same tolerance as the
        // Info-frame file.
        media::mustRun({"lame", "--quiet", "-V", "2", s, (d / "vbr.mp3").string()});
        // ID3v2.4 by eyeD3, with a front cover and a back cover, a gain and a disc pair.
        media::mustRun({"lame", "--quiet", "-b", "128", s, (d / "v24.mp3").string()});
        // eyeD3 tags the v24.mp3 encoded just above. The back cover is added before the front
        // cover so that readCover must choose by picture type.
        media::mustRun({"eyeD3",
                        "--quiet",
                        "--to-v2.4",
                        "-t",
                        "Vier",
                        "-a",
                        "Artist",
                        "-A",
                        "Album",
                        "-b",
                        "Album Artist",
                        "-n",
                        "5",
                        "-N",
                        "9",
                        "-d",
                        "1",
                        "-D",
                        "2",
                        "-G",
                        "Electronic",
                        "--recording-date",
                        "2021-05-04",
                        "--user-text-frame",
                        "REPLAYGAIN_TRACK_GAIN:-7.03 dB",
                        "--add-image",
                        (d / "back.png").string() + ":BACK_COVER",
                        "--add-image",
                        jpg + ":FRONT_COVER",
                        (d / "v24.mp3").string()});
        // FLAC with padding and two pictures (front second); metaflac adds a tag afterwards.
        media::mustRun({"flac",
                        "-s",
                        "-f",
                        "--padding=8192",
                        "--picture=4||||" + (d / "back.png").string(),
                        "--picture=3||||" + jpg,
                        "-T",
                        "TITLE=Flac Titel",
                        "-T",
                        "ARTIST=A",
                        "-T",
                        "TRACKNUMBER=03",
                        "-T",
                        "TRACKTOTAL=10",
                        "-T",
                        "DATE=2003-01-01",
                        "-T",
                        "GENRE=(17)",
                        "-T",
                        "REPLAYGAIN_ALBUM_GAIN=+1.50 dB",
                        "-T",
                        "R128_TRACK_GAIN=-512",
                        s,
                        "-o",
                        (d / "sig.flac").string()});
        // ALBUM is added after encoding, which checks that a comment appended later by metaflac is
        // still found, including its non-ASCII character.
        media::mustRun({"metaflac", "--set-tag=ALBUM=Café", (d / "sig.flac").string()});
        // FLAC (4 s, with a picture) tagged by metaflac, then an ID3v2 tag put in front by id3v2.
        media::makeSignal(d / "sig4.wav", {4.0, 44100, 2, 16});
        // The same path is reused by the encoder, metaflac and id3v2 in turn.
        const std::string id3Flac = (d / "id3.flac").string();
        // The 4-second source keeps this file's STREAMINFO duration distinct from the 2-second
        // files.
        media::mustRun({"flac", "-s", "-f", "--picture=3||||" + jpg, (d / "sig4.wav").string(), "-o", id3Flac});
        // The track number is written as "2/5", so FlacBehindAnId3Tag can check that the total is
        // split off into trackTotal.
        media::mustRun({"metaflac", "--set-tag=TITLE=Flac Titel", "--set-tag=ARTIST=Flac Artist",
                        "--set-tag=TRACKNUMBER=2/5", "--set-tag=DATE=2020", id3Flac});
        // id3v2 puts its tag in front of the FLAC stream. Title, artist, track and year conflict
        // with the comments, while the album appears only in the ID3 tag.
        media::mustRun({"id3v2", "-2", "-t", "ID3 Titel", "-a", "ID3 Artist", "-A", "ID3 Album", "-T", "7/9", "-y",
                        "1999", "-g", "17", id3Flac});
        // Ogg Vorbis and Opus; the Opus file carries a picture.
        media::mustRun({"oggenc",
                        "-Q",
                        "-t",
                        "Vorbis Titel",
                        "-a",
                        "Vorbis Artist",
                        "-l",
                        "V Album",
                        "-d",
                        "2010",
                        "-N",
                        "4",
                        "-G",
                        "Rock",
                        "-c",
                        "DISCNUMBER=2/3",
                        "-c",
                        "REPLAYGAIN_TRACK_GAIN=-3.5 dB",
                        s,
                        "-o",
                        (d / "sig.ogg").string()});
        // The Opus file gets the same R128 value as the FLAC file, and OggVorbisAndOpus expects
        // the same 3.0 dB result.
        media::mustRun({"opusenc", "--quiet", "--title", "Opus Titel", "--artist", "Opus Artist", "--picture", jpg,
                        "--comment", "R128_TRACK_GAIN=-512", s, (d / "sig.opus").string()});
        // MP4: AAC with tags and a cover; ALAC; a fragmented file without a duration.
        media::mustRun({"ffmpeg",
                        "-v",
                        "error",
                        "-y",
                        "-i",
                        s,
                        "-i",
                        jpg,
                        "-map",
                        "0",
                        "-map",
                        "1",
                        "-c:a",
                        "aac",
                        "-c:v",
                        "copy",
                        "-disposition:v",
                        "attached_pic",
                        "-metadata",
                        "title=M4A Titel",
                        "-metadata",
                        "artist=M Artist",
                        "-metadata",
                        "album_artist=M Album Artist",
                        "-metadata",
                        "album=M Album",
                        "-metadata",
                        "date=2015",
                        "-metadata",
                        "genre=Jazz",
                        "-metadata",
                        "track=3/12",
                        "-metadata",
                        "disc=1/2",
                        (d / "cover.m4a").string()});
        // The ALAC file has only a title; the test checks that title and a duration within 0.01 s.
        media::mustRun({"ffmpeg", "-v", "error", "-y", "-i", s, "-c:a", "alac", "-metadata", "title=ALAC",
                        (d / "alac.m4a").string()});
        // With an empty moov the file states no overall duration, and the test expects 0.0 rather
        // than a value computed from the fragments.
        media::mustRun({"ffmpeg", "-v", "error", "-y", "-i", s, "-c:a", "aac", "-movflags", "frag_keyframe+empty_moov",
                        (d / "frag.m4a").string()});
    }
    // Runs once after the last test and frees the shared directory object. The pointer is reset so
    // that the static does not keep a dangling address.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Resolves a name inside the shared directory. It dereferences dir_, so it is valid only
    // between SetUpTestSuite and TearDownTestSuite.
    static fs::path file(const std::string& name) { return dir_->path() / name; }
    // Static so that one directory serves every test of the suite. It is created in SetUpTestSuite
    // and deleted in TearDownTestSuite.
    static TempDir* dir_;
};
TempDir* TaggedFiles::dir_ = nullptr;

TEST_F(TaggedFiles, Id3v2FieldsAndMpegDuration) {
    const TrackTags t = readTags(file("v2.mp3"));
    EXPECT_EQ(t.title, "Zweiter Titel");
    EXPECT_EQ(t.artist, "Künstlerin");
    EXPECT_EQ(t.album, "Album");
    EXPECT_EQ(t.year, "2019");
    EXPECT_EQ(t.trackNo, 3);
    EXPECT_EQ(t.trackTotal, 12);
    EXPECT_NEAR(t.duration, 2.0, 0.06);  // LAME's Info frame counts whole frames
    EXPECT_FALSE(t.hasCover);
}

TEST_F(TaggedFiles, Id3v1OnlyAndV2TitleOverV1) {
    const TrackTags v1 = readTags(file("v1.mp3"));
    EXPECT_EQ(v1.title, "Old Title");
    EXPECT_EQ(v1.artist, "Old Artist");
    EXPECT_EQ(v1.album, "Old Album");
    EXPECT_EQ(v1.year, "1999");
    EXPECT_EQ(v1.genre, "Jazz");
    EXPECT_EQ(v1.trackNo, 7);
    const TrackTags both = readTags(file("both.mp3"));
    EXPECT_EQ(both.title, "New Title");    // the ID3v2 title wins
    EXPECT_EQ(both.genre, "Rock");         // id3v2 wrote "(17)"
    EXPECT_EQ(both.artist, "Old Artist");  // filled from ID3v1
}

// The expected value divides the whole file size by 128 kbit/s. For example, 32000 bytes × 8 =
// 256000 bits, and 256000 / 128000 = 2.0 s. The 1e-9 tolerance demands exactly this arithmetic.
TEST_F(TaggedFiles, CbrDurationComesFromTheFileSize) {
    const TrackTags t = readTags(file("cbr-nolame.mp3"));
    const double expected = double(fs::file_size(file("cbr-nolame.mp3"))) * 8 / 128000;
    EXPECT_NEAR(t.duration, expected, 1e-9);
    EXPECT_NEAR(readTags(file("vbr.mp3")).duration, 2.0, 0.06);
}

TEST_F(TaggedFiles, Id3v24ByEyeD3) {
    const TrackTags t = readTags(file("v24.mp3"));
    EXPECT_EQ(t.title, "Vier");
    EXPECT_EQ(t.albumArtist, "Album Artist");
    EXPECT_EQ(t.genre, "Electronic");
    EXPECT_EQ(t.year, "2021");
    EXPECT_EQ(t.trackNo, 5);
    EXPECT_EQ(t.trackTotal, 9);
    EXPECT_EQ(t.discNo, 1);
    EXPECT_EQ(t.discTotal, 2);
    EXPECT_TRUE(t.hasCover);
    EXPECT_TRUE(t.hasTrackGain);
    // The gain comes from the REPLAYGAIN_TRACK_GAIN user text frame written by eyeD3.
    EXPECT_FLOAT_EQ(t.trackGain, -7.03f);
    EXPECT_EQ(readCover(file("v24.mp3")), media::readFile(file("pic.jpg")));  // the front cover
}

TEST_F(TaggedFiles, FlacCommentsPicturesAndGains) {
    const TrackTags t = readTags(file("sig.flac"));
    EXPECT_EQ(t.title, "Flac Titel");
    EXPECT_EQ(t.album, "Café");
    EXPECT_EQ(t.trackNo, 3);
    EXPECT_EQ(t.trackTotal, 10);
    EXPECT_EQ(t.year, "2003");
    // The comment value "(17)" is mapped to a genre name just as the numeric ID3 genre is in
    // both.mp3.
    EXPECT_EQ(t.genre, "Rock");
    EXPECT_DOUBLE_EQ(t.duration, 2.0);
    EXPECT_TRUE(t.hasCover);
    EXPECT_TRUE(t.hasTrackGain);
    EXPECT_FLOAT_EQ(t.trackGain, 3.0f);  // R128 -512 → -2 + 5 dB
    EXPECT_TRUE(t.hasAlbumGain);
    // The album gain comes from REPLAYGAIN_ALBUM_GAIN, and the "+1.50 dB" text is parsed as 1.5.
    EXPECT_FLOAT_EQ(t.albumGain, 1.5f);
    EXPECT_EQ(readCover(file("sig.flac")), media::readFile(file("pic.jpg")));
}

TEST_F(TaggedFiles, FlacBehindAnId3Tag) {
    // ASSERT stops the test if the ID3 tag is not at the start of the file, since the checks below
    // rely on the FLAC stream being behind it.
    ASSERT_EQ(media::readFile(file("id3.flac")).substr(0, 3), "ID3");
    const TrackTags t = readTags(file("id3.flac"));
    EXPECT_DOUBLE_EQ(t.duration, 4.0);  // from STREAMINFO
    EXPECT_EQ(t.title, "Flac Titel");   // the comments win
    EXPECT_EQ(t.artist, "Flac Artist");
    EXPECT_EQ(t.trackNo, 2);
    EXPECT_EQ(t.trackTotal, 5);
    EXPECT_EQ(t.year, "2020");
    EXPECT_EQ(t.album, "ID3 Album");  // the ID3 tag fills what the comments lack
    // The comments set no GENRE, so "Rock" can only come from the ID3 tag's genre 17.
    EXPECT_EQ(t.genre, "Rock");
    EXPECT_TRUE(t.hasCover);
    // The picture comes from the FLAC picture block, as the ID3 tag was written without one.
    EXPECT_EQ(readCover(file("id3.flac")), media::readFile(file("pic.jpg")));
}

TEST_F(TaggedFiles, OggVorbisAndOpus) {
    const TrackTags v = readTags(file("sig.ogg"));
    EXPECT_EQ(v.title, "Vorbis Titel");
    EXPECT_EQ(v.artist, "Vorbis Artist");
    EXPECT_EQ(v.album, "V Album");
    EXPECT_EQ(v.year, "2010");
    EXPECT_EQ(v.trackNo, 4);
    EXPECT_EQ(v.genre, "Rock");
    EXPECT_EQ(v.discNo, 2);
    EXPECT_EQ(v.discTotal, 3);
    // The Vorbis gain is parsed from the "-3.5 dB" text in REPLAYGAIN_TRACK_GAIN.
    EXPECT_FLOAT_EQ(v.trackGain, -3.5f);
    EXPECT_DOUBLE_EQ(v.duration, 2.0);
    const TrackTags o = readTags(file("sig.opus"));
    EXPECT_EQ(o.title, "Opus Titel");
    EXPECT_DOUBLE_EQ(o.duration, 2.0);  // last granule minus pre-skip at 48 kHz
    EXPECT_TRUE(o.hasCover);
    // The same R128 value of -512 as in the FLAC file yields the same 3.0 dB here.
    EXPECT_FLOAT_EQ(o.trackGain, 3.0f);
    EXPECT_EQ(readCover(file("sig.opus")), media::readFile(file("pic.jpg")));
}

TEST_F(TaggedFiles, Mp4ItemsCoverAndDuration) {
    const TrackTags t = readTags(file("cover.m4a"));
    EXPECT_EQ(t.title, "M4A Titel");
    EXPECT_EQ(t.artist, "M Artist");
    EXPECT_EQ(t.albumArtist, "M Album Artist");
    EXPECT_EQ(t.album, "M Album");
    EXPECT_EQ(t.year, "2015");
    EXPECT_EQ(t.genre, "Jazz");
    EXPECT_EQ(t.trackNo, 3);
    EXPECT_EQ(t.trackTotal, 12);
    EXPECT_EQ(t.discNo, 1);
    EXPECT_EQ(t.discTotal, 2);
    EXPECT_TRUE(t.hasCover);
    // AAC allows a wider tolerance than the 0.01 s used for ALAC below.
    EXPECT_NEAR(t.duration, 2.0, 0.03);
    EXPECT_EQ(readCover(file("cover.m4a")), media::readFile(file("pic.jpg")));
    EXPECT_EQ(readTags(file("alac.m4a")).title, "ALAC");
    EXPECT_NEAR(readTags(file("alac.m4a")).duration, 2.0, 0.01);
    // An exact 0.0 is expected, not an estimate.
    EXPECT_EQ(readTags(file("frag.m4a")).duration, 0.0);  // the container states no duration
}

TEST_F(TaggedFiles, WavDurationAndUnreadableFiles) {
    // The unencoded source must report its length exactly.
    EXPECT_DOUBLE_EQ(readTags(file("sig.wav")).duration, 2.0);
    // A missing file yields empty fields and a zero duration instead of an error that ends the
    // test.
    const TrackTags missing = readTags(file("does-not-exist.mp3"));
    EXPECT_TRUE(missing.title.empty());
    EXPECT_EQ(missing.duration, 0.0);
    EXPECT_TRUE(readCover(file("does-not-exist.mp3")).empty());
}

// Checks readCover's fallback to image files next to a track that has no embedded picture. Each
// step adds or removes one candidate and checks which one wins.
TEST(FolderCover, NamesAndExtensionsInOrder) {
    TempDir dir;
    // A short WAV made by sox has no embedded picture, so any cover must come from the folder.
    media::mustRun({"sox", "-n", "-r", "8000", "-c", "1", (dir.path() / "a.wav").string(), "trim", "0", "0.1"});
    EXPECT_TRUE(readCover(dir.path() / "a.wav").empty());
    // The name is capitalised, and it is still found.
    std::ofstream(dir.path() / "Folder.jpg") << "folder-jpg";
    EXPECT_EQ(readCover(dir.path() / "a.wav"), "folder-jpg");
    std::ofstream(dir.path() / "cover.png") << "cover-png";  // every extension of "cover" comes first
    EXPECT_EQ(readCover(dir.path() / "a.wav"), "cover-png");
    std::ofstream(dir.path() / "cover.jpg");  // empty files do not count
    EXPECT_EQ(readCover(dir.path() / "a.wav"), "cover-png");
    fs::create_directory(dir.path() / "front.jpg");  // nor do folders
    // Once both non-empty images are removed, only an empty cover.jpg and a directory named
    // front.jpg remain, so no cover is found.
    fs::remove(dir.path() / "cover.png");
    fs::remove(dir.path() / "Folder.jpg");
    EXPECT_TRUE(readCover(dir.path() / "a.wav").empty());
}

}  // namespace
