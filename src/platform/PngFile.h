// PNG files of RGBA pixels, for screenshots and capture runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Encodes top-down RGBA8 pixels and replaces `path` atomically. Empty string on success, else a
// German error text.
std::string writePngFile(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba);
