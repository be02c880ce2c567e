// Vorbis comments and the two containers that carry them: FLAC metadata blocks (also behind an
// ID3v2 tag) and Ogg (Vorbis and Opus) packets assembled across pages.
#include <cstring>
#include <vector>

#include "library/TagBytes.h"
#include "library/TagParsers.h"

namespace {

using tagbytes::be24;
using tagbytes::be32;
using tagbytes::le16;
using tagbytes::le32;
using tagbytes::le64;

// Calls visit(KEY, value) for each comment; stops at the first length outside the block.
template <class Visit>
void walkComments(std::string_view b, Visit&& visit) {
    // Needs the 4-byte vendor length at offset 0 before anything else; a shorter block yields no
    // comments.
    if (b.size() < 4) return;
    const uint64_t vendor = le32(b.data());
    // Both checks use subtraction from the remaining size, so a huge length cannot overflow. The
    // vendor string must fit and still leave 4 bytes for the comment count. Example: a 20-byte
    // block with vendor length 12 puts the count at bytes 16 to 19.
    if (vendor > b.size() - 4 || b.size() - 4 - vendor < 4) return;
    size_t pos = 4 + size_t(vendor);
    const uint32_t count = le32(b.data() + pos);
    pos += 4;
    for (uint32_t i = 0; i < count; ++i) {
        // Each entry needs its own 4-byte length. A count larger than the entries actually present
        // ends the walk here instead of reading past the block.
        if (b.size() - pos < 4) return;
        const uint64_t length = le32(b.data() + pos);
        pos += 4;
        // A length reaching past the block stops the whole walk, because every later offset would
        // be wrong.
        if (length > b.size() - pos) return;
        const std::string_view entry = b.substr(pos, size_t(length));
        pos += size_t(length);
        const size_t eq = entry.find('=');
        // Entries without '=' are skipped, but the walk goes on.
        if (eq == std::string_view::npos) continue;
        // Only the key is upper-cased. The value is everything after the first '=', so it may
        // itself contain '='.
        visit(upperAscii(entry.substr(0, eq)), entry.substr(eq + 1));
    }
}

// Only the identification packet and the comment packet are needed.
constexpr int kMaxPackets = 2;

// The first packets of the first logical stream of an Ogg file (as far as `head` reaches),
// with its serial number.
struct OggStart {
    // Each packet is reassembled from its lacing segments, possibly across several pages.
    std::vector<std::string> packets;
    uint32_t serial = 0;
    bool found = false;
};

// Walks pages from the start of `head` and stops at the first position that is not "OggS". Each
// page has a 27-byte header: serial at byte 14, segment count at byte 26, then one lacing byte per
// segment.
OggStart oggFirstPackets(std::string_view head) {
    OggStart s;
    std::string current;
    size_t pos = 0;
    while (pos + 27 <= head.size() && std::memcmp(head.data() + pos, "OggS", 4) == 0) {
        const char* page = head.data() + pos;
        const uint32_t serial = le32(page + 14);
        const size_t segments = uint8_t(page[26]);
        // The segment table must fit in `head` before the body can be located.
        if (pos + 27 + segments > head.size()) break;
        size_t body = pos + 27 + segments;
        size_t bodySize = 0;
        // bodySize is summed from all lacing values so that pages of other streams can be skipped
        // whole.
        for (size_t i = 0; i < segments; ++i) bodySize += uint8_t(page[27 + i]);
        // The first page seen fixes the stream; pages with any other serial are stepped over.
        if (!s.found) {
            s.serial = serial;
            s.found = true;
        }
        if (serial == s.serial) {
            for (size_t i = 0; i < segments; ++i) {
                const size_t lace = uint8_t(page[27 + i]);
                if (body + lace > head.size()) return s;  // truncated by the read limit
                current.append(head.data() + body, lace);
                body += lace;
                // A lacing value of 255 means the packet continues, and anything smaller ends it.
                // Example: a 300-byte packet is laced as 255 and 45. An unfinished packet stays in
                // `current` and carries over to the next page.
                if (lace < 255) {
                    s.packets.push_back(std::move(current));
                    current.clear();
                    // Returns as soon as two packets are complete; later pages are not looked at.
                    if (int(s.packets.size()) >= kMaxPackets) return s;
                }
            }
        }
        // Moves to the next page even when this one was skipped.
        pos += 27 + segments + bodySize;
    }
    return s;
}

// The Vorbis-comment block of an Ogg stream's second packet, and the rate and pre-skip.
struct OggInfo {
    bool vorbis = false, opus = false;
    uint32_t rate = 0;
    uint32_t preSkip = 0;
    uint32_t serial = 0;
    // Points into the packets of the OggStart it came from, so that OggStart must outlive this
    // view.
    std::string_view comments;
};

OggInfo oggInfo(const OggStart& s) {
    OggInfo info;
    info.serial = s.serial;
    if (s.packets.empty()) return info;
    const std::string& id = s.packets[0];
    // A Vorbis identification packet is type byte 1 plus "vorbis". The sample rate sits at offset
    // 12, after the 4-byte version and the channel byte.
    if (id.size() >= 16 && id[0] == 1 && id.compare(1, 6, "vorbis") == 0) {
        info.vorbis = true;
        info.rate = le32(id.data() + 12);
        // The comment packet is type byte 3 plus "vorbis". The comment block starts at byte 7; any
        // trailing bytes after the comments are ignored by walkComments.
        if (s.packets.size() > 1 && s.packets[1].size() >= 7 && s.packets[1][0] == 3 &&
            s.packets[1].compare(1, 6, "vorbis") == 0)
            info.comments = std::string_view(s.packets[1]).substr(7);
    } else if (id.size() >= 19 && id.compare(0, 8, "OpusHead") == 0) {
        info.opus = true;
        // Opus granule positions always count at 48 kHz, whatever rate the stream was encoded at.
        info.rate = 48000;
        // Pre-skip is the 16-bit little-endian value after the 8-byte magic, the version and the
        // channel count. It is subtracted from the final granule.
        info.preSkip = le16(id.data() + 10);
        // A second packet shorter than 8 bytes compares unequal here, so it gives no comments.
        if (s.packets.size() > 1 && s.packets[1].compare(0, 8, "OpusTags") == 0)
            info.comments = std::string_view(s.packets[1]).substr(8);
    }
    return info;
}

// Maps a character of the standard base64 alphabet to 0 to 63, and gives -1 for any other
// character.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string base64Decode(std::string_view text) {
    std::string out;
    // Every 4 characters give 3 bytes.
    out.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = base64Value(c);
        if (v < 0) continue;  // padding and line breaks
        // Each character adds 6 bits; after 4 characters the 24 bits are emitted as 3 bytes, high
        // byte first.
        bits = bits << 6 | uint32_t(v);
        if (++count == 4) {
            out += char(bits >> 16);
            out += char(bits >> 8);
            out += char(bits);
            bits = 0;
            count = 0;
        }
    }
    // Three leftover characters hold 18 bits, which give two bytes (bits 17 to 10 and 9 to 2); the
    // low 2 bits are padding. Two characters hold 12 bits, which give one byte. A single leftover
    // character cannot form a byte and is dropped.
    if (count == 3) {
        out += char(bits >> 10);
        out += char(bits >> 2);
    } else if (count == 2) {
        out += char(bits >> 4);
    }
    return out;
}

}  // namespace

