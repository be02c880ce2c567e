// POSIX file work of an update: probe, staging, swap with hard-link backups and a journal, and
// the clean-up at the next start.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Log.h"
#include "update/InstallFolder.h"
#include "update/Manifest.h"

namespace update {

namespace {

constexpr const char* kStateSwapping = "swapping";  // the same length, so the mark is one small write
// The trailing space keeps this at eight characters like "swapping"; readJournal compares the
// whole first line, space included.
constexpr const char* kStateSwapped = "swapped ";
constexpr int kBackupNames = 10;  // ".pv-old", then ".pv-old1" … ".pv-old9"
// Journal size cap of 1 MiB (1 << 20 bytes); a larger journal is treated as unreadable.
constexpr uint64_t kJournalLimit = 1 << 20;

std::string systemMessage(int error) {
    return std::strerror(error);
}

bool pathExists(const fs::path& path) {
    struct stat info {};
    // Only a definite ENOENT counts as absent, and any other lstat failure counts as existing, so
    // a name whose state is unknown is never taken as free. lstat does not follow links, so a
    // dangling symlink counts as present.
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

void syncFolder(const fs::path& dir) {
    // Syncing the directory makes the renames, links and unlinks in it durable; a folder that
    // cannot be opened is silently skipped.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void syncFolders(const std::vector<fs::path>& paths) {
    std::set<fs::path> folders;
    // Each parent folder is synced once, even when several files share it.
    for (const fs::path& path : paths) folders.insert(path.parent_path());
    for (const fs::path& folder : folders) syncFolder(folder);
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        // Partial writes continue with the rest and EINTR is retried; a zero-byte write counts as
        // failure so the loop cannot spin forever.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Copies `from` to the new file `to` (never replacing one) with the same mode, synced.
int copyFile(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        // A directory yields EISDIR; otherwise errno is used, or EINVAL when errno is zero.
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(in);
        return error ? error : EINVAL;
    }
    // O_EXCL refuses an existing name, and the source's permission bits are kept.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    std::vector<uint8_t> block(64 * 1024);
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        if (got <= 0) break;
        if (!writeAll(out, block.data(), size_t(got))) {
            error = errno ? errno : EIO;
            break;
        }
    }
    if (!error && ::fsync(out) != 0) error = errno;
    ::close(in);
    ::close(out);
    // A failed copy leaves no partial backup behind.
    if (error) ::unlink(to.c_str());
    return error;
}

// A hard link keeps the target's name on a complete file while the backup exists.
int makeBackup(const fs::path& target, const fs::path& backup) {
    // Any link failure other than EEXIST falls back to a full copy.
    if (::link(target.c_str(), backup.c_str()) == 0) return 0;
    if (errno == EEXIST) return EEXIST;  // a taken backup name is never overwritten
    return copyFile(target, backup);
}

struct PlannedSwap {
    fs::path target, staged;
    fs::path backup;  // empty when there was no target
};

// ---- journal ----
// First line: the state; then one line per file: target TAB backup (both relative to the
// folder; the backup empty for a file that did not exist before).

std::string relativeText(const fs::path& path, const fs::path& dir) {
    // Paths are stored relative to the folder with forward slashes, so dir/lib/x.so becomes
    // "lib/x.so".
    return path.lexically_relative(dir).generic_string();
}

bool writeJournal(const fs::path& dir, const std::vector<PlannedSwap>& plan) {
    // The journal always starts in the "swapping" state; only markJournalSwapped changes it.
    std::string text = std::string(kStateSwapping) + "\n";
    for (const PlannedSwap& swap : plan)
        text +=
            relativeText(swap.target, dir) + "\t" + (swap.backup.empty() ? "" : relativeText(swap.backup, dir)) + "\n";
    const fs::path journal = dir / kJournalName;
    const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The file is synced and then its folder entry, so the journal survives a crash before the
    // first rename.
    const bool written = writeAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (written) syncFolder(dir);
    return written;
}

void markJournalSwapped(const fs::path& dir) {
    const fs::path journal = dir / kJournalName;
    const int fd = ::open(journal.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Overwrites only the first eight bytes in place and leaves the entry lines as they are.
    if (::pwrite(fd, kStateSwapped, std::strlen(kStateSwapped), 0) > 0) ::fsync(fd);
    ::close(fd);
}

void removeJournal(const fs::path& dir) {
    ::unlink((dir / kJournalName).c_str());
    syncFolder(dir);
}

struct JournalEntry {
    std::string target, backup;
};

bool readJournal(const fs::path& dir, std::string& state, std::vector<JournalEntry>& entries) {
    std::vector<uint8_t> bytes;
    // Any read failure, including a journal over 1 MiB, makes the journal unreadable.
    if (!readWholeFile(dir / kJournalName, kJournalLimit, bytes).empty()) return false;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::getline(in, state);
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        // A line without a tab ends reading with failure, but entries read before it stay in
        // `entries`.
        if (tab == std::string::npos) return false;
        JournalEntry entry{line.substr(0, tab), line.substr(tab + 1)};
        // Only names the installer itself could have written are acted on.
        if (!isAllowedPath(entry.target) || (!entry.backup.empty() && !isAllowedPath(entry.backup))) return false;
        entries.push_back(std::move(entry));
    }
    return true;
}

// Finishes ("swapped") or undoes ("swapping") the install a journal describes.
void recoverFromJournal(const fs::path& dir) {
    // Without a journal there is nothing to recover, and removeLeftovers goes straight on to its
    // sweep.
    if (!pathExists(dir / kJournalName)) return;
    std::string state;
    std::vector<JournalEntry> entries;
    const bool readable = readJournal(dir, state, entries);
    if (readable && state == kStateSwapping) {
        // Undone last-to-first, mirroring the swap order. A backup that no longer exists is left
        // alone, and its target keeps whatever it holds.
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            const fs::path target = dir / entry->target;
            if (entry->backup.empty()) {
                ::unlink(target.c_str());  // the file is new in the interrupted version
            } else if (pathExists(dir / entry->backup)) {
                ::rename((dir / entry->backup).c_str(), target.c_str());
            }
        }
        logWarn("Update: unterbrochene Installation zurückgenommen ({} Dateien)", entries.size());
    } else if (readable && state == kStateSwapped) {
        // Every target already holds its new file, so only the backups remain to delete.
        for (const JournalEntry& entry : entries)
            if (!entry.backup.empty()) ::unlink((dir / entry.backup).c_str());
        logInfo("Update: unterbrochene Installation abgeschlossen ({} Dateien)", entries.size());
    }
    // Staged files, also in subfolders; the swap had not begun for an unreadable journal.
    std::vector<fs::path> touched{dir / kJournalName};
    for (const JournalEntry& entry : entries) {
        ::unlink((dir / (entry.target + kStagedSuffix)).c_str());
        touched.push_back(dir / entry.target);
    }
    // The folders of all targets, including subfolders, are synced before the journal goes, so the
    // unlinks and renames above are durable.
    syncFolders(touched);
    // The journal is removed last, so a crash before this point runs the recovery again at the
    // next start.
    removeJournal(dir);
}

void undoSwaps(const std::vector<PlannedSwap>& done) {
    for (auto swap = done.rbegin(); swap != done.rend(); ++swap) {
        // Reverse order: a file that did not exist before is deleted; otherwise the backup is
        // renamed back over the new file.
        if (swap->backup.empty())
            ::unlink(swap->target.c_str());
        else
            ::rename(swap->backup.c_str(), swap->target.c_str());
    }
}

}  // namespace

