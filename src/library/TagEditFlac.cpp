// The new metadata of a FLAC file: the block list with one VORBIS_COMMENT right after STREAMINFO
// (entries of unchanged fields kept), the pictures, and PADDING where the head can stay in place.
#include <algorithm>
#include <vector>

#include "library/Id3Builder.h"
#include "library/TagBytes.h"
#include "library/TagEdit.h"
#include "library/TagText.h"

namespace {

// These are block type codes, held in the low seven bits of each metadata block header's first
// byte.
enum BlockType : uint8_t { kStreamInfo = 0, kPadding = 1, kVorbisComment = 4, kPicture = 6 };
// The largest body a 24-bit block length can state (2^24 − 1).
constexpr uint32_t kMaxBlockBytes = 16777215;

struct Block {
    // The body is a view into oldHead or into a local string, so a Block must not outlive the text
    // it points into.
    uint8_t type = 0;
    std::string_view body;
};

void putLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
// Vorbis comment lengths are little-endian while the picture block's fields are big-endian, hence
// both writers.
void putBe32(std::string& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// The Vorbis comment keys that belong to a field.
uint32_t fieldOfKey(std::string_view key) {
    // Callers pass keys upper-cased. Several keys map to one field, so changing the track drops
    // TRACKNUMBER, TRACKTOTAL and TOTALTRACKS alike; an unknown key gives 0 and its entry stays.
    if (key == "TITLE") return kTagTitle;
    if (key == "ARTIST") return kTagArtist;
    if (key == "ALBUM") return kTagAlbum;
    if (key == "ALBUMARTIST" || key == "ALBUM ARTIST") return kTagAlbumArtist;
    if (key == "DATE" || key == "YEAR") return kTagYear;
    if (key == "GENRE") return kTagGenre;
    if (key == "TRACKNUMBER" || key == "TRACKTOTAL" || key == "TOTALTRACKS") return kTagTrack;
    if (key == "DISCNUMBER" || key == "DISCTOTAL" || key == "TOTALDISCS") return kTagDisc;
    return 0;
}

// The old block's vendor and the entries that stay (as far as the block is whole).
void keptComments(std::string_view b, uint32_t fields, std::string& vendor, std::vector<std::string_view>& kept) {
    // Every length is checked against the bytes left before it is used, so a cut-off block yields
    // the vendor and entries that were whole up to that point.
    if (b.size() < 4) return;
    const uint64_t vendorLength = tagbytes::le32(b.data());
    if (vendorLength > b.size() - 4) return;
    vendor = std::string(b.substr(4, size_t(vendorLength)));
    size_t pos = 4 + size_t(vendorLength);
    if (b.size() - pos < 4) return;
    const uint32_t count = tagbytes::le32(b.data() + pos);
    pos += 4;
    // The loop also stops when fewer than 4 bytes remain, so a count larger than the entries
    // present reads nothing extra.
    for (uint32_t i = 0; i < count && b.size() - pos >= 4; ++i) {
        const uint64_t length = tagbytes::le32(b.data() + pos);
        pos += 4;
        if (length > b.size() - pos) return;
        const std::string_view entry = b.substr(pos, size_t(length));
        pos += size_t(length);
        const size_t eq = entry.find('=');
        // Entries without "=" are dropped, as are entries of changed fields. With kTagTrack
        // changed, "tracktotal=12" goes because its key is upper-cased first.
        if (eq == std::string_view::npos || (fields & fieldOfKey(upperAscii(entry.substr(0, eq))))) continue;
        kept.push_back(entry);
    }
}

std::string commentBlock(std::string_view oldBlock, bool hadOld, const TrackTags& t, uint32_t fields) {
    // Without an old block a fixed vendor string is used. With one, the vendor starts empty and
    // takes the old vendor only if its length fits.
    std::string vendor = hadOld ? std::string() : std::string("Pulsoria");
    std::vector<std::string_view> kept;
    if (hadOld) keptComments(oldBlock, fields, vendor, kept);
    std::vector<std::string> added;
    // A changed field whose value is empty (or a number ≤ 0) adds nothing, so clearing a field
    // only removes its old entries.
    auto text = [&](uint32_t field, const char* key, const std::string& value) {
        if ((fields & field) && !value.empty()) added.push_back(std::string(key) + "=" + value);
    };
    auto number = [&](uint32_t field, const char* key, int32_t value) {
        if ((fields & field) && value > 0) added.push_back(std::string(key) + "=" + std::to_string(value));
    };
    text(kTagTitle, "TITLE", t.title);
    text(kTagArtist, "ARTIST", t.artist);
    text(kTagAlbum, "ALBUM", t.album);
    text(kTagAlbumArtist, "ALBUMARTIST", t.albumArtist);
    text(kTagYear, "DATE", t.year);
    text(kTagGenre, "GENRE", t.genre);
    number(kTagTrack, "TRACKNUMBER", t.trackNo);
    number(kTagTrack, "TRACKTOTAL", t.trackTotal);
    number(kTagDisc, "DISCNUMBER", t.discNo);
    number(kTagDisc, "DISCTOTAL", t.discTotal);
    std::string body;
    putLe32(body, uint32_t(vendor.size()));
    body += vendor;
    putLe32(body, uint32_t(kept.size() + added.size()));
    for (std::string_view entry : kept) {
        putLe32(body, uint32_t(entry.size()));
        body += entry;
    }
    for (const std::string& entry : added) {
        putLe32(body, uint32_t(entry.size()));
        body += entry;
    }
    return body;
}

std::string pictureBlock(std::string_view image) {
    std::string body;
    const std::string_view mime = imageMime(image);
    // Type 3 marks the front cover, the same type planFlacHead's Replace removes from the old
    // pictures.
    putBe32(body, 3);  // front cover
    putBe32(body, uint32_t(mime.size()));
    body += mime;
    putBe32(body, 0);                              // empty description
    for (int i = 0; i < 4; ++i) putBe32(body, 0);  // width, height, depth, colours: unknown
    putBe32(body, uint32_t(image.size()));
    body += image;
    return body;
}

void appendBlock(std::string& out, uint8_t type, std::string_view body, bool last) {
    // Header byte: type in the low seven bits, 0x80 on the last block; then a 24-bit big-endian
    // length, which callers keep within kMaxBlockBytes.
    out.push_back(char(type | (last ? 0x80 : 0)));
    out.push_back(char((body.size() >> 16) & 0xFF));
    out.push_back(char((body.size() >> 8) & 0xFF));
    out.push_back(char(body.size() & 0xFF));
    out.append(body);
}

}  // namespace

std::string planFlacHead(std::string_view oldHead, const TrackTags& tags, uint32_t fields, const CoverChange& cover,
                         HeadPlan& plan) {
    if (oldHead.substr(0, 4) != "fLaC") return kFlacDamagedText;
    std::vector<Block> blocks;
    size_t pos = 4;
    for (bool last = false; !last;) {
        // The walk ends at the block flagged last. Checking the 4 header bytes first keeps the
        // read inside oldHead, and kMaxFlacBlocks bounds the loop.
        if (oldHead.size() - pos < 4 || blocks.size() >= size_t(kMaxFlacBlocks)) return kFlacDamagedText;
        const uint8_t type = uint8_t(oldHead[pos]) & 0x7F;
        last = uint8_t(oldHead[pos]) & 0x80;
        const uint32_t length = tagbytes::be24(oldHead.data() + pos + 1);
        if (oldHead.size() - pos - 4 < length) return kFlacDamagedText;
        blocks.push_back({type, oldHead.substr(pos + 4, length)});
        pos += 4 + length;
    }
    // blocks is never empty here, because the loop either adds a block or returns.
    if (blocks.front().type != kStreamInfo) return kStreamInfoMissingText;

    std::string_view oldComment;
    bool hadComment = false;
    std::vector<Block> kept;
    // Starting at 1 skips STREAMINFO. Old PADDING is dropped, and only the first VORBIS_COMMENT is
    // read; all of them give way to one new block.
    for (size_t i = 1; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        if (b.type == kPadding) continue;
        if (b.type == kVorbisComment) {
            if (!hadComment) oldComment = b.body;
            hadComment = true;
            continue;
        }
        if (b.type == kPicture) {
            if (cover.action == CoverChange::Action::Remove) continue;
            // Replace drops only pictures whose first four bytes, read big-endian, say type 3;
            // other pictures stay. Remove drops every picture.
            if (cover.action == CoverChange::Action::Replace && b.body.size() >= 4 &&
                tagbytes::be32(b.body.data()) == 3)
                continue;
        }
        kept.push_back(b);
    }
    const std::string comment = commentBlock(oldComment, hadComment, tags, fields);
    const std::string picture = cover.action == CoverChange::Action::Replace ? pictureBlock(cover.image) : "";
    // Either block too large for a 24-bit length stops the plan before any output is built.
    if (comment.size() > kMaxBlockBytes || picture.size() > kMaxBlockBytes) return kCoverTooLargeText;

    std::vector<Block> out;
    // Output order: STREAMINFO, the new comment, kept blocks in their old order, then the new
    // picture.
    out.push_back(blocks.front());
    out.push_back({kVorbisComment, comment});
    out.insert(out.end(), kept.begin(), kept.end());
    if (!picture.empty()) out.push_back({kPicture, picture});
    size_t newLength = 0;
    for (const Block& b : out) newLength += 4 + b.body.size();
    // Both lengths leave out the "fLaC" marker and count each block's 4-byte header.
    const size_t oldLength = oldHead.size() - 4;

    // Same length: in place as it is; room for a PADDING block: in place with it; else rewrite.
    plan.inPlace = newLength == oldLength || newLength + 4 <= oldLength;
    // region is the PADDING total including headers. Old 1000, new 900: in place, one PADDING
    // block with a 96-byte body. New 998: 2 bytes cannot hold a header, so the head is rewritten
    // with 4096 + 4. New 1000: no padding, and the last real block carries the last flag.
    size_t region = newLength == oldLength ? 0 : plan.inPlace ? oldLength - newLength : kNewHeadPadding + 4;
    plan.head = "fLaC";
    for (size_t i = 0; i < out.size(); ++i)
        appendBlock(plan.head, out[i].type, out[i].body, region == 0 && i + 1 == out.size());
    // One PADDING block holds at most 16 MiB: a larger room takes several.
    while (region > 0) {
        // Above one block's limit, a chunk leaves at least 8 bytes, so the next block still has
        // its 4 header bytes. For region = kMaxBlockBytes + 5, the body is kMaxBlockBytes − 3 and
        // an empty PADDING block follows.
        const size_t body = region > kMaxBlockBytes + 4 ? std::min<size_t>(kMaxBlockBytes, region - 8) : region - 4;
        region -= body + 4;
        appendBlock(plan.head, kPadding, std::string(body, '\0'), region == 0);
    }
    // An empty string means success; plan holds the new head.
    return {};
}
