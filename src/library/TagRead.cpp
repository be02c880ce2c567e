// readTags and readCover: container detection and the bounded reads around the parsers, and
// the cover files of a track's folder.
#include <cstdio>
#include <cstring>

#include "library/TagBytes.h"
#include "library/TagParsers.h"
#include "library/Tags.h"

namespace {

constexpr size_t kKiB = 1024, kMiB = 1024 * 1024;
constexpr size_t kHeadLimit = 512 * kKiB;   // FLAC and Ogg heads, ID3v2 tags
constexpr size_t kTailLimit = 64 * kKiB;    // Ogg tails, WAV heads
constexpr size_t kFrameSearch = 16 * kKiB;  // MPEG frame search after the ID3v2 tag
constexpr size_t kMoovLimit = 32 * kMiB;    // MP4 "moov", for tags and cover alike
constexpr size_t kCoverLimit = 8 * kMiB;    // ID3v2 tags, FLAC and Ogg heads for pictures

// A read-only file with bounded reads at an offset.
class TagFile {
public:
    explicit TagFile(const std::filesystem::path& path) : file_(std::fopen(path.c_str(), "rbe")) {
        if (file_ && std::fseek(file_, 0, SEEK_END) == 0) {
            const long end = std::ftell(file_);
            size_ = end > 0 ? uint64_t(end) : 0;
        }
    }
    ~TagFile() {
        if (file_) std::fclose(file_);
    }
    TagFile(const TagFile&) = delete;
    TagFile& operator=(const TagFile&) = delete;

    bool ok() const { return file_ != nullptr; }
    uint64_t size() const { return size_; }
    // Up to `count` bytes at `offset` (fewer at the end of the file).
    std::string read(uint64_t offset, uint64_t count) const {
        std::string out;
        if (!file_ || offset >= size_) return out;
        if (count > size_ - offset) count = size_ - offset;
        out.resize(size_t(count));
        if (std::fseek(file_, long(offset), SEEK_SET) != 0) return {};
        out.resize(std::fread(out.data(), 1, out.size(), file_));
        return out;
    }

private:
    std::FILE* file_;
    uint64_t size_ = 0;
};

constexpr size_t kFirstRead = 64 * kKiB;  // most heads fit; more is read only when needed

// The FLAC stream's head from `start` ("fLaC" and its metadata blocks, found by walking their
// headers), up to `limit` bytes.
std::string readFlacHead(const TagFile& file, uint64_t start, size_t limit) {
    uint64_t end = 4;
    for (int blocks = 0; blocks < 100000 && end < limit; ++blocks) {
        const std::string h = file.read(start + end, 4);
        if (h.size() < 4) break;
        end += 4 + uint64_t(tagbytes::be24(h.data() + 1));
        if (uint8_t(h[0]) & 0x80) break;
    }
    return file.read(start, end < limit ? end : limit);
}

// The start of an Ogg file holding its first two packets, up to `limit` bytes.
std::string readOggHead(const TagFile& file, size_t limit) {
    std::string head = file.read(0, kFirstRead < limit ? kFirstRead : limit);
    if (head.size() == kFirstRead && !oggHeadComplete(head)) head = file.read(0, limit);
    return head;
}

enum class Container { Flac, Ogg, Mp4, Wav, Mpeg };

Container detect(std::string_view head) {
    if (head.substr(0, 4) == "fLaC") return Container::Flac;
    if (head.substr(0, 4) == "OggS") return Container::Ogg;
    if (head.size() >= 8 && head.substr(4, 4) == "ftyp") return Container::Mp4;
    if (head.substr(0, 4) == "RIFF") return Container::Wav;
    return Container::Mpeg;
}

// The body of the top-level "moov" atom when it exists and is at most `limit` bytes.
bool readMoov(const TagFile& file, size_t limit, std::string& moov) {
    uint64_t pos = 0;
    for (int atoms = 0; atoms < 100000 && pos + 8 <= file.size(); ++atoms) {
        const std::string h = file.read(pos, 16);
        if (h.size() < 8) return false;
        uint64_t size = tagbytes::be32(h.data());
        uint64_t header = 8;
        if (size == 1) {
            if (h.size() < 16) return false;
            size = tagbytes::be64(h.data() + 8);
            header = 16;
        } else if (size == 0) {
            size = file.size() - pos;
        }
        if (size < header || size > file.size() - pos) return false;
        if (h.compare(4, 4, "moov") == 0) {
            if (size - header > limit) return false;
            moov = file.read(pos + header, size - header);
            return moov.size() == size - header;
        }
        pos += size;
    }
    return false;
}

// Where a FLAC stream starts behind an ID3v2 tag of `tagSize` bytes; 0 when none does.
uint64_t flacBehindId3(const TagFile& file, uint64_t tagSize) {
    return tagSize > 0 && file.read(tagSize, 4) == "fLaC" ? tagSize : 0;
}

std::string readId3v2(const TagFile& file, uint64_t tagSize, size_t limit) {
    return file.read(0, tagSize < limit ? tagSize : limit);
}

void readMpeg(const TagFile& file, std::string_view head, TagCollector& c) {
    const uint64_t tagSize = id3v2TotalSize(head);
    if (const uint64_t flac = flacBehindId3(file, tagSize)) {
        parseFlacAfterId3(readId3v2(file, tagSize, kHeadLimit), readFlacHead(file, flac, kHeadLimit), c);
        return;
    }
    if (tagSize > 0) parseId3v2(readId3v2(file, tagSize, kHeadLimit), c);
    bool hasV1 = false;
    if (file.size() >= 128) hasV1 = parseId3v1(file.read(file.size() - 128, 128), c);
    c.tags.duration = mpegDuration(file.read(tagSize, kFrameSearch), tagSize, file.size(), hasV1);
}

std::string embeddedCover(const TagFile& file) {
    const std::string head = file.read(0, 10);
    switch (detect(head)) {
        case Container::Flac:
            return flacCover(readFlacHead(file, 0, kCoverLimit));
        case Container::Ogg:
            return oggCover(readOggHead(file, kCoverLimit));
        case Container::Mp4: {
            std::string moov;
            return readMoov(file, kMoovLimit, moov) ? mp4Cover(moov) : std::string();
        }
        case Container::Wav:
            return {};
        case Container::Mpeg: {
            const uint64_t tagSize = id3v2TotalSize(head);
            if (tagSize == 0) return {};
            const std::string id3 = readId3v2(file, tagSize, kCoverLimit);
            if (const uint64_t flac = flacBehindId3(file, tagSize))
                return flacAfterId3Cover(id3, readFlacHead(file, flac, kCoverLimit));
            return id3v2Cover(id3);
        }
    }
    return {};
}

}  // namespace

