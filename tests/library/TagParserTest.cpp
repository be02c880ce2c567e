// The tag parsers over crafted bytes: the layouts no tool here writes (ID3v2.2, footer, extended
// header, unsynchronisation, UTF-16 without a byte-order mark, Latin-1 in Vorbis comments), the
// value rules (genres, number pairs, gains), durations that must never become infinite, and
// truncation.
#include <fstream>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "library/TagParsers.h"

namespace {

using namespace std::string_literals;

// Big-endian 32-bit value, the form of ID3v2.3 frame sizes and MP4 atom sizes.
std::string be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
// Little-endian 32-bit value, used for Vorbis comment lengths, Ogg page fields and WAV chunks.
std::string le32(uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string le16(uint16_t v) {
    return {char(v), char(v >> 8)};
}
// Packs seven bits per byte with the top bit clear, so no size byte can be 0xFF; 200 becomes 00 00
// 01 48.
std::string syncsafe(uint32_t v) {
    return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}

// Builds a ten-byte header: "ID3", the major version, revision 0, the tag flags, and then the body
// size, which excludes the header.
std::string id3(uint8_t version, uint8_t flags, const std::string& body) {
    return "ID3" + std::string{char(version), 0, char(flags)} + syncsafe(uint32_t(body.size())) + body;
}
// Builds a four-character id, a 32-bit size that counts only the body, and two zero flag bytes.
std::string frame23(const std::string& id, const std::string& body) {
    return id + be32(uint32_t(body.size())) + "\0\0"s + body;
}
std::string frame24(const std::string& id, const std::string& body) {
    return id + syncsafe(uint32_t(body.size())) + "\0\0"s + body;
}
// Version 2.2 frames have a three-character id, a 24-bit size and no flag bytes.
std::string frame22(const std::string& id, const std::string& body) {
    const auto n = uint32_t(body.size());
    return id + std::string{char(n >> 16), char(n >> 8), char(n)} + body;
}
std::string utf16le(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += le16(uint16_t(c));
    return out;
}
// Builds a Vorbis comment block: the vendor length and text, the entry count, then each entry
// prefixed by its length.
std::string comments(const std::vector<std::string>& entries) {
    std::string b = le32(6) + "vendor" + le32(uint32_t(entries.size()));
    for (const std::string& e : entries) b += le32(uint32_t(e.size())) + e;
    return b;
}
TrackTags id3Tags(const std::string& tag) {
    TagCollector c;
    parseId3v2(tag, c);
    return c.tags;
}
// Every field of a record, for comparing two of them at once.
auto allFields(const TrackTags& t) {
    // std::tie gives a tuple of references, so one EXPECT_EQ compares every listed field at once.
    return std::tie(t.title, t.artist, t.album, t.albumArtist, t.year, t.genre, t.trackNo, t.trackTotal, t.discNo,
                    t.discTotal, t.hasCover, t.duration, t.trackGain, t.hasTrackGain, t.albumGain, t.hasAlbumGain);
}

TEST(Id3v2, Version22WithThreeCharacterFrames) {
    // The literal "\0" "4/9" is split because "\04" would be read as one octal escape; the same
    // split recurs wherever a zero or encoding byte precedes a digit.
    const TrackTags t = id3Tags(id3(2, 0,
                                    frame22("TT2", "\0Title 22"s) + frame22("TP1", "\0Artist"s) +
                                        frame22("TRK",
                                                "\0"
                                                "4/9"s) +
                                        frame22("TCO", "\0(17)Rock and Roll"s) + frame22("PIC", "\0JPG\3\0data"s)));
    EXPECT_EQ(t.title, "Title 22");
    EXPECT_EQ(t.artist, "Artist");
    EXPECT_EQ(t.trackNo, 4);
    EXPECT_EQ(t.trackTotal, 9);
    // A numeric reference in parentheses followed by text yields the text.
    EXPECT_EQ(t.genre, "Rock and Roll");
    EXPECT_TRUE(t.hasCover);
    // A PIC body holds the encoding, a three-letter image format, picture type 3, an empty
    // description and then the image bytes, which are all that the cover call returns.
    EXPECT_EQ(id3v2Cover(id3(2, 0, frame22("PIC", "\0PNG\3\0data"s))), "data");
}

TEST(Id3v2, ExtendedHeadersAreSkipped) {
    // Version 3: a 32-bit size that excludes itself; version 4: a syncsafe size including itself.
    const std::string v3 = id3(3, 0x40, be32(6) + std::string(6, '\0') + frame23("TIT2", "\3Drei"s));
    EXPECT_EQ(id3Tags(v3).title, "Drei");
    const std::string v4 = id3(4, 0x40, syncsafe(6) + "\1\0"s + frame24("TIT2", "\3Vier"s));
    EXPECT_EQ(id3Tags(v4).title, "Vier");
}

TEST(Id3v2, FooterCountsIntoTheTagSize) {
    const std::string body = frame24("TIT2", "\3Fuß"s);
    // Flag 0x10 announces the footer, ten bytes that repeat the header with "3DI", so the total
    // size is 10 + body + 10.
    const std::string tag = id3(4, 0x10, body) + "3DI" + std::string{4, 0, 0x10} + syncsafe(uint32_t(body.size()));
    EXPECT_EQ(id3v2TotalSize(tag), tag.size());
    EXPECT_EQ(id3Tags(tag).title, "Fuß");
}

// Unsynchronisation as a tagger writes it: a zero after every 0xFF that precedes a zero or a
// byte of 0xE0 and above, and after a final 0xFF.
std::string unsynchronise(const std::string& b) {
    std::string out;
    for (size_t i = 0; i < b.size(); ++i) {
        out += b[i];
        if (uint8_t(b[i]) == 0xFF && (i + 1 == b.size() || b[i + 1] == 0 || uint8_t(b[i + 1]) >= 0xE0)) out += '\0';
    }
    return out;
}

// A version 2.4 frame with format flags: grouping byte (0x40), data length indicator (0x01) and
// unsynchronisation (0x02) applied in the order the flags name them.
std::string frame24Flagged(const std::string& id, const std::string& data, uint8_t format) {
    std::string body;
    if (format & 0x40) body += '\x07';
    if (format & 0x01) body += syncsafe(uint32_t(data.size()));
    body += (format & 0x02) ? unsynchronise(data) : data;
    // Version 2.4 frames carry a status byte, left zero here, and then the format byte. The size
    // covers the group byte, the length indicator and the possibly grown data, while the indicator
    // holds the length before unsynchronisation.
    return id + syncsafe(uint32_t(body.size())) + "\0"s + char(format) + body;
}

// The footer repeats the header with "3DI" in place of "ID3".
std::string withFooter(const std::string& tag) {
    return tag + "3DI" + tag.substr(3, 7);
}

// A cover whose bytes unsynchronisation changes: a JPEG start (FF D8 FF E0), FF 00, FF FF and a
// final FF.
const std::string kSyncCover = "\xFF\xD8\xFF\xE0\0\x10JFIF\0\xFF\0\xFF\xFF\xE1 body \xFF\xF0\xFF"s;

// Frames whose data holds 0xFF before zero and high bytes: "ÿ" in UTF-16 and Latin-1, the UTF-16
// byte-order mark FF FE, and the cover. Ids of versions 2.3/2.4 and 2.2.
std::vector<std::pair<std::string, std::string>> syncFrames(bool v22) {
    // Encoding 1 with the byte-order mark FF FE, then "Tÿtel" in little-endian UTF-16, where ÿ is
    // the byte pair FF 00.
    const std::string title = "\1\xFF\xFE"s + utf16le(u"T\u00FFtel");
    const std::string gain = "\0REPLAYGAIN_TRACK_GAIN\0-7.03 dB"s;
    // Version 2.2 keeps the same data under three-letter ids. Its PIC frame names the format
    // "JPG", where the others use a MIME type with a terminating zero.
    if (v22)
        return {{"TT2", title},
                {"TP1", "\0Caf\xFF"s},
                {"TRK",
                 "\0"
                 "3/12"s},
                {"TXX", gain},
                {"PIC", "\0JPG\3d\0"s + kSyncCover}};
    return {{"TIT2", title},
            {"TPE1", "\0Caf\xFF"s},
            {"TRCK",
             "\0"
             "3/12"s},
            {"TXXX", gain},
            {"APIC", "\0image/jpeg\0\3d\0"s + kSyncCover}};
}

std::string plainFrames(int version) {
    std::string out;
    for (const auto& [id, data] : syncFrames(version == 2))
        out += version == 2 ? frame22(id, data) : version == 3 ? frame23(id, data) : frame24(id, data);
    return out;
}

// Version 2.4 frames each with its own `formats[i]` flags.
std::string flaggedFrames(const std::vector<uint8_t>& formats) {
    std::string out;
    const auto frames = syncFrames(false);
    for (size_t i = 0; i < frames.size(); ++i) out += frame24Flagged(frames[i].first, frames[i].second, formats[i]);
    return out;
}

TEST(Id3v2, UnsynchronisedTagsReadLikeTheirPlainTwins) {
    // Version 2.3: an extended header with a CRC (flag 0x8000, 4 bytes) that unsynchronisation
    // covers too. Version 2.4: an extended header of 6 bytes with a syncsafe size including itself.
    const std::string ext23 = be32(10) + "\x80\0"s + be32(0) + "\xFF\xE0\xFF\0"s;
    const std::string ext24 = syncsafe(6) + "\1\0"s;
    struct Case {
        const char* name;
        std::string plain, unsynchronised;
    };
    // Tag flag 0x80 marks the whole tag as unsynchronised in 2.2 and 2.3, and 0xC0 adds the
    // extended header. In 2.4 the frame flags decide: 0x03 means unsynchronised with a data
    // length, and tag flags 0x50 mean extended header plus footer, where the last case mixes
    // flagged and plain frames.
    const std::vector<Case> cases = {
        {"2.2, whole tag", id3(2, 0, plainFrames(2)), id3(2, 0x80, unsynchronise(plainFrames(2)))},
        {"2.3, whole tag", id3(3, 0, plainFrames(3)), id3(3, 0x80, unsynchronise(plainFrames(3)))},
        {"2.3, extended header", id3(3, 0x40, ext23 + plainFrames(3)),
         id3(3, 0xC0, unsynchronise(ext23 + plainFrames(3)))},
        {"2.4, every frame with a data length", id3(4, 0, plainFrames(4)),
         id3(4, 0x80, flaggedFrames({0x03, 0x03, 0x03, 0x03, 0x03}))},
        {"2.4, some frames, grouping, extended header and footer", withFooter(id3(4, 0x50, ext24 + plainFrames(4))),
         withFooter(id3(4, 0x50, ext24 + flaggedFrames({0x43, 0x02, 0x00, 0x40, 0x43})))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.plain, c.unsynchronised);  // the tag bytes really differ
        const TrackTags plain = id3Tags(c.plain);
        // ÿ comes out as UTF-8 C3 BF from both the UTF-16 title and the Latin-1 artist.
        EXPECT_EQ(plain.title, "T\xC3\xBFtel");
        EXPECT_EQ(plain.artist, "Caf\xC3\xBF");
        EXPECT_EQ(plain.trackTotal, 12);
        EXPECT_FLOAT_EQ(plain.trackGain, -7.03f);
        EXPECT_EQ(id3v2Cover(c.plain), kSyncCover);
        // Every field read from the unsynchronised tag must match the plain one, and the cover
        // bytes must come back restored.
        EXPECT_EQ(allFields(id3Tags(c.unsynchronised)), allFields(plain));
        EXPECT_EQ(id3v2Cover(c.unsynchronised), kSyncCover);
        EXPECT_EQ(id3v2TotalSize(c.unsynchronised), c.unsynchronised.size());
    }
}

TEST(Id3v2, UnreadableFramesAreSkipped) {
    // Compressed and encrypted frames (2.3: 0x80, 0x40; 2.4: 0x08, 0x04) are passed over whole.
    const std::string v3 = id3(3, 0,
                               "TIT2"s + be32(5) + "\0\x80"s + "\0Zlib"s + "TIT2"s + be32(5) + "\0\x40"s + "\0Encr"s +
                                   frame23("TPE1", "\0Artist"s));
    // These frames are written by hand with the 2.3 flag bytes 0x80 and 0x40. Both titles are
    // skipped by their stated size, so the artist frame after them is still found.
    EXPECT_EQ(id3Tags(v3).title, "");
    EXPECT_EQ(id3Tags(v3).artist, "Artist");
    const std::string v4 = id3(4, 0,
                               frame24Flagged("TIT2", "\0Zlib"s, 0x09) + frame24Flagged("TPE1", "\0Artist"s, 0x04) +
                                   frame24Flagged("TALB", "\0Album"s, 0x01));
    // 0x09 is compression plus a data length and 0x04 is encryption, so both frames are skipped.
    // 0x01 alone is only a data length, which is stepped over to read the album.
    EXPECT_EQ(id3Tags(v4).title, "");
    EXPECT_EQ(id3Tags(v4).artist, "");
    EXPECT_EQ(id3Tags(v4).album, "Album");
}

TEST(Id3v2, UnsynchronisedTagInFrontOfMpegAudio) {
    // The footer and the unsynchronised body count into where the audio starts.
    TempDir dir;
    // Tag flags 0xD0 combine unsynchronisation, extended header and footer, and every frame is
    // unsynchronised with a data length.
    const std::string tag =
        withFooter(id3(4, 0xD0, syncsafe(6) + "\1\0"s + flaggedFrames({0x03, 0x03, 0x03, 0x03, 0x03})));
    std::string audio;
    // Each frame is 417 bytes, the floor of 144 × 128000 / 44100, so the 40 frames total 16680
    // bytes.
    for (int i = 0; i < 40; ++i) audio += "\xFF\xFB\x90\x00"s + std::string(413, '\0');  // 128 kbit/s, 44.1 kHz
    const fs::path path = dir.path() / "unsync.mp3";
    std::ofstream(path, std::ios::binary) << tag + audio;
    const TrackTags t = readTags(path);
    EXPECT_EQ(t.title, "T\xC3\xBFtel");
    EXPECT_TRUE(t.hasCover);
    // At constant bit rate the duration follows from the audio byte count: 16680 × 8 / 128000 =
    // 1.0425 s. This matches only if the audio start is counted after the footer and the grown
    // body.
    EXPECT_DOUBLE_EQ(t.duration, audio.size() * 8 / 128000.0);
    EXPECT_EQ(readCover(path), kSyncCover);
}

TEST(Id3v2, TextEncodings) {
    // UTF-16 without a byte-order mark is read here as little-endian.
    const std::string noBom = "\1"s + utf16le(u"Ohne BOM") + "\0\0"s;
    const std::string bomBe = "\1\xFE\xFF"s + "\0A\0\xE4"s;
    const std::string utf16be = "\2"s + "\xD8\x3D\xDE\x00"s;  // U+1F600 as a surrogate pair
    // E9 alone is not valid UTF-8, so the text is taken as Latin-1 and é is stored as C3 A9.
    const std::string badUtf8 = "\3Caf\xE9"s;
    // Latin-1 text is trimmed at both ends and stops at its zero terminator, so "ignored" after it
    // is dropped.
    const std::string latin1 = "\0  Gr\xFC\xDF \0ignored"s;
    const TrackTags t = id3Tags(id3(3, 0,
                                    frame23("TIT2", noBom) + frame23("TPE1", bomBe) + frame23("TALB", utf16be) +
                                        frame23("TPE2", badUtf8) + frame23("TCON", latin1)));
    EXPECT_EQ(t.title, "Ohne BOM");
    EXPECT_EQ(t.artist, "A\xC3\xA4");
    EXPECT_EQ(t.album, "\xF0\x9F\x98\x80");
    EXPECT_EQ(t.albumArtist, "Caf\xC3\xA9");
    EXPECT_EQ(t.genre, "Gr\xC3\xBC\xC3\x9F");
}

TEST(Id3v2, UserTextGainsAndYearOrder) {
    // The description and the value each carry their own byte-order mark.
    const std::string txxx = "\1"s + utf16le(u"\xFEFFreplaygain_track_gain") + "\0\0"s + utf16le(u"\xFEFF-7.03 dB");
    const TrackTags t = id3Tags(id3(4, 0,
                                    frame24("TDRC",
                                            "\3"
                                            "2004-05-06"s) +
                                        frame24("TYER",
                                                "\0"
                                                "1999"s) +
                                        frame24("TXXX", txxx) +
                                        frame24("TXXX",
                                                "\0R128_TRACK_GAIN\0"
                                                "-256"s)));
    EXPECT_EQ(t.year, "2004");  // the first year found stays
    EXPECT_TRUE(t.hasTrackGain);
    EXPECT_FLOAT_EQ(t.trackGain, -7.03f);  // ReplayGain beats a later R128 value
}

TEST(Id3v2, FrontCoverBeforeOtherPictures) {
    // Picture type 4 with a PNG MIME type; the front cover is type 3 with a UTF-16 description
    // ending in a double zero.
    const std::string back = "\0image/png\0\4desc\0BACK"s;
    const std::string front = "\1image/jpeg\0\3"s +
                              utf16le(
                                  u"\xFEFF"
                                  u"d") +
                              "\0\0FRONT"s;
    // The type 3 picture wins even though it comes second; with only the type 4 picture, that one
    // is returned.
    EXPECT_EQ(id3v2Cover(id3(3, 0, frame23("APIC", back) + frame23("APIC", front))), "FRONT");
    EXPECT_EQ(id3v2Cover(id3(3, 0, frame23("APIC", back))), "BACK");
}

TEST(Id3v2, BadSizesStopWithWhatWasFound) {
    // The TPE1 size of 0x7FFFFFF0 runs far past the tag, so reading stops there with the title
    // already kept.
    std::string tag = id3(3, 0, frame23("TIT2", "\0Kept"s) + "TPE1" + be32(0x7FFFFFF0) + "\0\0\0Lost"s);
    EXPECT_EQ(id3Tags(tag).title, "Kept");
    EXPECT_TRUE(id3Tags(tag).artist.empty());
    // 15 bytes leave the ten-byte header and five bytes of the first frame header.
    tag.resize(15);  // cut inside the first frame header
    EXPECT_TRUE(id3Tags(tag).title.empty());
    EXPECT_TRUE(id3Tags(id3(5, 0, frame23("TIT2", "\0X"s))).title.empty());  // unknown version
}

TEST(Id3v1, FillsOnlyWhatIsEmpty) {
    // An ID3v1 tag is 128 bytes: title at 3, artist at 33, album at 63, year at 93, comment from
    // 97 and genre at 127. A zero at 125 makes byte 126 the track number.
    std::string v1 = "TAG" + std::string(125, '\0');
    v1.replace(3, 8, "V1 Title");
    v1.replace(33, 9, "V1 Artist");
    v1.replace(93, 4, "1987");
    v1[126] = 5;
    v1[127] = char(200);  // beyond the table: no genre
    TagCollector c;
    c.tags.title = "V2 Title";
    ASSERT_TRUE(parseId3v1(v1, c));
    EXPECT_EQ(c.tags.title, "V2 Title");
    EXPECT_EQ(c.tags.artist, "V1 Artist");
    EXPECT_EQ(c.tags.year, "1987");
    EXPECT_EQ(c.tags.trackNo, 5);
    EXPECT_EQ(c.tags.genre, "");
    v1[125] = 'x';  // ID3v1.0: the comment runs through byte 126, no track number
    TagCollector c2;
    parseId3v1(v1, c2);
    EXPECT_EQ(c2.tags.trackNo, 0);
}

TEST(TagValues, GenreNormalisation) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(17)", "Rock"},    {"17", "Rock"},   {" (17) Rock and Roll ", "Rock and Roll"},
        {"(148)", ""},       {"148", ""},      {"0", "Blues"},
        {"147", "Synthpop"}, {"Jazz", "Jazz"}, {"(x)y", "(x)y"},
        {"17a", "17a"},      {"", ""},
    };
    // A number, alone or in parentheses, maps to the genre table, from 0 for "Blues" to 147 for
    // "Synthpop". 148 lies past its end and gives an empty genre, and text after the parentheses
    // wins over the number; "17a" stays as it is.
    for (const auto& [in, out] : cases) EXPECT_EQ(normaliseGenre(in), out) << in;
}