// ---- Vorbis comments ----

void parseVorbisComments(std::string_view block, TagCollector& c) {
    TrackTags& t = c.tags;
    walkComments(block, [&](const std::string& key, std::string_view raw) {
        // Only the presence of a picture is noted here; decoding it is left to oggCover.
        if (key == "METADATA_BLOCK_PICTURE") {
            t.hasCover = true;
            return;
        }
        const std::string value = trimTag(utf8OrLatin1(raw));
        // A repeated key overwrites the earlier value, except the year, which setYear keeps from
        // its first occurrence. TRACKTOTAL or DISCTOTAL override a total taken from the number
        // pair only when they come later in the block.
        if (key == "TITLE")
            t.title = value;
        else if (key == "ARTIST")
            t.artist = value;
        else if (key == "ALBUM")
            t.album = value;
        else if (key == "ALBUMARTIST" || key == "ALBUM ARTIST")
            t.albumArtist = value;
        else if (key == "DATE" || key == "YEAR")
            setYear(c, value);
        else if (key == "GENRE")
            t.genre = normaliseGenre(value);
        else if (key == "TRACKNUMBER")
            parseNumberPair(value, t.trackNo, &t.trackTotal);
        else if (key == "TRACKTOTAL" || key == "TOTALTRACKS")
            t.trackTotal = leadingNumber(value);
        else if (key == "DISCNUMBER")
            parseNumberPair(value, t.discNo, &t.discTotal);
        else if (key == "DISCTOTAL" || key == "TOTALDISCS")
            t.discTotal = leadingNumber(value);
        else
            applyGainTag(c, key, value);
    });
}

