// The embedded asset table: sorted, exact lengths, whole-name lookup.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "render/Assets.h"

namespace {

// Wraps a C string as bytes without its terminating zero, so an entry's size is the string's
// length: "333" gives 3.
std::span<const uint8_t> bytes(const char* text) {
    return {reinterpret_cast<const uint8_t*>(text), std::strlen(text)};
}

// The names "a/b" and "a/bc" share a prefix. A lookup that matched a prefix, or stopped at the end
// of the shorter name, would return the wrong entry or find "a/" and "a/bcd". Only exact names may
// hit.
TEST(AssetTable, LookupComparesTheWholeName) {
    const EmbeddedAsset table[] = {{"a", bytes("1")}, {"a/b", bytes("22")}, {"a/bc", bytes("333")}, {"b", bytes("4")}};
    EXPECT_EQ(findAssetIn(table, "a/b")->size(), 2u);
    EXPECT_EQ(findAssetIn(table, "a/bc")->size(), 3u);
    EXPECT_FALSE(findAssetIn(table, "a/"));
    EXPECT_FALSE(findAssetIn(table, "a/bcd"));
    EXPECT_FALSE(findAssetIn(table, ""));
    EXPECT_FALSE(findAssetIn(table, "c"));
    // An empty table finds nothing, even for a name that is present elsewhere.
    EXPECT_FALSE(findAssetIn({}, "a"));
    // A name with an embedded zero byte is not cut short.
    EXPECT_FALSE(findAssetIn(table, std::string_view("a\0b", 3)));
}

TEST(AssetTable, GeneratedTableIsSortedAndMatchesTheFiles) {
    const std::span<const EmbeddedAsset> table = embeddedAssets();
    ASSERT_FALSE(table.empty());
    // Names must be strictly increasing, which also rules out two entries with the same name.
    for (size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].name, table[i].name);

    // The test needs the source directory from the environment so that it can read the asset files
    // from disk.
    const char* source = std::getenv("PULSORIA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::filesystem::path assets = std::filesystem::path(source) / "assets";
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(assets)) {
        // Directories and files whose names start with a dot are skipped. They are neither counted
        // nor looked up.
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
        ++files;
        // The table keys are paths relative to the assets directory, with forward slashes:
        // assets/shaders/common.glsl becomes "shaders/common.glsl".
        const std::string name = std::filesystem::relative(entry.path(), assets).generic_string();
        const auto data = findAsset(name);
        ASSERT_TRUE(data) << name;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(data->size(), content.size()) << name;
        EXPECT_EQ(std::memcmp(data->data(), content.data(), content.size()), 0) << name;
        // This reads the byte just past the data. The table must keep a zero after every asset, so
        // the asset's bytes can be read as a C string.
        EXPECT_EQ(data->data()[data->size()], 0) << name;  // terminator after the data
    }
    // The interface fonts are taken from the system's font package at build time.
    for (const char* font : {"fonts/ui.ttf", "fonts/ui-bold.ttf", "fonts/mono.ttf"}) {
        EXPECT_TRUE(findAsset(font)) << font;
        // A font that also exists under assets was already counted by the directory walk, so only
        // fonts made at build time are added here.
        if (!std::filesystem::exists(assets / font)) ++files;
    }
    // The window icons are rendered from the application icon's drawing at build time.
    for (const char* icon : {"icons/pulsoria-48.png", "icons/pulsoria-128.png", "icons/pulsoria-256.png"}) {
        EXPECT_TRUE(findAsset(icon)) << icon;
        // Icons are counted unconditionally, so an icon that also existed as a file under assets
        // would push the count above the table size.
        ++files;
    }
    // The table holds exactly the files on disk plus the build-time fonts and icons, with nothing
    // extra.
    EXPECT_EQ(files, table.size());
    EXPECT_FALSE(assetText("shaders/common.glsl").empty());
    // assetText gives an empty result for an unknown name. A name missing its last character does
    // not match by prefix.
    EXPECT_TRUE(assetText("shaders/common.gls").empty());
}

}  // namespace