TEST(TagValues, NumberPairsYearsAndGains) {
    int32_t n = -1, total = -1;
    // An unreadable total becomes 0, as does an unreadable number.
    parseNumberPair("3/12", n, &total);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(total, 12);
    parseNumberPair(" 03 / x", n, &total);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(total, 0);
    parseNumberPair("abc", n, &total);
    EXPECT_EQ(n, 0);
    // A year needs four digits: "12" is passed over and "'99" gives none.
    EXPECT_EQ(firstYear("May 12, 2003"), "2003");
    EXPECT_EQ(firstYear("'99"), "");
    const std::vector<std::tuple<std::string, std::string, bool, float>> gains = {
        {"REPLAYGAIN_TRACK_GAIN", "-7.03 dB", true, -7.03f},
        {"REPLAYGAIN_TRACK_GAIN", "+2.5 dB", true, 2.5f},
        {"REPLAYGAIN_TRACK_GAIN", "61 dB", false, 0},
        {"REPLAYGAIN_TRACK_GAIN", "dB", false, 0},
        {"R128_TRACK_GAIN", "-512", true, 3.0f},
        {"R128_TRACK_GAIN", "12x", false, 0},
    };
    // ReplayGain accepts a sign and a " dB" suffix but refuses 61 dB and a value with no number.
    // R128 counts in 1/256 dB, so -512 is -2 dB, and the expected 3 dB is that value raised by 5
    // dB; trailing text as in "12x" is refused.
    for (const auto& [key, value, has, gain] : gains) {
        TagCollector c;
        // applyGainTag returns true for each of these gain keys even when the value is refused;
        // "COMMENT" below gets false.
        EXPECT_TRUE(applyGainTag(c, key, value));
        EXPECT_EQ(c.tags.hasTrackGain, has) << value;
        if (has) {
            EXPECT_FLOAT_EQ(c.tags.trackGain, gain) << value;
        }
    }
    TagCollector order;  // a ReplayGain value replaces R128, never the reverse
    applyGainTag(order, "R128_ALBUM_GAIN", "0");
    applyGainTag(order, "REPLAYGAIN_ALBUM_GAIN", "-9.5");
    applyGainTag(order, "R128_ALBUM_GAIN", "256");
    EXPECT_FLOAT_EQ(order.tags.albumGain, -9.5f);
    EXPECT_FALSE(applyGainTag(order, "COMMENT", "x"));
}