// ---- FLAC ----

// Calls visit(type, body) for each metadata block after "fLaC" until the last one.
template <class Visit>
static void walkFlacBlocks(std::string_view head, Visit&& visit) {
    // Each block header is one flags byte (bit 7 marks the last block, the low 7 bits give the
    // type) followed by a 24-bit big-endian length.
    if (head.size() < 4 || std::memcmp(head.data(), "fLaC", 4) != 0) return;
    size_t pos = 4;
    // pos never passes head.size(), since it only advances by a length that was checked against
    // the remaining bytes. This keeps the subtraction from wrapping.
    while (head.size() - pos >= 4) {
        const auto flags = uint8_t(head[pos]);
        const uint32_t length = be24(head.data() + pos + 1);
        pos += 4;
        if (length > head.size() - pos) return;
        // The visitor returns false to end the walk early.
        if (!visit(flags & 0x7F, head.substr(pos, length))) return;
        pos += length;
        // The last-block flag ends the walk even if more bytes follow.
        if (flags & 0x80) return;
    }
}

void parseFlac(std::string_view head, TagCollector& c) {
    walkFlacBlocks(head, [&](int type, std::string_view b) {
        // Type 0 is STREAMINFO; bytes 10 to 17 must be present.
        if (type == 0 && b.size() > 17) {
            // The rate is 20 bits from byte 10, the sample count 36 bits from the low nibble of byte 13.
            const uint32_t rate = be24(b.data() + 10) >> 4;
            const uint64_t total = uint64_t(tagbytes::u8(b.data() + 13) & 0x0F) << 32 | be32(b.data() + 14);
            // Example: 441000 samples at 44100 Hz give 10 s. A zero rate leaves the duration
            // untouched.
            if (rate > 0) c.tags.duration = saneDuration(double(total) / rate);
        } else if (type == 4) {
            // Type 4 is the Vorbis comment block and type 6 a picture.
            parseVorbisComments(b, c);
        } else if (type == 6) {
            c.tags.hasCover = true;
        }
        return true;
    });
}

// Reads a FLAC picture block: picture type, MIME length and text, description length and text, 16
// bytes of dimensions, then the data length and data. All fields are big-endian.
bool parseFlacPicture(std::string_view b, uint32_t& type, std::string& data) {
    if (b.size() < 8) return false;
    type = be32(b.data());
    size_t pos = 4;
    const uint64_t mime = be32(b.data() + pos);
    pos += 4;
    // The MIME text must fit and still leave the 4-byte description length.
    if (mime > b.size() - pos || b.size() - pos - mime < 4) return false;
    pos += size_t(mime);
    const uint64_t desc = be32(b.data() + pos);
    pos += 4;
    // The description must fit and still leave the 16 bytes of dimensions plus the 4-byte data
    // length.
    if (desc > b.size() - pos || b.size() - pos - desc < 20) return false;
    pos += size_t(desc) + 16;  // width, height, depth, colours
    const uint64_t length = be32(b.data() + pos);
    pos += 4;
    // Empty or overrunning picture data is rejected.
    if (length == 0 || length > b.size() - pos) return false;
    data.assign(b.data() + pos, size_t(length));
    return true;
}

std::string flacCover(std::string_view head) {
    std::string first, front;
    walkFlacBlocks(head, [&](int type, std::string_view b) {
        // Returning true keeps walking; undecodable pictures are skipped the same way.
        if (type != 6) return true;
        uint32_t pictureType = 0;
        std::string data;
        if (!parseFlacPicture(b, pictureType, data)) return true;
        // Picture type 3 is the front cover. It wins at once and ends the walk; otherwise the
        // first valid picture of any type is kept.
        if (pictureType == 3) {
            front = std::move(data);
            return false;
        }
        if (first.empty()) first = std::move(data);
        return true;
    });
    return front.empty() ? first : front;
}

