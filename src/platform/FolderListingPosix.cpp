// Folder listing through readdir and fstatat on the folder's descriptor.
#include <sys/stat.h>

#include <dirent.h>
#include <fcntl.h>

#include "platform/FolderListing.h"

std::vector<ListedFile> listRegularFiles(const std::filesystem::path& folder) {
    std::vector<ListedFile> files;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return files;
    while (const dirent* e = ::readdir(dir)) {
        // Entries of type DT_UNKNOWN, which some file systems report for every entry, still get
        // the stat that decides.
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW makes a link describe itself, so S_ISREG drops it; "." and ".." fall
        // out as folders.
        if (::fstatat(::dirfd(dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        // A change time of 2 s and 5 ns becomes 2000000005 ns.
        files.push_back({e->d_name, uint64_t(info.st_size),
                         int64_t(info.st_mtim.tv_sec) * 1000000000 + int64_t(info.st_mtim.tv_nsec)});
    }
    ::closedir(dir);
    return files;
}