TEST(VorbisComments, MappingLatin1AndTruncation) {
    TagCollector c;
    // Keys match without regard to case, and "ALBUM ARTIST" with a space is an accepted spelling.
    parseVorbisComments(comments({"title=Titel", "ALBUM=Caf\xE9", "TRACKNUMBER=03", "TRACKTOTAL=10", "DISCNUMBER=1/2",
                                  "ALBUM ARTIST=AA", "GENRE=17", "YEAR=2001", "DATE=1999", "noequals"}),
                        c);
    EXPECT_EQ(c.tags.title, "Titel");
    EXPECT_EQ(c.tags.album, "Caf\xC3\xA9");
    EXPECT_EQ(c.tags.trackNo, 3);
    EXPECT_EQ(c.tags.trackTotal, 10);
    EXPECT_EQ(c.tags.discTotal, 2);
    EXPECT_EQ(c.tags.albumArtist, "AA");
    // The GENRE value "17" goes through the same genre table, and YEAR, coming first, beats the
    // later DATE.
    EXPECT_EQ(c.tags.genre, "Rock");
    EXPECT_EQ(c.tags.year, "2001");
    std::string cut = comments({"TITLE=Kept", "ARTIST=Lost"});
    // Cutting three bytes leaves the ARTIST entry shorter than its length says, so only the
    // complete TITLE entry is read.
    cut.resize(cut.size() - 3);
    TagCollector c2;
    parseVorbisComments(cut, c2);
    EXPECT_EQ(c2.tags.title, "Kept");
    EXPECT_TRUE(c2.tags.artist.empty());
}

