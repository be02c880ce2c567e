// Files whose every write must be checked and made durable: music files whose tags are rewritten,
// tag backups and song captures. Owns one open descriptor; reads and writes at offsets report
// short transfers as failures, and `sync` makes what was written survive a power cut.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

class DurableFile {
public:
    DurableFile() = default;
    ~DurableFile() { closeQuietly(); }
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    // Each returns false and keeps the system's reason in error(); the file is then closed.
    bool openRead(const std::filesystem::path& path);
    bool openReadWrite(const std::filesystem::path& path);
    // A new file that must not exist yet (O_CREAT | O_EXCL), with permission bits `mode`.
    bool createExclusive(const std::filesystem::path& path, unsigned mode);
    // A fresh empty file with `mode`: a file of that name is removed first (a stale leftover).
    bool createReplacing(const std::filesystem::path& path, unsigned mode);

    bool isOpen() const { return fd_ >= 0; }
    // Waits for an exclusive advisory lock on the open file (held until close).
    bool lockExclusive();
    // The open file is still the one the path names (not renamed away by another writer).
    bool isFileAt(const std::filesystem::path& path) const;
    int64_t size() const;   // −1 on failure
    unsigned mode() const;  // permission bits, 0644 when unknown

    // Exactly `count` bytes at `offset` into `out`; false on a short read.
    bool readAt(uint64_t offset, uint64_t count, std::string& out);
    // All of `bytes` at `offset` in one call where the system allows; false on any short write.
    bool writeAt(uint64_t offset, std::string_view bytes);
    bool truncate(uint64_t size);
    // Flushes content and size to the disk.
    bool sync();
    // Closes and reports a late write error the close may show.
    bool close();
    void closeQuietly();

    const std::string& error() const { return error_; }

private:
    bool fail(const char* step);

    int fd_ = -1;
    std::string error_;
};

// Renames `from` over `to` in one step; false (reason in `error`) on failure.
bool renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);
// Makes renames and creations in the folder of `file` durable.
void syncFolderOf(const std::filesystem::path& file);
bool removeFileQuietly(const std::filesystem::path& path);
// The local time now, broken down.
std::tm localTimeNow();
