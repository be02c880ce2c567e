// ID3v2 (2.2, 2.3, 2.4) and ID3v1 tags.
#include <cstring>

#include "library/TagBytes.h"
#include "library/TagParsers.h"

namespace {

using tagbytes::be24;
using tagbytes::be32;
using tagbytes::syncsafe32;

// Length of a string in `encoding` up to (not including) its terminator, and the terminator's size.
size_t terminatedLength(std::string_view s, uint8_t encoding, size_t& terminator) {
    // UTF-16 encodings (1 and 2) end at a zero pair on an even offset, so a zero byte that
    // straddles two units is not taken. For example, the bytes 41 00 00 42 00 00 give length 4.
    // With no pair found, the terminator is 0 and the length is the whole string, which id3v2Cover
    // treats as a malformed frame.
    if (encoding == 1 || encoding == 2) {
        terminator = 2;
        for (size_t i = 0; i + 1 < s.size(); i += 2)
            if (s[i] == 0 && s[i + 1] == 0) return i;
        terminator = 0;
        return s.size();
    }
    // Encoding 0, UTF-8 (3) and any other byte end at the first single zero byte.
    terminator = 1;
    const size_t zero = s.find('\0');
    if (zero == std::string_view::npos) {
        terminator = 0;
        return s.size();
    }
    return zero;
}

// Decodes text after the encoding byte.
std::string decodeText(std::string_view s, uint8_t encoding) {
    // Single-byte encodings are cut at the first zero here. The UTF-16 cases pass everything on,
    // because utf16ToUtf8 itself stops at a zero unit.
    switch (encoding) {
        case 0:
            return latin1ToUtf8(s.substr(0, s.find('\0')));
        case 1:
            // The byte-order mark is dropped before decoding: FE FF selects big-endian and FF FE
            // little-endian.
            if (s.size() >= 2 && uint8_t(s[0]) == 0xFE && uint8_t(s[1]) == 0xFF) return utf16ToUtf8(s.substr(2), true);
            if (s.size() >= 2 && uint8_t(s[0]) == 0xFF && uint8_t(s[1]) == 0xFE) return utf16ToUtf8(s.substr(2), false);
            return utf16ToUtf8(s, false);  // no byte-order mark: little-endian
        case 2:
            return utf16ToUtf8(s, true);
        default:
            // UTF-8 (encoding 3) and any unknown encoding byte land here.
            return utf8OrLatin1(s.substr(0, s.find('\0')));
    }
}

// An empty body returns early so that body[0] is never read past the end.
std::string frameText(std::string_view body) {
    if (body.empty()) return {};
    return trimTag(decodeText(body.substr(1), uint8_t(body[0])));
}

// Each ID is matched in both its four-character form (2.3/2.4) and its three-character form (2.2).
// A repeated frame overwrites the earlier value, except the year, which setYear keeps once it is
// set.
void applyFrame(std::string_view id, std::string_view body, TagCollector& c) {
    TrackTags& t = c.tags;
    auto is = [&](const char* a, const char* b) { return id == a || id == b; };
    if (is("TIT2", "TT2"))
        t.title = frameText(body);
    else if (is("TPE1", "TP1"))
        t.artist = frameText(body);
    else if (is("TALB", "TAL"))
        t.album = frameText(body);
    else if (is("TPE2", "TP2"))
        t.albumArtist = frameText(body);
    else if (id == "TDRC" || id == "TYER" || id == "TYE")
        setYear(c, frameText(body));
    else if (is("TCON", "TCO"))
        t.genre = normaliseGenre(frameText(body));
    else if (is("TRCK", "TRK"))
        parseNumberPair(frameText(body), t.trackNo, &t.trackTotal);
    else if (is("TPOS", "TPA"))
        parseNumberPair(frameText(body), t.discNo, &t.discTotal);
    else if (is("APIC", "PIC"))
        t.hasCover = true;
    else if (is("TXXX", "TXX") && !body.empty()) {
        // The TXXX layout is the encoding byte, a description ended by a terminator in that
        // encoding, then the value. For example, "\0REPLAYGAIN_TRACK_GAIN\0-6.5 dB" gives that key
        // and "-6.5 dB", which applyGainTag stores as -6.5.
        const auto encoding = uint8_t(body[0]);
        const std::string_view rest = body.substr(1);
        size_t terminator = 0;
        const size_t descLength = terminatedLength(rest, encoding, terminator);
        // The key is uppercased so that the gain names match whatever case the description uses.
        const std::string key = upperAscii(trimTag(decodeText(rest.substr(0, descLength), encoding)));
        // Without a terminator, descLength spans the whole rest and terminator is 0, so substr
        // starts at the end and the value is empty.
        const std::string value = trimTag(decodeText(rest.substr(descLength + terminator), encoding));
        applyGainTag(c, key, value);
    }
}

// Unsynchronisation puts a zero byte after every 0xFF so that no false MPEG sync shows in the
// tag; undoing it drops the zero that follows each 0xFF.
std::string removeUnsynchronisation(std::string_view bytes) {
    // The output is never longer than the input, so one reservation is enough.
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        // Only a zero that directly follows FF is dropped: FF 00 E0 becomes FF E0, while FF 01 and
        // a trailing FF stay as they are.
        if (uint8_t(bytes[i]) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0) ++i;
    }
    return out;
}