// One Ogg page holding whole packets (each under 255 bytes).
std::string oggPage(uint32_t serial, uint64_t granule, const std::vector<std::string>& packets) {
    // A lacing value below 255 ends a packet, so each packet under 255 bytes takes one lacing byte
    // holding its size.
    std::string lacing, body;
    for (const std::string& p : packets) {
        lacing += char(p.size());
        body += p;
    }
    // The header holds "OggS", a zero version and header type, the 64-bit granule position in two
    // halves, the serial, a sequence number and checksum left zero, and then the segment count.
    return "OggS\0\0"s + le32(uint32_t(granule)) + le32(uint32_t(granule >> 32)) + le32(serial) + le32(0) + le32(0) +
           char(packets.size()) + lacing + body;
}

TEST(Ogg, OpusDurationIsGranuleMinusPreSkip) {
    // The head gives version 1, two channels, a pre-skip of 312 and an input rate of 48000, then
    // output gain and mapping family as zeros.
    const std::string head = "OpusHead\1\2"s + le16(312) + le32(48000) + "\0\0\0"s;
    // The serial 9 pages with huge granules belong to another stream and must be ignored. The
    // duration comes from the last granule of serial 7: (480312 − 312) / 48000 = 10 s, since Opus
    // granules count 48 kHz samples.
    const std::string file = oggPage(7, 0, {head, "OpusTags" + comments({"TITLE=O"})}) + oggPage(9, 99999999, {"x"}) +
                             oggPage(7, 480000 + 312, {"audio"}) + oggPage(9, 88888888, {"y"});
    TagCollector c;
    parseOgg(file, file, c);
    EXPECT_EQ(c.tags.title, "O");
    EXPECT_DOUBLE_EQ(c.tags.duration, 10.0);
}

