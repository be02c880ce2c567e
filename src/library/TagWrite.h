// Writing tags into MP3 (ID3v2.4 and the ID3v1 tail) and FLAC files (Vorbis comments and
// PICTURE blocks), with a ".pvtags" backup of the old tags before every write, so a restore can put
// them back; the backup fingerprints the audio so a restore never pairs tags with other music.
// Only the fields the caller names are replaced; everything else in the file stays. Writes to one
// file are serialised; a rewrite goes through path + ".pulsoria-tmp" and a rename, so a failure
// at any moment leaves the original file whole. Blocking: call from a worker thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "library/Tags.h"

// The fields of TrackTags a write replaces (a bit set); the others stay as the file has them.
enum TagField : uint32_t {
    kTagTitle = 1u << 0,
    kTagArtist = 1u << 1,
    kTagAlbum = 1u << 2,
    kTagAlbumArtist = 1u << 3,
    kTagYear = 1u << 4,
    kTagGenre = 1u << 5,
    kTagTrack = 1u << 6,  // trackNo and trackTotal
    kTagDisc = 1u << 7,   // discNo and discTotal
    kTagAllFields = (1u << 8) - 1,
};

// What happens to the embedded front cover.
struct CoverChange {
    enum class Action { Keep, Replace, Remove };
    Action action = Action::Keep;
    std::string image;  // JPEG or PNG bytes for Replace, at most kMaxCoverBytes
};

inline constexpr uint64_t kMaxCoverBytes = 8388608;  // 8 MiB

// ---- user-visible texts (German; the translation table has the English) ----
inline constexpr const char* kTagFormatText = "In dieses Format kann Pulsoria keine Tags schreiben (nur MP3 und FLAC).";
inline constexpr const char* kCoverTooLargeText = "Das Cover ist zu groß (höchstens 8 MB).";
inline constexpr const char* kTagsDamagedText = "Datei ist beschädigt (Tags unvollständig).";
inline constexpr const char* kId3DamagedText = "Datei ist beschädigt (ID3-Tag unvollständig).";
inline constexpr const char* kFlacDamagedText = "Datei ist beschädigt (FLAC-Metadaten unvollständig).";
inline constexpr const char* kStreamInfoMissingText = "Datei ist beschädigt (STREAMINFO fehlt).";
inline constexpr const char* kBackupFailedText = "Sicherung fehlgeschlagen: ";
inline constexpr const char* kCannotWriteText = "Datei kann nicht geschrieben werden.";
inline constexpr const char* kWriteFailedText = "Datei kann nicht geschrieben werden (voll oder schreibgeschützt?).";
inline constexpr const char* kFileInUseText =
    "Die Datei ist gerade geöffnet (wird sie abgespielt?). Später noch einmal versuchen.";
inline constexpr const char* kBackupUnreadableText = "Die Sicherung ist nicht lesbar.";
inline constexpr const char* kAudioChangedText =
    "Die Musik in der Datei hat sich seit der Sicherung geändert – die Tags passen nicht mehr dazu.";
inline constexpr const char* kNoBackupText = "Keine Sicherung der Tags gefunden.";

// The file starts with "fLaC", with an ID3v2 tag (not in front of FLAC) or with an MPEG audio
// frame header.
bool canWriteTags(const std::filesystem::path& path);

// Backs up the old tags into `backupFolder`, then writes the `fields` of `tags` and the cover
// change. Empty on success, else the text for the user (also logged).
std::string writeTags(const std::filesystem::path& path, const TrackTags& tags, uint32_t fields,
                      const CoverChange& cover, const std::filesystem::path& backupFolder);

// The newest backup of the file in the folder (by the time in its name, then its counter, then
// its modification time); empty when there is none.
std::filesystem::path findLatestBackup(const std::filesystem::path& path, const std::filesystem::path& backupFolder);

// Puts the tags of `backupFile` back after backing up the current ones; an empty `backupFile`
// gives kNoBackupText. Empty on success, else the text for the user.
std::string restoreTags(const std::filesystem::path& path, const std::filesystem::path& backupFile,
                        const std::filesystem::path& backupFolder);
