// The file work of tag writing: the lock per file, the backup before every change, in-place
// head writes and whole-file rewrites through a temporary file, and the restore.
#include "library/TagWrite.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <tuple>

#include "library/TagEdit.h"
#include "library/TagParsers.h"
#include "platform/AtomicFile.h"
#include "platform/DurableFile.h"
#include "platform/Fnv1a.h"
#include "platform/FolderListing.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kCopyChunk = 65536;
constexpr size_t kMaxBackups = 1000;
constexpr uint64_t kMaxBackupBytes = 524288000;  // 500 MiB
// Counters 0 to 99 allow 100 backup names for the same time stamp and file name.
constexpr int kMaxBackupCounter = 99;
constexpr const char* kTemporarySuffix = ".pulsoria-tmp";

// Opens the file and takes its exclusive lock. A writer before us may have renamed a new file
// over the path while we waited: then the lock is taken again on the file the path names now.
bool openLocked(const fs::path& path, DurableFile& file) {
    // After the lock is taken, isFileAt checks that the path still names the opened file. If
    // another writer replaced it, the loop opens and locks again, giving up after 100 tries.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!file.openRead(path) || !file.lockExclusive()) return false;
        if (file.isFileAt(path)) return true;
    }
    return false;
}

// The reader refers to `file`, so it must not outlive it. A failed read is not reported; the
// string is returned as readAt left it.
ReadAt readerOf(DurableFile& file) {
    return [&file](uint64_t offset, uint64_t count) {
        std::string out;
        file.readAt(offset, count, out);
        return out;
    };
}

// Hashes at most kFingerprintBytes of audio starting just after the head. restoreTags compares
// this hash to detect audio that changed since the backup.
uint64_t audioFingerprint(DurableFile& file, const TagStructure& s) {
    std::string audio;
    file.readAt(s.headLength, std::min(s.audioLength(), kFingerprintBytes), audio);
    return fnv1a64(audio);
}

std::string absoluteText(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // Falls back to the path as given when it cannot be made absolute. Normalising lets
    // findLatestBackup compare stored paths by plain text.
    return (ec ? path : absolute).lexically_normal().string();
}

// The current tags of the open file as a backup record; empty on success.
std::string readCurrentTags(DurableFile& file, const fs::path& path, TagStructure& s, TagBackup& b) {
    const int64_t size = file.size();
    // A head over kMaxHeadBytes is refused, which keeps every backup within the bound that
    // restoreTags reads.
    if (size < 0 || !measureTagStructure(readerOf(file), uint64_t(size), s) || s.headLength > kMaxHeadBytes)
        return kTagsDamagedText;
    b.path = absoluteText(path);
    b.kind = s.kind;
    b.audioLength = s.audioLength();
    b.fingerprint = audioFingerprint(file, s);
    if (!file.readAt(0, s.headLength, b.head)) return kTagsDamagedText;
    b.hasTail = s.hasTail;
    // The tail is cleared so that a reused record does not keep an earlier tail.
    b.tail.clear();
    // The tail is the last 128 bytes of the file.
    if (s.hasTail && !file.readAt(s.fileSize - 128, 128, b.tail)) return kTagsDamagedText;
    return {};
}

// Keeps the newest 1000 backups within 500 MiB (the newest always stays). Newest first; among
// equal times the later name first, so the order never depends on the folder.
void pruneBackups(const fs::path& folder) {
    std::vector<ListedFile> entries = listRegularFiles(folder);
    std::sort(entries.begin(), entries.end(), [](const ListedFile& a, const ListedFile& b) {
        return a.modifiedNs != b.modifiedNs ? a.modifiedNs > b.modifiedNs : a.name > b.name;
    });
    uint64_t total = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        total += entries[i].size;
        // The running total includes the removed files, so once the byte limit is passed every
        // older backup goes. Example: 300, 150 and 100 MiB give totals 300, 450 and 550, so the
        // third is removed. Index 0 is never removed.
        if (i >= kMaxBackups || (i > 0 && total > kMaxBackupBytes)) removeFileQuietly(folder / entries[i].name);
    }
}

// Writes the backup durably under a name no other backup has; empty on success.
std::string storeBackup(const TagBackup& backup, const fs::path& musicFile, const fs::path& folder) {
    const std::string failed = std::string(kBackupFailedText) + kCannotWriteText;
    ensureFolder(folder, true);
    const std::tm now = localTimeNow();
    DurableFile out;
    fs::path target;
    for (int counter = 0;; ++counter) {
        if (counter > kMaxBackupCounter) return failed;
        target = folder / backupFileName(now, musicFile.filename().string(), counter);
        // Exclusive creation fails on an existing name, which moves on to the next counter.
        if (out.createExclusive(target, 0600)) break;
        std::error_code ec;
        // A failure for a name that does not exist is a real error, not a collision, so trying
        // more names would not help.
        if (!fs::exists(target, ec)) {
            logWarn("Tag-Sicherung {}: {}", target.string(), out.error());
            return failed;
        }
    }
    // A backup that was not fully written and synced is removed, so no partial record is left.
    if (!out.writeAt(0, serializeBackup(backup)) || !out.sync() || !out.close()) {
        logWarn("Tag-Sicherung {}: {}", target.string(), out.error());
        out.closeQuietly();
        removeFileQuietly(target);
        return failed;
    }
    // Syncing the folder makes the new name itself durable.
    syncFolderOf(target);
    // Pruning runs after the new backup is written and synced.
    pruneBackups(folder);
    return {};
}

