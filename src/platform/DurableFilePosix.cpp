// DurableFile with POSIX calls: pread and pwrite loops, fsync, flock, O_EXCL creation.
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/DurableFile.h"
#include "platform/Format.h"

// errno is saved first because formatText and closeQuietly may change it, then restored so the
// caller still sees the original reason; the file is closed as well.
bool DurableFile::fail(const char* step) {
    const int error = errno;
    error_ = formatText("{}: {}", step, std::strerror(error));
    closeQuietly();
    errno = error;
    return false;
}

// Closing first means reopening never leaks the previous descriptor.
bool DurableFile::openRead(const std::filesystem::path& path) {
    closeQuietly();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0 || fail("Öffnen fehlgeschlagen");
}

bool DurableFile::openReadWrite(const std::filesystem::path& path) {
    closeQuietly();
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    return fd_ >= 0 || fail("Öffnen fehlgeschlagen");
}

// With O_CREAT | O_EXCL the open fails when anything already exists at the path, a symbolic link
// included.
bool DurableFile::createExclusive(const std::filesystem::path& path, unsigned mode) {
    closeQuietly();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
    if (fd_ < 0) return fail("Anlegen fehlgeschlagen");
    ::fchmod(fd_, mode_t(mode));  // the umask may have taken bits away
    return true;
}

// A failed unlink, for instance because no file exists, is ignored; if another process creates the
// name in between, the exclusive create fails instead of sharing the file.
bool DurableFile::createReplacing(const std::filesystem::path& path, unsigned mode) {
    closeQuietly();
    ::unlink(path.c_str());  // never write through a leftover (or a link someone put there)
    return createExclusive(path, mode);
}

// Retries when a signal interrupts the wait; any other failure closes the file through fail.
bool DurableFile::lockExclusive() {
    while (::flock(fd_, LOCK_EX) != 0)
        if (errno != EINTR) return fail("Sperren fehlgeschlagen");
    return true;
}

// Compares device and inode numbers; false when the file is not open or either stat fails, and
// stat follows a symbolic link at the path.
bool DurableFile::isFileAt(const std::filesystem::path& path) const {
    struct stat open {
    }, named{};
    if (fd_ < 0 || ::fstat(fd_, &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int64_t DurableFile::size() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return -1;
    return int64_t(info.st_size);
}

unsigned DurableFile::mode() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return 0644;
    // Keeps the setuid, setgid and sticky bits along with the permission bits.
    return unsigned(info.st_mode & 07777);
}

// pread leaves the file offset unchanged; unlike fail, a failed read keeps the file open. For a
// 100-byte file, readAt(90, 20) reads 10 bytes, then gets 0, so out holds those 10 bytes and the
// error reads as EIO.
bool DurableFile::readAt(uint64_t offset, uint64_t count, std::string& out) {
    out.resize(size_t(count));
    uint64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, out.data() + done, size_t(count - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out.resize(size_t(done));
            if (n == 0) errno = EIO;
            error_ = formatText("Lesen fehlgeschlagen: {}", std::strerror(errno));
            return false;
        }
        done += uint64_t(n);
    }
    return true;
}

// Empty bytes succeed without a call; a write of zero bytes is reported as ENOSPC, since errno
// would otherwise carry no reason.
bool DurableFile::writeAt(uint64_t offset, std::string_view bytes) {
    uint64_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            error_ = formatText("Schreiben fehlgeschlagen: {}", std::strerror(errno));
            return false;
        }
        done += uint64_t(n);
    }
    return true;
}

bool DurableFile::truncate(uint64_t size) {
    if (::ftruncate(fd_, off_t(size)) == 0) return true;
    error_ = formatText("Kürzen fehlgeschlagen: {}", std::strerror(errno));
    return false;
}

bool DurableFile::sync() {
    if (::fsync(fd_) == 0) return true;
    error_ = formatText("Synchronisieren fehlgeschlagen: {}", std::strerror(errno));
    return false;
}

// fd_ is cleared before the close, so the descriptor is never closed twice, even when close
// reports an error.
bool DurableFile::close() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) == 0) return true;
    error_ = formatText("Schließen fehlgeschlagen: {}", std::strerror(errno));
    return false;
}

void DurableFile::closeQuietly() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// POSIX rename replaces `to` in one step when both names are on one file system.
bool renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = formatText("Umbenennen fehlgeschlagen: {}", std::strerror(errno));
    return false;
}

// An empty parent means the current folder; a folder that cannot be opened and a failing fsync are
// both ignored.
void syncFolderOf(const std::filesystem::path& file) {
    const std::filesystem::path parent = file.parent_path();
    const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

bool removeFileQuietly(const std::filesystem::path& path) {
    return ::unlink(path.c_str()) == 0;
}

// localtime_r fills the caller's struct rather than a shared static one.
std::tm localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}
