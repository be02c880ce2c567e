// Atomic replace and bounded reads with POSIX calls (open, fsync, rename).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/Format.h"

namespace {

std::string errnoText(const char* step, int error) { return formatText("{}: {}", step, std::strerror(error)); }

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

}  // namespace

std::string writeFileAtomically(const std::filesystem::path& path, std::string_view content, unsigned mode,
                                std::string_view tempSuffix) {
    std::string temp = path.string();
    temp.append(tempSuffix);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return errnoText("Temporäre Datei nicht anlegbar", errno);
    ::fchmod(fd, mode);  // an older temporary file may have had wider rights
    if (!writeAll(fd, content) || ::fsync(fd) != 0) {
        int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return errnoText("Schreiben fehlgeschlagen", error);
    }
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return errnoText("Schreiben fehlgeschlagen", error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return errnoText("Umbenennen fehlgeschlagen", error);
    }
    // Make the rename itself durable.
    std::filesystem::path parent = path.parent_path();
    int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        if (out.size() + size_t(n) > limit) {
            ok = false;
            break;
        }
        out.append(buffer, size_t(n));
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}