TEST(Ogg, VorbisRateOfZeroGivesNoDuration) {
    // A Vorbis identification header with version 0, two channels and a sample rate of 0, which
    // must not be used as a divisor.
    const std::string id = "\1vorbis"s + le32(0) + "\2"s + le32(0) + std::string(13, '\0');
    const std::string file = oggPage(1, 0, {id, "\3vorbis" + comments({"TITLE=V"})}) + oggPage(1, 44100, {"a"});
    TagCollector c;
    parseOgg(file, file, c);
    EXPECT_EQ(c.tags.title, "V");
    EXPECT_EQ(c.tags.duration, 0.0);
}

TEST(Durations, NeverInfiniteAndCbrFromTheFileSize) {
    auto wav = [](const std::string& chunks) { return "RIFF" + le32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks; };
    const std::string fmtZero = "fmt " + le32(16) + le16(1) + le16(2) + le32(44100) + le32(0) + le16(4) + le16(16);
    const std::string fmtOk = "fmt " + le32(16) + le16(1) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16);
    const std::string data = "data" + le32(352800);
    // Duration is the data size over the byte rate: 352800 / 176400 = 2 s, taken from the declared
    // size although no data bytes follow. A zero byte rate gives 0, and so does a data chunk
    // placed before any fmt chunk.
    EXPECT_DOUBLE_EQ(wavDuration(wav(fmtOk + data)), 2.0);
    EXPECT_EQ(wavDuration(wav(fmtZero + data)), 0.0);
    EXPECT_EQ(wavDuration(wav(data + fmtOk)), 0.0);

    // A version 0 mvhd has version/flags and two 32-bit times (12 zero bytes), then a timescale of
    // 0 and a duration of 1000; the zero timescale must give 0, not infinity.
    const std::string mvhdZero = be32(8 + 20) + "mvhd" + std::string(12, '\0') + be32(0) + be32(1000);
    TagCollector m;
    parseMp4Moov(mvhdZero, m);
    EXPECT_EQ(m.tags.duration, 0.0);
    // Version 1 widens the times and the duration to 64 bits: 20 bytes lead to the timescale of
    // 1000, then comes the duration 5000, and 5000 / 1000 = 5 s.
    const std::string mvhd1 = be32(8 + 32) + "mvhd" + "\1"s + std::string(19, '\0') + be32(1000) + be32(0) + be32(5000);
    TagCollector m1;
    parseMp4Moov(mvhd1, m1);
    EXPECT_DOUBLE_EQ(m1.tags.duration, 5.0);

    // 128 kbit/s MPEG-1 Layer III at 44.1 kHz, 1 600 000 audio bytes → 100 s.
    const std::string header = "\xFF\xFB\x90\x00"s + std::string(400, '\0');
    EXPECT_DOUBLE_EQ(mpegDuration(header, 1000, 1000 + 1600000, false), 100.0);
    // With the last argument true, the 128 extra bytes at the end, the length of an ID3v1 tag, are
    // left out, so the result stays 100 s.
    EXPECT_DOUBLE_EQ(mpegDuration(header, 1000, 1000 + 1600000 + 128, true), 100.0);
    // A Xing header with 100 frames of 1152 samples at 44.1 kHz.
    std::string xing =
        "\xFF\xFB\x90\x00"s + std::string(32, '\0') + "Xing" + be32(1) + be32(100) + std::string(100, '\0');
    // 32 zero bytes of side information put "Xing" where MPEG-1 stereo frames keep it. Flag 1 says
    // a frame count follows, so the duration is 100 × 1152 / 44100 ≈ 2.61 s rather than one
    // derived from the 1 MiB span.
    EXPECT_DOUBLE_EQ(mpegDuration(xing, 0, 1 << 20, false), 100 * 1152 / 44100.0);
    EXPECT_EQ(mpegDuration(std::string(500, '\xFF'), 0, 500, false), 0.0);  // no valid frame
}

