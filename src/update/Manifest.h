// The update manifest: what a release offers for each platform, and the strict reader that turns
// the signed JSON text into it (first error wins; its text names the fault for the user).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace update {

struct Patch {
    std::string from;   // SHA-512 (128 lower-case hex digits) of the old file it applies to
    std::string url;    // as written in the manifest (resolved against the manifest's folder)
    uint64_t size = 0;  // bytes of the patch download
};

struct FileEntry {
    std::string path;     // inside the program folder, '/' as separator
    std::string sha512;   // of the unpacked file, 128 lower-case hex digits
    std::string url;      // of the packed (zstd) file
    uint64_t size = 0;    // unpacked bytes
    uint64_t packed = 0;  // bytes of the packed download
    bool exec = false;    // the file must be executable
    std::vector<Patch> patches;
};

struct Platform {
    std::string name;      // key in "platforms", e.g. "linux-x64"
    std::string download;  // page with the manual download; may be empty
    std::vector<FileEntry> files;
};

struct Manifest {
    int schema = 1;
    std::string version;
    std::string date;       // optional
    std::string page;       // optional
    std::string changelog;  // optional, Markdown subset
    std::vector<Platform> platforms;

    const Platform* platform(std::string_view name) const;
};

struct ManifestResult {
    Manifest manifest;
    std::string error;  // empty when the manifest is usable
};

ManifestResult parseManifest(std::string_view text);

// File paths a manifest may name: 1–260 bytes of [ -.0-9A-Z_a-z], '/' between non-empty segments
// that are not "." or ".." and do not end in '.' or ' ' (names Windows would silently change).
bool isAllowedPath(std::string_view path);

}  // namespace update