// The data of one frame as its writer meant it: the fields its format flags add before the data
// skipped, and in version 2.4 its own unsynchronisation undone (the tag header's flag applies to
// every frame). False for compressed or encrypted frames, which are not read. `scratch` holds
// the data when it had to be rewritten.
bool frameData(std::string_view raw, uint8_t version, uint8_t format, bool tagUnsynchronised, std::string& scratch,
               std::string_view& data) {
    // Version 2.2 has no format flags, so it returns the raw frame unchanged.
    data = raw;
    if (version == 3) {
        if (format & 0xC0) return false;  // compressed (zlib) or encrypted
        if (format & 0x20) {              // grouping identity byte
            // A grouping flag on an empty frame leaves no byte to skip, so the frame is dropped.
            if (data.empty()) return false;
            data.remove_prefix(1);
        }
        return true;
    }
    if (version != 4) return true;
    if (format & 0x0C) return false;  // compressed (zlib) or encrypted
    if (format & 0x40) {              // grouping identity byte
        if (data.empty()) return false;
        data.remove_prefix(1);
    }
    // UINT64_MAX means there is no indicator, so the final truncation never shortens the data.
    uint64_t dataLength = UINT64_MAX;
    if (format & 0x01) {  // data length indicator: the size once the flags are undone
        if (data.size() < 4) return false;
        dataLength = syncsafe32(data.data());
        data.remove_prefix(4);
    }
    // In 2.4 the tag-level flag is undone here for each frame, since walkFrames leaves the headers
    // alone. scratch is reused, so `data` is only valid until the next frame.
    if ((format & 0x02) || tagUnsynchronised) {
        scratch = removeUnsynchronisation(data);
        data = scratch;
    }
    // The indicator can only shorten the data: 8 bytes with an indicator of 5 give 5 bytes, and an
    // indicator of 20 keeps 8.
    if (dataLength < data.size()) data = data.substr(0, size_t(dataLength));
    return true;
}

