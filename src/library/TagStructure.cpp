// Measuring where a file's tags end and its audio begins, and which files the writer takes.
#include <cstring>

#include "library/TagBytes.h"
#include "library/TagEdit.h"
#include "library/TagParsers.h"

namespace {

// An MPEG audio frame header: sync, a known version and layer, a real bit rate and sample rate.
bool isMpegHeader(std::string_view b) {
    if (b.size() < 4) return false;
    const auto b1 = uint8_t(b[1]), b2 = uint8_t(b[2]);
    return uint8_t(b[0]) == 0xFF && (b1 & 0xE0) == 0xE0 && ((b1 >> 3) & 3) != 1 && ((b1 >> 1) & 3) != 0 &&
           (b2 >> 4) != 0 && (b2 >> 4) != 15 && ((b2 >> 2) & 3) != 3;
}

}  // namespace

bool isWritableStart(std::string_view first, std::string_view behindId3) {
    if (first.substr(0, 4) == "fLaC") return true;
    // A FLAC stream behind an ID3 tag is read from its FLAC blocks: an ID3 write would not show.
    if (first.substr(0, 3) == "ID3") return behindId3 != "fLaC";
    return isMpegHeader(first);
}

bool measureTagStructure(const ReadAt& read, uint64_t fileSize, TagStructure& out) {
    out = TagStructure{};
    out.fileSize = fileSize;
    const std::string first = read(0, 10);
    if (first.substr(0, 4) == "fLaC") {
        out.kind = TagKind::Flac;
        uint64_t end = 4;
        for (int blocks = 0;; ++blocks) {
            if (blocks >= kMaxFlacBlocks) return false;
            const std::string h = read(end, 4);
            if (h.size() < 4) return false;
            end += 4 + uint64_t(tagbytes::be24(h.data() + 1));
            if (end > fileSize) return false;
            if (uint8_t(h[0]) & 0x80) break;
        }
        out.headLength = end;
        return true;
    }
    out.kind = TagKind::Mp3;
    out.headLength = id3v2TotalSize(first);
    if (first.size() >= 3 && first.compare(0, 3, "ID3") == 0 && first.size() < 10) return false;
    if (out.headLength > fileSize) return false;
    if (fileSize - out.headLength >= 128) out.hasTail = read(fileSize - 128, 3) == "TAG";
    return true;
}