bool canReplaceProgram(const fs::path& dir, const fs::path& programFile) {
    if (dir.empty()) return false;
    std::error_code error;
    // equivalent compares the actual files, so a link to the running program passes and a
    // different file with the same name does not; any error counts as false.
    if (!fs::equivalent(dir / "pulsoria", programFile, error) || error) return false;
    const fs::path probe = dir / ".pv-write-test";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // A probe left from an earlier run is removed, and creation is tried once more.
    if (fd < 0 && errno == EEXIST && ::unlink(probe.c_str()) == 0)
        fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::string readWholeFile(const fs::path& file, uint64_t maxBytes, std::vector<uint8_t>& out) {
    out.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) return "kann " + file.filename().string() + " nicht lesen";
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 when the size cannot be found.
    if (size < 0) return "kann " + file.filename().string() + " nicht lesen";
    // The size limit is applied before anything is allocated.
    if (uint64_t(size) > maxBytes) return "Update-Datei zu groß";
    in.seekg(0);
    out.resize(size_t(size));
    // A short read, for example from a file that shrank, counts as failure and leaves out empty.
    if (!in.read(reinterpret_cast<char*>(out.data()), size)) {
        out.clear();
        return "kann " + file.filename().string() + " nicht lesen";
    }
    return {};
}

bool writeStagedFile(const fs::path& staged, std::span<const uint8_t> bytes, bool exec) {
    std::error_code error;
    // Errors from creating folders are ignored here; open then fails if the folder is missing.
    fs::create_directories(staged.parent_path(), error);
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes.data(), bytes.size());
    // The mode is set explicitly because open's mode applies only to newly created files and is
    // reduced by the umask. O_TRUNC on an existing staged file keeps that file's old mode.
    ok = ok && ::fchmod(fd, exec ? 0755 : 0644) == 0;
    ok = ok && ::fsync(fd) == 0;
    // close runs before `&& ok` is evaluated, so the descriptor is closed even after an earlier
    // failure, and a failing close also counts as failure.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

