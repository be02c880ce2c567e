// File work of an update in the program folder: the write probe, reading old files, staging new
// ones beside their targets, swapping them in with backups and a journal, and cleaning up after
// an install that was interrupted or left backups of files that were in use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace update {

namespace fs = std::filesystem;

constexpr const char* kStagedSuffix = ".pv-new";
constexpr const char* kBackupSuffix = ".pv-old";
constexpr const char* kJournalName = "update.pv-journal";

// The folder is known, its "pulsoria" is `programFile` (the same file, not only the same
// spelling) and a new file ".pv-write-test" can be created there (it is removed at once).
bool canReplaceProgram(const fs::path& dir, const fs::path& programFile);

// Reads a whole file of at most `maxBytes`; an error text, empty on success.
std::string readWholeFile(const fs::path& file, uint64_t maxBytes, std::vector<uint8_t>& out);

// Writes `bytes` to `staged` (parents created, truncating), rwxr-xr-x when `exec`, and syncs it
// to disk. False when any step fails.
bool writeStagedFile(const fs::path& staged, std::span<const uint8_t> bytes, bool exec);

struct StagedFile {
    fs::path target;
    fs::path staged;  // target + ".pv-new"
};

// Called with ("swapped", n) after the n-th file (1-based) was swapped in and with ("committed",
// count) once the journal marks the swap complete; for tests that stop the process there.
using SwapObserver = std::function<void(std::string_view point, int index)>;

// Swaps every staged file over its target in order. The target's path names a complete file at
// every moment: its backup is a hard link (a copy where links fail) and the staged file is
// renamed over it. A journal synced before the first swap lets the next start undo an
// interrupted swap. On error every swap done is undone, the staged files are deleted and the
// error text returned. On success the backups are deleted (those that cannot be stay until the
// next start).
std::string swapIntoPlace(const fs::path& dir, const std::vector<StagedFile>& files, const SwapObserver& observer);

// Deletes staged files (best effort).
void deleteStaged(const std::vector<StagedFile>& files);

// At start, before anything else touches the folder: finishes or undoes an install the journal
// says was interrupted, then deletes ".pv-new" files and ".pv-old" backups directly in `dir`
// (a backup whose target is missing is put back instead). Logs what it does.
void removeLeftovers(const fs::path& dir);

}  // namespace update
