// Measures the loudness of one whole file for the library's background measurement.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>

// The gain (dB) that brings the file to −18 LUFS; 0 dB for a file that cannot be decoded (so it
// is not tried again); nothing when `stop` was requested before the file was done.
std::optional<float> measureLoudnessGainDb(const std::filesystem::path& path, std::stop_token stop);
