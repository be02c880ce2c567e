// The "/api/state" answer: one JSON object written in a single pass with its members in a fixed
// order, numbers with three decimals whatever the process locale. Pure code.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "remote/RemoteTypes.h"

// Three decimals with a point, independent of LC_NUMERIC.
std::string formatThreeDecimals(double value);

struct StateInputs {
    const RemoteSnapshot& snapshot;
    const RemoteConfig& config;
    const std::vector<RemoteWish>& wishes;
    // The phone's id of a library track with cover art, or empty.
    std::function<std::string(const std::filesystem::path&)> coverId;
};
std::string stateJson(const StateInputs& in);

// The wish stored for a track, or null.
const RemoteWish* findWish(const std::vector<RemoteWish>& wishes, const std::filesystem::path& track);
