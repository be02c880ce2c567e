// The new ID3v2.4 head and the updated ID3v1 tail of an MP3 file. Only the changed fields are
// replaced: their old frames go, every other frame stays as it was (a version 2.3 date becomes
// the same date in one "TDRC").
#include <algorithm>
#include <cstring>
#include <vector>

#include "library/Id3Builder.h"
#include "library/TagBytes.h"
#include "library/TagEdit.h"
#include "library/TagParsers.h"
#include "library/TagText.h"

namespace {

struct RawFrame {
    std::string_view id;
    uint16_t flags = 0;
    std::string_view data;
};

bool isFrameId(std::string_view id) {
    for (char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// The frames of a version 2.3 or 2.4 tag without whole-tag unsynchronisation, as stored; stops at
// padding, a bad id or a size beyond the tag.
std::vector<RawFrame> rawFrames(std::string_view tag) {
    std::vector<RawFrame> frames;
    const auto version = uint8_t(tag[3]);
    const auto flags = uint8_t(tag[5]);
    const uint64_t declared = tagbytes::syncsafe32(tag.data() + 6);
    const std::string_view body = tag.substr(10, size_t(std::min<uint64_t>(declared, tag.size() - 10)));
    size_t pos = 0;
    if (flags & 0x40) {  // extended header: skipped, never copied
        if (body.size() < 4) return frames;
        const uint64_t size =
            version == 4 ? tagbytes::syncsafe32(body.data()) : uint64_t(tagbytes::be32(body.data())) + 4;
        if (size > body.size()) return frames;
        pos = size_t(size);
    }
    while (body.size() - pos >= 10 && isFrameId(body.substr(pos, 4))) {
        const char* h = body.data() + pos;
        const uint64_t size = version == 4 ? tagbytes::syncsafe32(h + 4) : tagbytes::be32(h + 4);
        if (size > body.size() - pos - 10) break;
        frames.push_back({body.substr(pos, 4), tagbytes::be16(h + 8), body.substr(pos + 10, size_t(size))});
        pos += 10 + size_t(size);
    }
    return frames;
}

// The frames whose field is replaced when it is among the changed fields.
uint32_t fieldOfFrame(std::string_view id) {
    if (id == "TIT2") return kTagTitle;
    if (id == "TPE1") return kTagArtist;
    if (id == "TALB") return kTagAlbum;
    if (id == "TPE2") return kTagAlbumArtist;
    if (id == "TDRC") return kTagYear;
    if (id == "TCON") return kTagGenre;
    if (id == "TRCK") return kTagTrack;
    if (id == "TPOS") return kTagDisc;
    return 0;
}

// Version 2.3 date frames: folded into "TDRC".
bool isOldDateFrame(std::string_view id) {
    return id == "TYER" || id == "TDAT" || id == "TIME" || id == "TRDA";
}

std::string digitsOf(std::string_view text, size_t count) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits.size() == count ? digits : std::string();
}

// "TYER" 2003, "TDAT" 1205 (day, month), "TIME" 1530 → "2003-05-12T15:30".
std::string dateFromVersion3(std::string_view year, std::string_view dayMonth, std::string_view time) {
    std::string date = digitsOf(year, 4);
    if (date.empty()) return {};
    const std::string dm = digitsOf(dayMonth, 4);
    if (dm.empty()) return date;
    date += "-" + dm.substr(2, 2) + "-" + dm.substr(0, 2);
    const std::string hm = digitsOf(time, 4);
    if (!hm.empty()) date += "T" + hm.substr(0, 2) + ":" + hm.substr(2, 2);
    return date;
}

// The text frames of the changed fields that have a value.
std::string changedTextFrames(const TrackTags& t, uint32_t fields) {
    std::string out;
    auto add = [&](uint32_t field, const char* id, const std::string& value) {
        if ((fields & field) && !value.empty()) out += id3TextFrame(id, value);
    };
    add(kTagTitle, "TIT2", t.title);
    add(kTagArtist, "TPE1", t.artist);
    add(kTagAlbum, "TALB", t.album);
    add(kTagAlbumArtist, "TPE2", t.albumArtist);
    add(kTagYear, "TDRC", t.year);
    add(kTagGenre, "TCON", t.genre);
    add(kTagTrack, "TRCK", numberPair(t.trackNo, t.trackTotal));
    add(kTagDisc, "TPOS", numberPair(t.discNo, t.discTotal));
    return out;
}

// Frames of a tag whose frames can be copied (2.3 or 2.4, not unsynchronised as a whole).
void copyFrames(std::string_view oldTag, uint32_t fields, const CoverChange& cover, std::string& texts,
                std::string& pictures) {
    const auto version = uint8_t(oldTag[3]);
    std::string year, dayMonth, time;
    bool hasTdrc = false;
    for (const RawFrame& f : rawFrames(oldTag)) {
        // Version 2.3 frames with format flags (compression, encryption, grouping) would change
        // meaning under version 2.4's flag layout: they are not copied.
        if (version == 3 && (f.flags & 0xFF) != 0) continue;
        if (isOldDateFrame(f.id)) {
            if (f.id == "TYER") year = id3TextValue(f.data);
            if (f.id == "TDAT") dayMonth = id3TextValue(f.data);
            if (f.id == "TIME") time = id3TextValue(f.data);
            continue;
        }
        if (fields & fieldOfFrame(f.id)) continue;
        hasTdrc = hasTdrc || f.id == "TDRC";
        const uint16_t flags = version == 4 ? f.flags : 0;
        if (f.id == "APIC") {
            if (cover.action == CoverChange::Action::Keep) pictures += id3Frame(f.id, f.data, flags);
            continue;
        }
        texts += id3Frame(f.id, f.data, flags);
    }
    if (!(fields & kTagYear) && !hasTdrc) {
        const std::string date = dateFromVersion3(year, dayMonth, time);
        if (!date.empty()) texts += id3TextFrame("TDRC", date);
    }
}

// Tags whose frames cannot be copied (version 2.2, unsynchronised): the fields as the reader saw
// them, and the front picture of the tag itself.
void carryReadFields(std::string_view oldTag, uint32_t fields, const CoverChange& cover, std::string& texts,
                     std::string& pictures) {
    TagCollector c;
    parseId3v2(oldTag, c);
    texts += changedTextFrames(c.tags, kTagAllFields & ~fields);
    if (cover.action == CoverChange::Action::Keep) {
        const std::string picture = id3v2Cover(oldTag);
        if (!picture.empty()) pictures += id3PictureFrame(picture);
    }
}

uint32_t decodeUtf8(std::string_view s, size_t& i) {
    const auto b = uint8_t(s[i++]);
    if (b < 0x80) return b;
    const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    uint32_t cp = b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (uint8_t(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = cp << 6 | (uint8_t(s[i++]) & 0x3F);
    }
    return cp;
}

void putField(std::string& tail, size_t at, size_t length, const std::string& utf8) {
    const std::string latin1 = utf8ToLatin1(utf8);
    for (size_t i = 0; i < length; ++i) tail[at + i] = i < latin1.size() ? latin1[i] : '\0';
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && upperAscii(a) == upperAscii(b);
}

}  // namespace

std::string utf8ToLatin1(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = decodeUtf8(text, i);
        out += cp <= 0xFF ? char(cp) : '?';
    }
    return out;
}

std::string planMp3Head(std::string_view oldTag, const TrackTags& tags, uint32_t fields, const CoverChange& cover,
                        HeadPlan& plan) {
    if (!oldTag.empty() && (oldTag.size() < 10 || oldTag.substr(0, 3) != "ID3")) return kId3DamagedText;
    std::string texts = changedTextFrames(tags, fields), pictures;
    if (!oldTag.empty()) {
        const auto version = uint8_t(oldTag[3]);
        const bool unsynchronised = uint8_t(oldTag[5]) & 0x80;
        if ((version == 3 || version == 4) && !unsynchronised)
            copyFrames(oldTag, fields, cover, texts, pictures);
        else
            carryReadFields(oldTag, fields, cover, texts, pictures);
    }
    if (cover.action == CoverChange::Action::Replace) pictures += id3PictureFrame(cover.image);
    // Text before pictures: a reader that reads only the start of a large tag still finds it.
    const std::string frames = texts + pictures;
    if (frames.size() + kNewHeadPadding >= (1u << 28)) return kCoverTooLargeText;
    plan.inPlace = !oldTag.empty() && frames.size() + 10 <= oldTag.size();
    plan.head = id3Tag(frames, plan.inPlace ? oldTag.size() - 10 - frames.size() : kNewHeadPadding);
    return {};
}

void updateId3v1Tail(std::string& tail, const TrackTags& t, uint32_t fields) {
    if (tail.size() != 128 || tail.compare(0, 3, "TAG") != 0) return;
    if (fields & kTagTitle) putField(tail, 3, 30, t.title);
    if (fields & kTagArtist) putField(tail, 33, 30, t.artist);
    if (fields & kTagAlbum) putField(tail, 63, 30, t.album);
    if (fields & kTagYear) putField(tail, 93, 4, t.year);
    if (fields & kTagTrack) {
        tail[125] = 0;
        tail[126] = char(std::clamp(t.trackNo, 0, 255));
    }
    if (fields & kTagGenre) {
        if (t.genre.empty()) tail[127] = char(0xFF);
        for (uint32_t i = 0; !t.genre.empty() && !genreName(i).empty(); ++i)
            if (equalsIgnoringAsciiCase(genreName(i), t.genre)) {
                tail[127] = char(i);
                break;
            }
    }
}
