// Lookup in the embedded asset table.
#include "render/Assets.h"

#include <algorithm>

std::optional<std::span<const uint8_t>> findAssetIn(std::span<const EmbeddedAsset> table, std::string_view name) {
    // std::string_view compares like memcmp, which is byte order: the order the generator sorts by.
    const auto it = std::lower_bound(table.begin(), table.end(), name,
                                     [](const EmbeddedAsset& asset, std::string_view key) { return asset.name < key; });
    if (it == table.end() || it->name != name) return std::nullopt;
    return it->data;
}

std::string_view assetText(std::string_view name) {
    const auto data = findAsset(name);
    if (!data) return {};
    return {reinterpret_cast<const char*>(data->data()), data->size()};
}