// Calls visit(id, data, version) for every frame of the tag until its end, padding, a bad size
// or visit returning false. Whole-tag unsynchronisation (versions 2.2 and 2.3) is undone before
// the walk, because there it covers the frame headers as well.
template <class Visit>
void walkFrames(std::string_view tag, Visit&& visit) {
    // The header is "ID3", a version byte, a revision byte, a flags byte and four syncsafe size
    // bytes, 10 bytes in all.
    if (tag.size() < 10 || std::memcmp(tag.data(), "ID3", 3) != 0) return;
    const auto version = uint8_t(tag[3]);
    const auto flags = uint8_t(tag[5]);
    if (version < 2 || version > 4) return;
    const bool unsynchronised = flags & 0x80;
    const uint64_t declared = syncsafe32(tag.data() + 6);
    // The body is clipped to the bytes actually given, so a tag whose declared size exceeds the
    // buffer still yields the frames that are present.
    std::string_view body = tag.substr(10, declared < tag.size() - 10 ? size_t(declared) : tag.size() - 10);
    std::string plainBody;
    // In 2.2/2.3 unsynchronisation also covers the frame headers, so it must be undone before any
    // frame size is read.
    if (unsynchronised && version < 4) {
        plainBody = removeUnsynchronisation(body);
        body = plainBody;
    }
    const size_t end = body.size();
    size_t pos = 0;
    // The 2.4 extended-header size is syncsafe and counts its own 4 bytes. The 2.3 size is plain
    // big-endian and excludes them, hence the +4.
    if ((flags & 0x40) && version >= 3) {  // extended header
        if (pos + 4 > end) return;
        const uint64_t size = version == 4 ? syncsafe32(body.data() + pos) : uint64_t(be32(body.data() + pos)) + 4;
        if (size > end - pos) return;
        pos += size_t(size);
    }
    // 2.2 headers are a 3-byte ID and a 3-byte size. Later versions use a 4-byte ID, a 4-byte size
    // and two flag bytes, the second of which is the format byte.
    const size_t headerSize = version == 2 ? 6 : 10;
    std::string scratch;
    // A zero byte where an ID should begin is padding, which ends the walk.
    while (pos + headerSize <= end && body[pos] != 0) {
        const char* h = body.data() + pos;
        const std::string_view id(h, version == 2 ? 3 : 4);
        const uint64_t size = version == 2 ? be24(h + 3) : version == 3 ? be32(h + 4) : syncsafe32(h + 4);
        const auto format = version == 2 ? uint8_t(0) : uint8_t(h[9]);
        pos += headerSize;
        // A size past the body stops the walk; frames already visited keep their effect.
        if (size > end - pos) return;
        std::string_view data;
        // Frames that frameData rejects are skipped and the walk goes on; only visit returning
        // false stops it.
        if (frameData(body.substr(pos, size_t(size)), version, format, unsynchronised, scratch, data) &&
            !visit(id, data, version))
            return;
        pos += size_t(size);
    }
}

}  // namespace

// Example: a syncsafe size of 1000 with the footer flag set gives 10 + 1000 + 10 = 1020 bytes.
uint64_t id3v2TotalSize(std::string_view head) {
    if (head.size() < 10 || std::memcmp(head.data(), "ID3", 3) != 0) return 0;
    return uint64_t(syncsafe32(head.data() + 6)) + 10 + ((uint8_t(head[5]) & 0x10) ? 10 : 0);
}

void parseId3v2(std::string_view tag, TagCollector& c) {
    walkFrames(tag, [&](std::string_view id, std::string_view body, int) {
        applyFrame(id, body, c);
        return true;
    });
}

std::string id3TextValue(std::string_view frameData) {
    return frameText(frameData);
}

// Each field is filled only when empty, so ID3v2 must be parsed first, as readMpeg does. Title,
// artist and album are 30 bytes each, followed by a 4-byte year and a genre index in the last
// byte.
bool parseId3v1(std::string_view b, TagCollector& c) {
    if (b.size() < 128 || std::memcmp(b.data(), "TAG", 3) != 0) return false;
    auto field = [&](size_t at, size_t len) {
        // Fields are zero-padded, so each is cut at its first zero before decoding and trimming.
        return trimTag(latin1ToUtf8(b.substr(at, len).substr(0, b.substr(at, len).find('\0'))));
    };
    TrackTags& t = c.tags;
    if (t.title.empty()) t.title = field(3, 30);
    if (t.artist.empty()) t.artist = field(33, 30);
    if (t.album.empty()) t.album = field(63, 30);
    if (t.year.empty()) t.year = firstYear(field(93, 4));
    if (t.genre.empty()) t.genre = std::string(genreName(uint8_t(b[127])));
    // A zero at byte 125 followed by a nonzero byte at 126 marks a track number; a value of 0 is
    // left unset.
    if (t.trackNo == 0 && b[125] == 0 && b[126] != 0) t.trackNo = uint8_t(b[126]);
    return true;
}

