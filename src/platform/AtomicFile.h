// Replaces a file in one step: the new content goes to a temporary file beside it, is synced to
// disk and renamed over the old file, so readers see the old or the new file, never half of one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Writes `content` to a temporary file of its own beside `path` (created exclusively, named
// `path` + ".XXXXXX" + tempSuffix), fsyncs it, renames it over `path` and syncs the folder, so
// concurrent writers of one file never share a temporary file and the last rename wins whole.
// The file gets `mode` (0600 for files holding credentials). Returns an empty string on success,
// else a German error text naming the failing step; the old file is then untouched and the
// temporary file removed.
std::string writeFileAtomically(const std::filesystem::path& path, std::string_view content, unsigned mode = 0644,
                                std::string_view tempSuffix = ".tmp");

// Reads at most `limit` bytes of a file; false when it cannot be opened or is larger than `limit`.
bool readFileBounded(const std::filesystem::path& path, size_t limit, std::string& out);
