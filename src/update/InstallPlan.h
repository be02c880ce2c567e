// Pure decisions of an update: where a file or patch is fetched from, which page a user is sent
// to for a manual download, and which files must be fetched (as a patch or whole).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update/Manifest.h"

namespace update {

// An "https://" URL as it is; a relative path (the path rule applies) after the manifest URL's
// folder. Anything else (another scheme, "://" inside, a leading '/') gives the empty text.
std::string resolveFileUrl(std::string_view manifestUrl, std::string_view url);

// The platform's page, else the release page, else the product's page: the first that is https.
std::string chooseDownloadPage(const Manifest& manifest, const Platform* platform, std::string_view productPage);

struct WorkItem {
    FileEntry entry;
    bool usePatch = false;
    std::string url;    // of the patch or of the packed file, unresolved
    uint64_t size = 0;  // bytes to download, also the download's limit
};

// One item per file whose installed hash (same order as `files`, empty when unreadable) differs
// from the listed one; a patch replaces the whole file when it starts from the installed file
// and is smaller.
std::vector<WorkItem> planWork(const std::vector<FileEntry>& files, const std::vector<std::string>& installedHashes);

uint64_t totalBytes(const std::vector<WorkItem>& work);

}  // namespace update