void deleteStaged(const std::vector<StagedFile>& files) {
    for (const StagedFile& file : files) ::unlink(file.staged.c_str());
}

std::string swapIntoPlace(const fs::path& dir, const std::vector<StagedFile>& files, const SwapObserver& observer) {
    std::vector<PlannedSwap> plan;
    std::vector<fs::path> targets;
    for (const StagedFile& file : files) {
        PlannedSwap swap{file.target, file.staged, {}};
        if (pathExists(file.target)) {
            // The first free backup name wins: if "pulsoria.pv-old" exists, "pulsoria.pv-old1" is
            // used. With all ten names taken, the install stops before any target is touched.
            for (int n = 0; n < kBackupNames && swap.backup.empty(); ++n) {
                fs::path candidate = file.target;
                candidate += kBackupSuffix + (n == 0 ? std::string() : std::to_string(n));
                if (!pathExists(candidate)) swap.backup = candidate;
            }
            if (swap.backup.empty()) {
                deleteStaged(files);
                return "kann " + file.target.filename().string() + " nicht ersetzen: " + systemMessage(EEXIST);
            }
        }
        plan.push_back(std::move(swap));
        targets.push_back(file.target);
    }
    // The staged files were synced when written; their folder entries and the journal must be
    // on disk before the first rename.
    syncFolders(targets);
    // A failure here leaves every target untouched; only the staged files are removed.
    if (!writeJournal(dir, plan)) {
        deleteStaged(files);
        return "kann " + std::string(kJournalName) + " nicht schreiben";
    }

    std::vector<PlannedSwap> done;
    std::string error;
    for (const PlannedSwap& swap : plan) {
        const std::string name = swap.target.filename().string();
        if (!swap.backup.empty()) {
            // With a hard link, the backup names the old data too, while the target keeps its name
            // on it.
            if (const int code = makeBackup(swap.target, swap.backup); code != 0) {
                error = "kann " + name + " nicht ersetzen: " + systemMessage(code);
                break;
            }
            // The backup's folder entry is synced before the rename, so after a crash the backup
            // path in the journal exists.
            syncFolder(swap.target.parent_path());
        }
        if (::rename(swap.staged.c_str(), swap.target.c_str()) != 0) {
            if (!swap.backup.empty()) ::unlink(swap.backup.c_str());  // the target was never touched
            error = "kann " + name + " nicht ablegen";
            break;
        }
        done.push_back(swap);
        // The index is the number of swaps done so far, starting at 1.
        if (observer) observer("swapped", int(done.size()));
    }
    if (!error.empty()) {
        // Swaps already done are reversed, the staged files still present are deleted, the folders
        // are synced and the journal is dropped.
        undoSwaps(done);
        deleteStaged(files);
        syncFolders(targets);
        removeJournal(dir);
        return error;
    }
    syncFolders(targets);
    // From here on, a crash makes the recovery keep the new files and only delete the backups.
    markJournalSwapped(dir);
    if (observer) observer("committed", int(done.size()));
    for (const PlannedSwap& swap : plan)
        if (!swap.backup.empty()) ::unlink(swap.backup.c_str());
    syncFolders(targets);
    removeJournal(dir);
    return {};
}

void removeLeftovers(const fs::path& dir) {
    if (dir.empty()) return;
    recoverFromJournal(dir);
    std::error_code error;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error))
        if (entry.is_regular_file(error)) files.push_back(entry.path());
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        // Seven characters is the suffix length, so a file named just ".pv-new" is not treated as
        // staged.
        const bool staged = name.size() > 7 && name.ends_with(kStagedSuffix);
        // find locates the first ".pv-old" anywhere in the name, and the part before it is taken
        // as the target name; for example, "pulsoria.pv-old2" belongs to "pulsoria".
        const size_t backupAt = name.find(kBackupSuffix);
        if (!staged && backupAt == std::string::npos) continue;
        // A backup whose target is missing is renamed back instead of deleted, which restores the
        // file. A name starting with ".pv-old" has no target name and is deleted.
        if (!staged && backupAt > 0 && !pathExists(dir / name.substr(0, backupAt))) {
            if (::rename(file.c_str(), (dir / name.substr(0, backupAt)).c_str()) == 0)
                logWarn("Update-Rest zurückgelegt: {}", name);
            continue;
        }
        if (::unlink(file.c_str()) == 0) logInfo("Update-Rest entfernt: {}", name);
    }
    syncFolder(dir);
}

}  // namespace update