// An MP4 atom is a 32-bit big-endian size that includes its own 8-byte header, followed by the
// type.
std::string atom(const std::string& type, const std::string& body) {
    return be32(uint32_t(body.size() + 8)) + type + body;
}

TEST(Mp4, ItemsGenreIndexAndFreeForm) {
    auto item = [](const std::string& type, const std::string& payload) {
        // Each data atom begins with type 1 (UTF-8 text) and a zero locale before its payload.
        return atom(type, atom("data", be32(1) + be32(0) + payload));
    };
    const std::string freeForm =
        atom("----", atom("mean", "\0\0\0\0com.apple.iTunes"s) + atom("name", "\0\0\0\0replaygain_track_gain"s) +
                         atom("data", be32(1) + be32(0) + "-6.00 dB"));
    // gnre holds a 16-bit index one above the genre table's, and trkn holds a 16-bit track number
    // and total between zero padding.
    const std::string ilst =
        atom("ilst", item("\xA9nam", "Titel") + item("gnre", "\0\x12"s) + item("trkn", "\0\0\0\x05\0\x0C\0\0"s) +
                         item("covr", "PNGDATA") + freeForm);
    // The meta atom has four version and flag bytes before its children.
    const std::string moov = atom("udta", atom("meta", "\0\0\0\0"s + ilst));
    TagCollector c;
    parseMp4Moov(moov, c);
    EXPECT_EQ(c.tags.title, "Titel");
    EXPECT_EQ(c.tags.genre, "Rock");  // index 18 → entry 17
    EXPECT_EQ(c.tags.trackNo, 5);
    EXPECT_EQ(c.tags.trackTotal, 12);
    EXPECT_TRUE(c.tags.hasCover);
    // The "----" item is found through its name atom and gives the ReplayGain track gain of -6 dB.
    EXPECT_FLOAT_EQ(c.tags.trackGain, -6.0f);
    EXPECT_EQ(mp4Cover(moov), "PNGDATA");
}

