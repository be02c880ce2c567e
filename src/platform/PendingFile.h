// A new file that is written under a temporary name of its own beside its final place and then
// published under a final name that must still be free: publishing never replaces a file, and a
// file that is never published disappears with its owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

enum class PublishResult { Published, NameTaken, Failed };

class PendingFile {
public:
    PendingFile() = default;
    // Removes the temporary file unless it was published.
    ~PendingFile() { discard(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file exclusively as `beside` + ".XXXXXX" + `suffix` (mode 0644). Empty
    // on success, else the reason (the system's message).
    std::string create(const std::filesystem::path& beside, const char* suffix = ".tmp");

    // Writes all bytes at the current position; false on a failure (reason in error()).
    bool write(const void* data, size_t size);
    // Moves the position: `whence` 0 from the start, 1 from the current position, 2 from the end.
    // Returns the new position, or −1 on failure.
    int64_t seek(int64_t offset, int whence);
    // The size of the file so far, or −1.
    int64_t size() const;

    // Syncs the content to disk and closes the file; false on a failure (reason in error()).
    bool finishWriting();
    // Gives the finished file the name `target` when no file of that name exists, atomically
    // (renameat2 with RENAME_NOREPLACE, else a hard link and the removal of the temporary name),
    // and syncs the folder. NameTaken leaves everything as it was, so another name may be tried.
    PublishResult publish(const std::filesystem::path& target);

    // Closes and removes the temporary file (nothing after publish).
    void discard();

    const std::filesystem::path& temporaryPath() const { return temporary_; }
    const std::string& error() const { return error_; }

private:
    void setError(const char* step, int error);

    std::filesystem::path temporary_;
    int fd_ = -1;
    bool exists_ = false;  // the temporary file exists and was not published
    std::string error_;
};
