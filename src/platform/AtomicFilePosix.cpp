// Atomic replace and bounded reads with POSIX calls (mkostemps, fsync, rename).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/Format.h"

namespace {

std::string errnoText(const char* step, int error) {
    return formatText("{}: {}", step, std::strerror(error));
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(size_t(n));
    }
    return true;
}

// Owns the temporary file until it has been renamed: every early return removes it.
class TemporaryFile {
public:
    TemporaryFile(const std::filesystem::path& target, std::string_view suffix) {
        name_ = target.string();
        name_.append(".XXXXXX").append(suffix);
        // mkostemps creates the file with O_EXCL and mode 0600 under a name no other writer holds.
        fd_ = ::mkostemps(name_.data(), int(suffix.size()), O_CLOEXEC);
        if (fd_ < 0) error_ = errno;
        exists_ = fd_ >= 0;
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (exists_) ::unlink(name_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    int openError() const { return error_; }
    const std::string& name() const { return name_; }
    // Closes the descriptor; false (with errno set) when the close reports a late write error.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void markRenamed() { exists_ = false; }

private:
    std::string name_;
    int fd_ = -1;
    int error_ = 0;        // errno of a failed creation
    bool exists_ = false;  // created and not yet renamed over the target
};

}  // namespace

std::string writeFileAtomically(const std::filesystem::path& path, std::string_view content, unsigned mode,
                                std::string_view tempSuffix) {
    TemporaryFile temp(path, tempSuffix);
    if (temp.fd() < 0) return errnoText("Temporäre Datei nicht anlegbar", temp.openError());
    if (::fchmod(temp.fd(), mode) != 0 || !writeAll(temp.fd(), content) || ::fsync(temp.fd()) != 0 || !temp.close())
        return errnoText("Schreiben fehlgeschlagen", errno);
    if (::rename(temp.name().c_str(), path.c_str()) != 0) return errnoText("Umbenennen fehlgeschlagen", errno);
    temp.markRenamed();
    // Make the rename itself durable.
    const std::filesystem::path parent = path.parent_path();
    const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

bool readFileBounded(const std::filesystem::path& path, size_t limit, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Reads straight into the string, sized from the file's length; a file that grows meanwhile
    // still reads to its end, within the limit.
    struct stat info {};
    // (Files under /proc report no length: they start at 4 KiB.)
    const size_t length = ::fstat(fd, &info) == 0 && info.st_size > 0 ? size_t(info.st_size) : 0;
    const size_t ceiling = limit < SIZE_MAX ? limit + 1 : limit;  // one byte past the limit tells "too long"
    out.resize(std::min(std::max(length + 1, size_t(4096)), ceiling));
    bool ok = true;
    size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            if (used > limit) {
                ok = false;
                break;
            }
            out.resize(std::min(used * 2, ceiling));
        }
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        used += size_t(n);
    }
    ::close(fd);
    ok = ok && used <= limit;
    out.resize(ok ? used : 0);
    return ok;
}