// Remembers the first picture with data and ends the walk at the first front cover.
std::string id3v2Cover(std::string_view tag) {
    std::string first;
    std::string front;
    walkFrames(tag, [&](std::string_view id, std::string_view body, int version) {
        if (id != "APIC" && id != "PIC") return true;
        if (body.size() < 2) return true;
        const auto encoding = uint8_t(body[0]);
        size_t pos = 1;
        // PIC has a fixed three-character image format, while APIC has a zero-terminated MIME
        // type.
        if (version == 2) {
            pos += 3;  // three-character image format
        } else {
            const size_t zero = body.find('\0', pos);
            if (zero == std::string_view::npos) return true;
            pos = zero + 1;
        }
        // At least the picture-type byte must remain.
        if (pos >= body.size()) return true;
        const auto type = uint8_t(body[pos++]);
        size_t terminator = 0;
        // The description uses the frame's encoding, so a UTF-16 description ends in two zero
        // bytes. A missing terminator drops the frame.
        const size_t descLength = terminatedLength(body.substr(pos), encoding, terminator);
        if (terminator == 0) return true;
        pos += descLength + terminator;
        const std::string_view data = body.substr(pos);
        if (data.empty()) return true;
        if (first.empty()) first = std::string(data);
        // Picture type 3 is the front cover, which takes precedence over the first picture.
        if (type == 3) {
            front = std::string(data);
            return false;
        }
        return true;
    });
    return front.empty() ? first : front;
}

namespace {

// Values are in kbit/s and indexed by the header's bitrate index. Indexes 0 and 15 are never used
// because mpegDuration skips those headers.
constexpr uint16_t kBitrates[2][16] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},  // MPEG-1 Layer III
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},      // MPEG-2 and 2.5 Layer III
};
// Rows are MPEG-1, MPEG-2 and MPEG-2.5; columns are the two sample-rate bits, with value 3
// rejected earlier.
constexpr uint32_t kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

}  // namespace

// Scans byte by byte and bases the result on the first header that passes the checks.
double mpegDuration(std::string_view s, uint64_t searchOffset, uint64_t fileSize, bool hasId3v1) {
    for (size_t i = 0; i + 4 <= s.size(); ++i) {
        const auto b0 = uint8_t(s[i]), b1 = uint8_t(s[i + 1]), b2 = uint8_t(s[i + 2]), b3 = uint8_t(s[i + 3]);
        if (b0 != 0xFF || (b1 & 0xE0) != 0xE0) continue;
        const int versionBits = (b1 >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
        const int layerBits = (b1 >> 1) & 3;    // 1 = Layer III
        const int bitrateIndex = b2 >> 4;
        const int rateIndex = (b2 >> 2) & 3;
        if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) continue;
        const bool mpeg1 = versionBits == 3;
        const uint32_t rate = kRates[mpeg1 ? 0 : versionBits == 2 ? 1 : 2][rateIndex];
        const bool mono = (b3 >> 6) == 3;
        // The Xing/Info tag follows the 4-byte header and the side information. For MPEG-1 stereo,
        // that puts it at 4 + 32 = 36.
        const size_t side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        const double samplesPerFrame = mpeg1 ? 1152 : 576;
        const std::string_view frame = s.substr(i);
        const size_t xing = 4 + side;
        if (frame.size() >= xing + 12 && (frame.substr(xing, 4) == "Xing" || frame.substr(xing, 4) == "Info")) {
            const uint32_t flags = be32(frame.data() + xing + 4);
            // Flag bit 1 means a frame count is present. For example, 10000 frames × 1152 samples
            // / 44100 Hz ≈ 261.2 s.
            if (flags & 1) return saneDuration(be32(frame.data() + xing + 8) * samplesPerFrame / rate);
        }
        if (frame.size() >= 36 + 18 && frame.substr(36, 4) == "VBRI")
            return saneDuration(be32(frame.data() + 36 + 14) * samplesPerFrame / rate);
        // Without a VBR header, the constant bit rate applies. For example, 5,000,000 audio bytes
        // × 8 / 128000 bit/s = 312.5 s.
        const uint64_t start = searchOffset + i;
        const uint64_t tail = hasId3v1 ? 128 : 0;
        // A frame starting inside the ID3v1 tail, or beyond the file size, gives no duration.
        if (fileSize < start + tail) return 0;
        const double kbps = kBitrates[mpeg1 ? 0 : 1][bitrateIndex];
        return saneDuration(double(fileSize - tail - start) * 8.0 / (kbps * 1000.0));
    }
    return 0;
}
