// MP4 atoms: duration from "mvhd", tags from "udta" → "meta" → "ilst", the cover from "covr";
// and the WAV duration, the other container read for one value only.
#include <cstring>

#include "library/TagBytes.h"
#include "library/TagParsers.h"

namespace {

using tagbytes::be16;
using tagbytes::be32;
using tagbytes::be64;
using tagbytes::le32;

// Calls visit(type, body) for each atom in `data`; size 1 means a 64-bit size follows, size 0
// runs to the end. Stops at the first size outside the data.
template <class Visit>
void walkAtoms(std::string_view data, Visit&& visit) {
    size_t pos = 0;
    while (data.size() - pos >= 8) {
        uint64_t size = be32(data.data() + pos);
        const std::string_view type = data.substr(pos + 4, 4);
        size_t header = 8;
        if (size == 1) {
            if (data.size() - pos < 16) return;
            size = be64(data.data() + pos + 8);
            header = 16;
        } else if (size == 0) {
            size = data.size() - pos;
        }
        if (size < header || size > data.size() - pos) return;
        if (!visit(type, data.substr(pos + header, size_t(size - header)))) return;
        pos += size_t(size);
    }
}

// The payload of an item's "data" atom (after its type and locale).
std::string_view itemData(std::string_view item) {
    std::string_view payload;
    bool found = false;
    walkAtoms(item, [&](std::string_view type, std::string_view body) {
        if (type != "data" || body.size() < 8) return true;
        payload = body.substr(8);
        found = true;
        return false;
    });
    return found ? payload : std::string_view();
}

// Calls visit(itemType, item) for each entry of udta → meta → ilst.
template <class Visit>
void walkItems(std::string_view moov, Visit&& visit) {
    walkAtoms(moov, [&](std::string_view type, std::string_view udta) {
        if (type != "udta") return true;
        walkAtoms(udta, [&](std::string_view t2, std::string_view meta) {
            if (t2 != "meta" || meta.size() < 4) return true;
            walkAtoms(meta.substr(4), [&](std::string_view t3, std::string_view ilst) {
                if (t3 == "ilst") walkAtoms(ilst, visit);
                return true;
            });
            return true;
        });
        return true;
    });
}

}  // namespace

void parseMp4Moov(std::string_view moov, TagCollector& c) {
    TrackTags& t = c.tags;
    walkAtoms(moov, [&](std::string_view type, std::string_view b) {
        if (type != "mvhd" || b.empty()) return true;
        uint64_t scale = 0, duration = 0;
        if (b[0] == 1 && b.size() >= 32) {
            scale = be32(b.data() + 20);
            duration = be64(b.data() + 24);
        } else if (b[0] == 0 && b.size() >= 20) {
            scale = be32(b.data() + 12);
            duration = be32(b.data() + 16);
        }
        if (scale > 0) t.duration = saneDuration(double(duration) / double(scale));  // a scale of 0 gives 0
        return true;
    });
    bool genreFromText = false;
    walkItems(moov, [&](std::string_view type, std::string_view item) {
        const std::string_view data = itemData(item);
        auto text = [&] { return trimTag(utf8OrLatin1(data)); };
        // "\251" is the byte 0xA9 (©) that starts the names of the text items.
        if (type == "\251nam")
            t.title = text();
        else if (type == "\251ART")
            t.artist = text();
        else if (type == "aART")
            t.albumArtist = text();
        else if (type == "\251alb")
            t.album = text();
        else if (type == "\251day")
            setYear(c, text());
        else if (type == "\251gen") {
            t.genre = normaliseGenre(text());
            genreFromText = true;
        } else if (type == "gnre") {
            if (data.size() >= 2 && t.genre.empty() && !genreFromText) {
                const uint16_t index = be16(data.data());
                if (index >= 1) t.genre = std::string(genreName(index - 1u));
            }
        } else if (type == "trkn" || type == "disk") {
            if (data.size() >= 6) {
                (type == "trkn" ? t.trackNo : t.discNo) = be16(data.data() + 2);
                (type == "trkn" ? t.trackTotal : t.discTotal) = be16(data.data() + 4);
            }
        } else if (type == "covr") {
            if (!data.empty()) t.hasCover = true;
        } else if (type == "----") {
            std::string name;
            walkAtoms(item, [&](std::string_view sub, std::string_view body) {
                if (sub == "name" && body.size() >= 4) name = upperAscii(body.substr(4));
                return true;
            });
            if (!name.empty()) applyGainTag(c, name, utf8OrLatin1(data));
        }
        return true;
    });
}

std::string mp4Cover(std::string_view moov) {
    std::string cover;
    walkItems(moov, [&](std::string_view type, std::string_view item) {
        if (type != "covr") return true;
        cover = std::string(itemData(item));
        return cover.empty();
    });
    return cover;
}

double wavDuration(std::string_view b) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return 0;
    uint32_t bytesPerSecond = 0;
    size_t pos = 12;
    while (b.size() - pos >= 8) {
        const uint64_t size = le32(b.data() + pos + 4);
        const std::string_view id = b.substr(pos, 4);
        if (id == "fmt " && size >= 12 && b.size() - pos - 8 >= 12) {
            bytesPerSecond = le32(b.data() + pos + 8 + 8);
        } else if (id == "data") {
            // No rate yet ("data" before "fmt ") or a rate of 0 gives no duration.
            return bytesPerSecond > 0 ? saneDuration(double(size) / bytesPerSecond) : 0.0;
        }
        const uint64_t next = pos + 8 + size + (size & 1);
        if (next > b.size()) return 0;
        pos = size_t(next);
    }
    return 0;
}