// Overwrites the head (one write) and the tail part in place, then syncs.
std::string writeInPlace(const fs::path& path, const std::string& head, const TagStructure& s,
                         const std::string* tail) {
    DurableFile out;
    // Writing at offset 0 leaves the audio intact only when head.size() equals s.headLength;
    // restoreTags checks this before calling.
    bool ok = out.openReadWrite(path) && out.writeAt(0, head);
    // The tail overwrites the existing 128 bytes, or is appended at the end when the file has
    // none.
    if (ok && tail && !tail->empty()) ok = out.writeAt(s.fileSize - (s.hasTail ? 128 : 0), *tail);
    // An empty tail given for a file that has one removes it by truncation. A null tail leaves the
    // end of the file unchanged.
    if (ok && tail && tail->empty() && s.hasTail) ok = out.truncate(s.fileSize - 128);
    ok = ok && out.sync() && out.close();
    if (!ok) {
        logWarn("Tags schreiben {}: {}", path.string(), out.error());
        return kCannotWriteText;
    }
    return {};
}

// The new head, the audio of the open file in 64-KiB chunks and the tail (when given) into
// path + ".pulsoria-tmp" with the original's mode, synced, renamed over the file; the folder
// synced after. Any failure removes the temporary file and leaves the original as it was.
std::string rewriteFile(const fs::path& path, DurableFile& source, const std::string& head, const TagStructure& s,
                        const std::string& tail) {
    const fs::path temporary = path.string() + kTemporarySuffix;
    DurableFile out;
    // The temporary file gets the original's permission mode.
    if (!out.createReplacing(temporary, source.mode())) {
        logWarn("Tags schreiben {}: {}", temporary.string(), out.error());
        return kCannotWriteText;
    }
    auto failWith = [&](const char* text, const std::string& reason) {
        logWarn("Tags schreiben {}: {}", path.string(), reason);
        out.closeQuietly();
        removeFileQuietly(temporary);
        return std::string(text);
    };
    if (!out.writeAt(0, head)) return failWith(kWriteFailedText, out.error());
    std::string chunk;
    const uint64_t audio = s.audioLength();
    for (uint64_t done = 0; done < audio; done += chunk.size()) {
        // Audio is copied from the locked, open source file, which is the same data that was
        // measured for this write.
        if (!source.readAt(s.headLength + done, std::min(kCopyChunk, audio - done), chunk))
            return failWith(kCannotWriteText, source.error());
        if (!out.writeAt(head.size() + done, chunk)) return failWith(kWriteFailedText, out.error());
    }
    // An empty tail writes none, so the new file ends with its audio.
    if (!tail.empty() && !out.writeAt(head.size() + audio, tail)) return failWith(kWriteFailedText, out.error());
    if (!out.sync() || !out.close()) return failWith(kWriteFailedText, out.error());
    std::string error;
    // A failed rename leaves the original untouched and removes the temporary file.
    if (!renameReplacing(temporary, path, error)) {
        removeFileQuietly(temporary);
        logWarn("Tags schreiben {}: {}", path.string(), error);
        return kFileInUseText;
    }
    syncFolderOf(path);
    return {};
}

// Logs a non-empty error and passes the text through unchanged, so an empty string still means
// success.
std::string logged(const fs::path& path, std::string text) {
    if (!text.empty()) logWarn("Tags: {} ({})", text, path.string());
    return text;
}

}  // namespace

bool canWriteTags(const fs::path& path) {
    DurableFile file;
    if (!file.openRead(path)) return false;
    std::string first, behind;
    // The first 10 bytes hold any ID3v2 header. When such a tag is present, the 4 bytes after it
    // are read as well, so isWritableStart can judge what lies behind the tag.
    file.readAt(0, 10, first);
    const uint64_t tag = id3v2TotalSize(first);
    if (tag > 0) file.readAt(tag, 4, behind);
    return isWritableStart(first, behind);
}