TEST(Mp4, CoverAndTagsAgreeForALargeMoov) {
    // A 20 MiB cover: "has a cover" and the cover read must agree.
    TempDir dir;
    const std::string cover(20 << 20, 'c');
    const std::string ilst = atom("ilst", atom("covr", atom("data", be32(13) + be32(0) + cover)));
    const std::string file =
        atom("ftyp", "M4A " + be32(0)) + atom("moov", atom("udta", atom("meta", "\0\0\0\0"s + ilst)));
    const fs::path path = dir.path() / "big.m4a";
    std::ofstream(path, std::ios::binary) << file;
    EXPECT_TRUE(readTags(path).hasCover);
    EXPECT_EQ(readCover(path).size(), cover.size());
}

std::string flacBlock(int type, bool last, const std::string& body) {
    const auto n = uint32_t(body.size());
    // The first byte is the block type, with 0x80 marking the last block, and a 24-bit body length
    // follows.
    return std::string{char(type | (last ? 0x80 : 0)), char(n >> 16), char(n >> 8), char(n)} + body;
}

TEST(Flac, StreamInfoAndTruncatedBlocks) {
    std::string info(34, '\0');
    info[10] = char(0x0A);  // 44100 = 0x0AC44 in the 20 bits from byte 10
    info[11] = char(0xC4);
    info[12] = char(0x42);  // low nibble: channels/bits, upper nibble: the rate's last bits
    info[17] = char(0x88);
    info[16] = char(0x58);
    info[15] = char(0x01);  // total = 0x015888 = 88200 frames
    // The final comment block claims 1000 bytes, and the 10-byte cut below leaves it unfinished;
    // the blocks before it are still read.
    const std::string flac = "fLaC" + flacBlock(0, false, info) + flacBlock(4, false, comments({"TITLE=F"})) +
                             flacBlock(4, true, std::string(1000, 'x'));
    TagCollector c;
    parseFlac(flac.substr(0, flac.size() - 10), c);  // the last block runs past the read
    EXPECT_EQ(c.tags.title, "F");
    // 88200 samples / 44100 Hz = 2 s.
    EXPECT_DOUBLE_EQ(c.tags.duration, 2.0);
}

