// The one table of "settings.ini" keys: name, field, clamp rule and whether it holds a credential.
// Parsing, formatting and clamping all walk this table, so a key is declared exactly once.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "settings/Settings.h"

using SettingsField = std::variant<bool Settings::*, int Settings::*, float Settings::*, double Settings::*,
                                   SettingsColor Settings::*, EqualizerGains Settings::*, std::string Settings::*>;

enum class SettingsRule {
    None,
    Range,             // numbers (and every colour or gain component) pulled into [min, max]
    LowSevenBits,      // weekday mask
    WebUrl,            // cleared unless it starts with "http://" or "https://"
    AtMost64Chars,     // cleared when longer
    FrameRate30or60,   // below 45 → 30, else 60
    PositiveOrZero,    // not > 0 (or not finite) → 0
    AtLeastOneOrZero,  // below 1 → 0
};

struct SettingsKey {
    std::string_view name;  // key in the file, also the field's name
    SettingsField field;
    SettingsRule rule = SettingsRule::None;
    double min = 0.0, max = 0.0;  // bounds of SettingsRule::Range
    bool credential = false;      // never logged or shown
};

// Every key in file order.
std::span<const SettingsKey> settingsKeys();

// The key of that name, or nullptr (names compare exactly, case-sensitive).
const SettingsKey* findSettingsKey(std::string_view name);
