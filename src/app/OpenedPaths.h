// Files and folders handed to the program from outside (command line, a later start, a drop):
// which of them hold nothing it can play, so the skipped ones can be counted and reported.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

// Paths that are neither a folder nor a regular file of a playable type.
size_t countUnplayablePaths(const std::vector<std::filesystem::path>& paths);