TEST(Flac, BehindAnId3TagTheCommentsComeFirst) {
    // STREAMINFO: 8000 Hz (0x01F40 in the 20 bits from byte 10) and 24000 samples.
    std::string info(34, '\0');
    info[10] = char(0x01);
    info[11] = char(0xF4);
    info[12] = char(0x00);
    info[16] = char(0x5D);
    info[17] = char(0xC0);
    // A FLAC PICTURE body: type 3, MIME length 9 and "image/png", an empty description, 16 bytes
    // of dimension and colour fields, then a data length of 4 and "FLAC".
    const std::string picture = be32(3) + be32(9) + "image/png" + be32(0) + std::string(16, '\0') + be32(4) + "FLAC";
    const std::string streamHead = "fLaC" + flacBlock(0, false, info);
    const std::string plain = streamHead + flacBlock(4, true, comments({"TITLE=Flac", "TRACKNUMBER=2"}));
    const std::string withPicture =
        streamHead + flacBlock(4, false, comments({"TITLE=Flac"})) + flacBlock(6, true, picture);
    const std::string id3Tag =
        id3(3, 0,
            frame23("TIT2", "\0Id3"s) + frame23("TALB", "\0Id3 Album"s) +
                frame23("TRCK",
                        "\0"
                        "7/9"s) +
                frame23("TPOS",
                        "\0"
                        "1/2"s) +
                frame23("TXXX", "\0REPLAYGAIN_TRACK_GAIN\0-4 dB"s) + frame23("APIC", "\0image/jpeg\0\3\0ID3"s));
    TagCollector c;
    // The Vorbis comments take precedence and ID3 fills what they lack. Title and track number
    // come from the comments; album, totals, disc and gain come from ID3.
    parseFlacAfterId3(id3Tag, plain, c);
    EXPECT_EQ(c.tags.title, "Flac");
    EXPECT_EQ(c.tags.album, "Id3 Album");
    EXPECT_EQ(c.tags.trackNo, 2);
    EXPECT_EQ(c.tags.trackTotal, 9);  // each number on its own: the comment gave no total
    EXPECT_EQ(c.tags.discNo, 1);
    EXPECT_EQ(c.tags.discTotal, 2);
    EXPECT_FLOAT_EQ(c.tags.trackGain, -4.0f);
    EXPECT_TRUE(c.tags.hasCover);
    // 24000 samples / 8000 Hz = 3 s.
    EXPECT_DOUBLE_EQ(c.tags.duration, 3.0);
    EXPECT_EQ(flacAfterId3Cover(id3Tag, plain), "ID3");
    // The ID3 picture is used only when the stream has no PICTURE block; when it has one, the FLAC
    // picture wins.
    EXPECT_EQ(flacAfterId3Cover(id3Tag, withPicture), "FLAC");
}

}  // namespace
