// The pure side of tag writing, over bytes already read: the tag structure of a file, the new
// ID3v2 head and ID3v1 tail of an MP3, the new metadata of a FLAC file, and the ".pvtags"
// backup format. TagWrite.cpp does the file work around them; tests and fuzzers call them directly.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "library/TagWrite.h"

enum class TagKind : uint8_t { Mp3 = 0, Flac = 1 };

// What writer and backup measure: the head (the ID3v2 tag with its footer, or "fLaC" with every
// metadata block up to the last), the ID3v1 tail and the audio between them.
struct TagStructure {
    TagKind kind = TagKind::Mp3;
    uint64_t headLength = 0;
    bool hasTail = false;  // MP3 only: the last 128 bytes start with "TAG"
    uint64_t fileSize = 0;
    uint64_t audioLength() const { return fileSize - headLength - (hasTail ? 128 : 0); }
};

inline constexpr int kMaxFlacBlocks = 1000;
inline constexpr uint64_t kMaxHeadBytes = 64ull << 20;  // larger heads are not backed up
inline constexpr size_t kNewHeadPadding = 4096;         // room left when a head must grow

// Reads `count` bytes at `offset` (fewer when the file is shorter).
using ReadAt = std::function<std::string(uint64_t offset, uint64_t count)>;

// Measures a file of `fileSize` bytes; false when its tags run past its end or cannot be walked.
bool measureTagStructure(const ReadAt& read, uint64_t fileSize, TagStructure& out);

// True when the file's first 10 bytes (and the 4 behind an ID3v2 tag there) make it one the
// writer takes: "fLaC", an ID3v2 tag not in front of FLAC, or an MPEG audio frame header.
bool isWritableStart(std::string_view first, std::string_view behindId3);

// A new head and whether it replaces the old one in place (same length) or needs a rewrite.
struct HeadPlan {
    std::string head;
    bool inPlace = false;
};

// ---- MP3 ----
// The new ID3v2.4 tag from the old one (empty when there was none): text frames for the changed
// fields first, the old frames that stay, then the pictures. Fits in place when it is no longer
// than the old tag (padded to its length), else gets kNewHeadPadding. Empty on success.
std::string planMp3Head(std::string_view oldTag, const TrackTags& tags, uint32_t fields, const CoverChange& cover,
                        HeadPlan& plan);
// Updates an ID3v1 tail ("TAG" + 125 bytes) in place with the changed fields.
void updateId3v1Tail(std::string& tail, const TrackTags& tags, uint32_t fields);
// UTF-8 to ISO 8859-1: characters above U+00FF (and broken bytes) become "?".
std::string utf8ToLatin1(std::string_view text);

// ---- FLAC ----
// The new "fLaC" head from the old one: STREAMINFO, the new VORBIS_COMMENT, the other blocks,
// the pictures, then PADDING where it fits in place. Empty on success.
std::string planFlacHead(std::string_view oldHead, const TrackTags& tags, uint32_t fields, const CoverChange& cover,
                         HeadPlan& plan);

// ---- backups ----
struct TagBackup {
    std::string path;  // absolute, UTF-8
    TagKind kind = TagKind::Mp3;
    uint64_t audioLength = 0;
    uint64_t fingerprint = 0;  // FNV-1a 64 over the first min(audioLength, 65536) audio bytes
    std::string head;
    bool hasTail = false;
    std::string tail;  // 128 bytes when hasTail
};
inline constexpr uint64_t kFingerprintBytes = 65536;

std::string serializeBackup(const TagBackup& backup);
// False for anything but one whole backup.
bool parseBackup(std::string_view bytes, TagBackup& out);
// "%Y%m%d-%H%M%S_" + file name + ".pvtags", or with "n_" after the time for n = 1 … 99.
std::string backupFileName(const std::tm& localTime, std::string_view fileName, int counter);
// For a backup file name of `fileName`: its time stamp ("YYYYMMDD-HHMMSS") and counter; false
// when the name belongs to no backup of that file.
bool parseBackupFileName(std::string_view name, std::string_view fileName, std::string& stamp, int& counter);
