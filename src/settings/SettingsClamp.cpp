// The clamp pass over every key's rule, and the autosave decision.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

namespace {

// A float outside the range goes to the nearest bound; NaN has no nearest bound and falls back to
// the default, so a broken computation elsewhere cannot leave the record unusable.
float clampFloat(float value, const SettingsKey& key, float fallback) {
    if (std::isnan(value)) return fallback;
    return std::clamp(value, float(key.min), float(key.max));
}

void clampInt(int& value, const SettingsKey& key) {
    switch (key.rule) {
        case SettingsRule::Range:
            value = std::clamp(value, int(key.min), int(key.max));
            break;
        case SettingsRule::LowSevenBits:
            value &= 0x7F;
            break;
        case SettingsRule::FrameRate30or60:
            value = value < 45 ? 30 : 60;
            break;
        case SettingsRule::AtLeastOneOrZero:
            value = value < 1 ? 0 : value;
            break;
        default:
            break;
    }
}

void clampString(std::string& value, const SettingsKey& key) {
    switch (key.rule) {
        case SettingsRule::WebUrl:
            if (!value.starts_with("http://") && !value.starts_with("https://")) value.clear();
            break;
        case SettingsRule::AtMost64Chars:
            if (value.size() > 64) value.clear();
            break;
        default:
            break;
    }
}

template <class Value>
void clampField(Value& value, const Value& fallback, const SettingsKey& key) {
    if constexpr (std::is_same_v<Value, int>) {
        clampInt(value, key);
    } else if constexpr (std::is_same_v<Value, float>) {
        if (key.rule == SettingsRule::Range) value = clampFloat(value, key, fallback);
    } else if constexpr (std::is_same_v<Value, double>) {
        if (key.rule == SettingsRule::PositiveOrZero && !(value > 0.0 && std::isfinite(value))) value = 0.0;
    } else if constexpr (std::is_same_v<Value, SettingsColor>) {
        for (size_t i = 0; i < value.size(); ++i) value[i] = clampFloat(value[i], key, fallback[i]);
    } else if constexpr (std::is_same_v<Value, EqualizerGains>) {
        for (float& gain : value) gain = clampFloat(std::isfinite(gain) ? gain : 0.0f, key, 0.0f);
    } else if constexpr (std::is_same_v<Value, std::string>) {
        clampString(value, key);
    }
}

}  // namespace

void clampSettings(Settings& settings) {
    const Settings defaults;
    for (const SettingsKey& key : settingsKeys()) {
        std::visit([&](auto member) { clampField(settings.*member, defaults.*member, key); }, key.field);
    }
    // Older versions switched titles off with show_titles; the switch now lives in title_seconds.
    if (!settings.show_titles) {
        settings.title_seconds = 0;
        settings.show_titles = true;
    }
}

bool settingsNeedSave(const Settings& live, const Settings& snapshot) {
    Settings withoutUsage = live;
    withoutUsage.usage_seconds = snapshot.usage_seconds;
    return withoutUsage != snapshot || live.usage_seconds - snapshot.usage_seconds > kSettingsUsageSaveSeconds;
}