TrackTags readTags(const std::filesystem::path& path) {
    const TagFile file(path);
    if (!file.ok()) return {};
    TagCollector c;
    const std::string head = file.read(0, 10);
    switch (detect(head)) {
        case Container::Flac:
            parseFlac(readFlacHead(file, 0, kHeadLimit), c);
            break;
        case Container::Ogg: {
            const uint64_t tail = file.size() < kTailLimit ? file.size() : kTailLimit;
            parseOgg(readOggHead(file, kHeadLimit), file.read(file.size() - tail, tail), c);
            break;
        }
        case Container::Mp4: {
            std::string moov;
            if (readMoov(file, kMoovLimit, moov)) parseMp4Moov(moov, c);
            break;
        }
        case Container::Wav:
            c.tags.duration = wavDuration(file.read(0, kTailLimit));
            break;
        case Container::Mpeg:
            readMpeg(file, head, c);
            break;
    }
    return c.tags;
}

std::string readCover(const std::filesystem::path& path) {
    {
        const TagFile file(path);
        if (file.ok()) {
            std::string cover = embeddedCover(file);
            if (!cover.empty()) return cover;
        }
    }
    static constexpr const char* kNames[] = {"cover",  "folder", "front", "Cover",
                                             "Folder", "Front",  "album", "AlbumArt"};
    static constexpr const char* kExtensions[] = {".jpg", ".jpeg", ".png"};
    const std::filesystem::path folder = path.parent_path();
    for (const char* name : kNames) {
        for (const char* ext : kExtensions) {
            const std::filesystem::path candidate = folder / (std::string(name) + ext);
            std::error_code ec;
            if (!std::filesystem::is_regular_file(candidate, ec)) continue;
            const uint64_t size = std::filesystem::file_size(candidate, ec);
            if (ec || size == 0 || size > kCoverLimit) continue;
            const TagFile file(candidate);
            std::string bytes = file.read(0, size);
            if (bytes.size() == size) return bytes;
        }
    }
    return {};
}
