// The regular files of one folder with their sizes and change times, read with one stat per
// file relative to the open folder (cheap enough for folders of a thousand files read often).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ListedFile {
    std::string name;
    uint64_t size = 0;
    int64_t modifiedNs = 0;  // last modification, nanoseconds since 1970
};

// Empty when the folder cannot be read; symbolic links and other kinds of entries are left out.
std::vector<ListedFile> listRegularFiles(const std::filesystem::path& folder);
