// Names of screenshot files: local time to the second, never overwriting an earlier one.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>

// "Pulsoria_%Y-%m-%d_%H-%M-%S.png" in `folder`; when that file exists, " (2)", " (3)" … are
// added before ".png" until `exists` says the name is free.
std::filesystem::path screenshotPathFor(const std::filesystem::path& folder, const std::tm& localTime,
                                        const std::function<bool(const std::filesystem::path&)>& exists);
