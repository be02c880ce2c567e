// Whether this copy of the program may replace its own program file. A packaged install belongs
// to the package manager, which the updater must not fight; portable and user-local copies keep
// the updater.
#pragma once

#include <filesystem>
#include <string>

// Empty when the updater may replace `programFile`; otherwise the reason for the log (German):
// the file is listed by a Debian package in `packageDatabase` (dpkg's info folder), or the user
// cannot write the file or its folder (where the update is staged and swapped in).
std::string selfUpdateBlocker(const std::filesystem::path& programFile,
                              const std::filesystem::path& packageDatabase = "/var/lib/dpkg/info");
