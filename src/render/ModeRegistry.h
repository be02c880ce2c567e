// The constant table of the 52 visualisation modes and their 8 menu categories, with the navigation
// between modes (next/previous in menu order, category steps) that keys and the menu use.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr int kModeCount = 52;
inline constexpr int kCategoryCount = 8;

// The director's mood class of a mode.
enum class ModeMood : int32_t { Calm = 0, Medium = 1, Powerful = 2 };

struct ModeInfo {
    int32_t id = 0;                        // 0..51; also the thumbnail number ("thumbs/%02d.jpg")
    int32_t category = 0;                  // 0..7, see ModeCategory
    const char* name = "";                 // German; English through the translation table
    const char* description = "";          // German
    float afterglow = 0.0f;                // × setting `trails` = afterglow amount (0 = none)
    bool starFlight = false;               // the star-flight background may run behind this mode
    const char* fragmentShader = nullptr;  // full-screen modes: their shader, else null
    ModeMood mood = ModeMood::Medium;
};

struct ModeCategory {
    int32_t id = 0;
    const char* name = "";  // German; English through the translation table
};

// All modes in menu order (grouped by category).
std::span<const ModeInfo> modeTable();
std::span<const ModeCategory> categoryTable();

// The record with that id; an unknown id gives the first record.
const ModeInfo& findMode(int id);

// The records of a category in menu order (a contiguous run of the table; empty for unknown ids).
std::span<const ModeInfo> modesOfCategory(int category);

// Following / preceding mode in menu order, wrapping around.
int nextMode(int id);
int previousMode(int id);

// First mode of the next non-empty category in `direction` (+1 / -1) from the mode's category.
int stepCategory(int id, int direction);

// The modes drawn by one full-screen triangle with their own fragment shader (19 ids).
bool isFullScreenMode(int id);

// Whether the mode's own drawing exists in this build; the others show the star flight only, and
// the menu marks them as not built.
bool isModeBuilt(int id);

// The asset name of a mode's thumbnail, "thumbs/NN.jpg".
std::array<char, 16> thumbnailName(int id);