std::string writeTags(const fs::path& path, const TrackTags& tags, uint32_t fields, const CoverChange& cover,
                      const fs::path& backupFolder) {
    if (!canWriteTags(path)) return logged(path, kTagFormatText);
    if (cover.action == CoverChange::Action::Replace && cover.image.size() > kMaxCoverBytes)
        return logged(path, kCoverTooLargeText);
    DurableFile file;
    // The lock taken here stays held through the backup and the write, because `file` lives until
    // the function returns.
    if (!openLocked(path, file)) return logged(path, kCannotWriteText);
    TagStructure s;
    TagBackup old;
    if (std::string error = readCurrentTags(file, path, s, old); !error.empty()) return logged(path, error);
    // The backup is stored before any change; if it cannot be stored, nothing is written.
    if (std::string error = storeBackup(old, path, backupFolder); !error.empty()) return logged(path, error);

    HeadPlan plan;
    if (s.kind == TagKind::Flac) {
        if (std::string error = planFlacHead(old.head, tags, fields, cover, plan); !error.empty())
            return logged(path, error);
        // FLAC writes pass no tail, so the end of the file is never changed.
        return logged(
            path, plan.inPlace ? writeInPlace(path, plan.head, s, nullptr) : rewriteFile(path, file, plan.head, s, {}));
    }
    if (std::string error = planMp3Head(old.head, tags, fields, cover, plan); !error.empty())
        return logged(path, error);
    // The ID3v1 tail is updated on a copy of the old one.
    std::string tail = old.tail;
    updateId3v1Tail(tail, tags, fields);
    // In place, the tail is written only when the file already had one. A rewrite always passes
    // the updated tail.
    if (plan.inPlace) return logged(path, writeInPlace(path, plan.head, s, s.hasTail ? &tail : nullptr));
    return logged(path, rewriteFile(path, file, plan.head, s, tail));
}

fs::path findLatestBackup(const fs::path& path, const fs::path& backupFolder) {
    const std::string fileName = path.filename().string(), wanted = absoluteText(path);
    struct Candidate {
        std::string stamp;
        int counter;
        fs::file_time_type time;
        fs::path path;
    };
    std::optional<Candidate> best;
    std::error_code ec;
    // A missing or unreadable folder gives no entries, so the result is empty.
    for (const fs::directory_entry& e : fs::directory_iterator(backupFolder, ec)) {
        Candidate c;
        if (!parseBackupFileName(e.path().filename().string(), fileName, c.stamp, c.counter)) continue;
        DurableFile file;
        std::string header, stored;
        // A backup starts with the 8-byte "PVTAGS1\n" magic, followed by the stored path's length
        // as a 32-bit little-endian number and then the path itself.
        if (!file.openRead(e.path()) || !file.readAt(0, 12, header) || header.compare(0, 8, "PVTAGS1\n") != 0) continue;
        const uint32_t length = uint8_t(header[8]) | uint8_t(header[9]) << 8 | uint8_t(header[10]) << 16 |
                                uint32_t(uint8_t(header[11])) << 24;
        // Only backups of exactly this absolute path count, even if another file has the same
        // name.
        if (length != wanted.size() || !file.readAt(12, length, stored) || stored != wanted) continue;
        std::error_code timeError;
        // On error the time is the minimum file time, so that entry loses any tie on stamp and
        // counter.
        c.time = e.last_write_time(timeError);
        c.path = e.path();
        // Candidates are compared by stamp text, then counter, then modification time, and the
        // greatest one wins.
        const auto key = [](const Candidate& x) { return std::tie(x.stamp, x.counter, x.time); };
        if (!best || key(*best) < key(c)) best = std::move(c);
    }
    return best ? best->path : fs::path();
}

std::string restoreTags(const fs::path& path, const fs::path& backupFile, const fs::path& backupFolder) {
    if (backupFile.empty()) return logged(path, kNoBackupText);
    std::string bytes;
    TagBackup backup;
    // The read limit allows for the largest head plus room for the rest of the record.
    if (!readFileBounded(backupFile, kMaxHeadBytes + 65536, bytes) || !parseBackup(bytes, backup))
        return logged(path, kBackupUnreadableText);
    DurableFile file;
    if (!openLocked(path, file)) return logged(path, kCannotWriteText);
    TagStructure s;
    TagBackup current;
    if (std::string error = readCurrentTags(file, path, s, current); !error.empty()) return logged(path, error);
    // The stored head is written back only onto the same audio: same kind, same audio length and
    // same fingerprint.
    if (current.kind != backup.kind || current.audioLength != backup.audioLength ||
        current.fingerprint != backup.fingerprint)
        return logged(path, kAudioChangedText);
    // The current tags are backed up first, so the restore itself can be undone through
    // findLatestBackup.
    if (std::string error = storeBackup(current, path, backupFolder); !error.empty()) return logged(path, error);
    // A head of the same size is written in place, together with the stored tail; an empty stored
    // tail removes a tail the file has now. Any other size needs a full rewrite.
    if (backup.head.size() == s.headLength) return logged(path, writeInPlace(path, backup.head, s, &backup.tail));
    return logged(path, rewriteFile(path, file, backup.head, s, backup.tail));
}