void parseFlacAfterId3(std::string_view id3Tag, std::string_view flacHead, TagCollector& c) {
    // The FLAC blocks are read first, so their values win. The ID3v2 tag only fills fields they
    // left empty.
    parseFlac(flacHead, c);
    TagCollector id3;
    parseId3v2(id3Tag, id3);
    fillMissingTags(c, id3);
}

std::string flacAfterId3Cover(std::string_view id3Tag, std::string_view flacHead) {
    std::string cover = flacCover(flacHead);
    // A cover inside the FLAC blocks is preferred over one in the ID3v2 tag.
    return cover.empty() ? id3v2Cover(id3Tag) : cover;
}

// ---- Ogg ----

void parseOgg(std::string_view head, std::string_view tail, TagCollector& c) {
    const OggStart start = oggFirstPackets(head);
    const OggInfo info = oggInfo(start);
    // Streams that are neither Vorbis nor Opus are left untouched.
    if (!info.vorbis && !info.opus) return;
    if (!info.comments.empty()) parseVorbisComments(info.comments, c);
    if (info.rate == 0) return;  // a rate of 0 gives no duration
    // The last page of the same stream with a real granule position ends the stream. Walk the
    // tail's pages forward (resynchronising on "OggS" after damage) and keep the last one.
    bool found = false;
    uint64_t lastGranule = 0;
    // The tail may begin in the middle of a page, so the scan starts at the first "OggS".
    size_t pos = tail.find("OggS");
    // A page header is 27 bytes; a shorter remainder ends the scan.
    while (pos != std::string_view::npos && tail.size() - pos >= 27) {
        const char* page = tail.data() + pos;
        const uint64_t granule = le64(page + 6);
        // A granule of all ones marks a page on which no packet ends. Such pages carry no
        // position, and neither do pages of other streams.
        if (le32(page + 14) == info.serial && granule != ~uint64_t(0)) {
            found = true;
            lastGranule = granule;
        }
        const size_t segments = uint8_t(page[26]);
        size_t next = pos + 27 + segments;
        // When the segment table runs past the tail, `next` already lies beyond it, so the check
        // below fails and a search follows.
        if (next <= tail.size()) {
            for (size_t i = 0; i < segments; ++i) next += uint8_t(page[27 + i]);
        }
        // Jumps straight to the next page when one starts where this one ends. Otherwise the scan
        // searches again one byte further on.
        if (next + 4 <= tail.size() && std::memcmp(tail.data() + next, "OggS", 4) == 0)
            pos = next;
        else
            pos = tail.find("OggS", pos + 1);
    }
    // Example for Opus: a granule of 480312 with a pre-skip of 312 gives 480000 / 48000 = 10 s. A
    // granule not above the pre-skip sets no duration.
    if (found && lastGranule > info.preSkip)
        c.tags.duration = saneDuration(double(lastGranule - info.preSkip) / info.rate);
}

std::string oggCover(std::string_view head) {
    const OggStart start = oggFirstPackets(head);  // owns the packets the comments point into
    const OggInfo info = oggInfo(start);
    std::string first, front;
    walkComments(info.comments, [&](const std::string& key, std::string_view value) {
        // Once a front cover is found, later entries are ignored, but the walk itself still runs
        // to the end.
        if (key != "METADATA_BLOCK_PICTURE" || !front.empty()) return;
        uint32_t type = 0;
        std::string data;
        // The comment value is base64 of a complete FLAC picture block.
        if (!parseFlacPicture(base64Decode(value), type, data)) return;
        if (type == 3)
            front = std::move(data);
        else if (first.empty())
            first = std::move(data);
    });
    return front.empty() ? first : front;
}

bool oggHeadComplete(std::string_view head) {
    const OggStart start = oggFirstPackets(head);
    // Two packets mean the comment packet is present.
    if (start.packets.size() >= kMaxPackets) return true;
    if (start.packets.empty()) return false;
    const OggInfo info = oggInfo(start);
    // A first packet that is neither Vorbis nor Opus needs nothing more. For a Vorbis or Opus
    // stream with only the identification packet, false means the comment packet lies beyond
    // `head`.
    return !info.vorbis && !info.opus;
}
