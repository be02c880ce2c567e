// PendingFile with POSIX calls: mkostemps for the exclusive creation, fsync, renameat2 with
// RENAME_NOREPLACE, and link/unlink where the file system does not support that flag.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/Format.h"
#include "platform/PendingFile.h"

namespace {

// fsync on the parent directory makes the new name durable. An empty parent means the current
// directory, and all failures are ignored.
void syncFolder(const std::filesystem::path& file) {
    const std::filesystem::path parent = file.parent_path();
    const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace

void PendingFile::setError(const char* step, int error) {
    // Only the first error is kept, so failures during later steps do not hide the original
    // reason; create clears it.
    if (error_.empty()) error_ = formatText("{}: {}", step, std::strerror(error));
}

std::string PendingFile::create(const std::filesystem::path& beside, const char* suffix) {
    // A second create first removes the previous temporary file.
    discard();
    error_.clear();
    std::string name = beside.string() + ".XXXXXX" + suffix;
    // mkostemps replaces the six X's in place, just before the suffix, whose length it is given.
    // "/v/clip.mp4" with ".tmp" starts as "/v/clip.mp4.XXXXXX.tmp", and temporary_ keeps the final
    // name.
    fd_ = ::mkostemps(name.data(), int(std::strlen(suffix)), O_CLOEXEC);
    if (fd_ < 0) {
        setError("Datei nicht anlegbar", errno);
        return error_;
    }
    temporary_ = name;
    exists_ = true;
    ::fchmod(fd_, 0644);  // mkostemps creates it owner-only; a video is an ordinary document
    return {};
}

bool PendingFile::write(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // Partial writes advance and retry. With no open descriptor the call fails with EBADF.
        const ssize_t n = fd_ >= 0 ? ::write(fd_, bytes, size) : -1;
        if (n < 0) {
            if (fd_ >= 0 && errno == EINTR) continue;
            setError("Schreiben fehlgeschlagen", fd_ >= 0 ? errno : EBADF);
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

int64_t PendingFile::seek(int64_t offset, int whence) {
    // Any whence other than 1 or 2 is treated as from the start.
    const int mode = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    const off_t at = fd_ >= 0 ? ::lseek(fd_, off_t(offset), mode) : off_t(-1);
    if (at < 0) setError("Springen fehlgeschlagen", fd_ >= 0 ? errno : EBADF);
    return int64_t(at);
}

int64_t PendingFile::size() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return -1;
    return int64_t(info.st_size);
}

bool PendingFile::finishWriting() {
    if (fd_ < 0) {
        setError("Schreiben fehlgeschlagen", EBADF);
        return false;
    }
    const bool synced = ::fsync(fd_) == 0;
    // errno is saved right after fsync because the close below may overwrite it.
    const int syncError = errno;
    const bool closed = ::close(fd_) == 0;  // a late write error may show up only here
    fd_ = -1;
    if (!synced || !closed) {
        setError("Schreiben fehlgeschlagen", !synced ? syncError : errno);
        return false;
    }
    return true;
}

PublishResult PendingFile::publish(const std::filesystem::path& target) {
    // Publishing needs finishWriting to have closed the descriptor, and the temporary file must
    // still exist.
    if (!exists_ || fd_ >= 0) {
        setError("Veröffentlichen fehlgeschlagen", EBADF);
        return PublishResult::Failed;
    }
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        exists_ = false;
        syncFolder(target);
        return PublishResult::Published;
    }
    // On EEXIST nothing has changed and exists_ stays true, so the caller can try another name or
    // discard.
    if (errno == EEXIST) return PublishResult::NameTaken;
    // Some file systems (network and FUSE ones) refuse the flag: a hard link refuses to replace too.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        setError("Umbenennen fehlgeschlagen", errno);
        return PublishResult::Failed;
    }
    // link fails with EEXIST when the target exists, so the no-replace rule holds without
    // renameat2.
    if (::link(temporary_.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) return PublishResult::NameTaken;
        setError("Umbenennen fehlgeschlagen", errno);
        return PublishResult::Failed;
    }
    ::unlink(temporary_.c_str());
    exists_ = false;
    syncFolder(target);
    return PublishResult::Published;
}

void PendingFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // After publish exists_ is false, so the published file is not removed.
    if (exists_) ::unlink(temporary_.c_str());
    exists_ = false;
}
