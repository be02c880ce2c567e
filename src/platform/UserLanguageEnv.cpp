// Locale environment lookup for the automatic UI language.
#include <cstdlib>

#include "platform/UserLanguage.h"

// An empty variable counts as unset and the search goes on; the first non-empty one decides, so
// LC_ALL empty with LANG=de_DE gives true.
bool userPrefersGerman(const std::function<const char*(const char*)>& getenv) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (value && *value) return std::string_view(value).starts_with("de");
    }
    return false;
}

bool userPrefersGerman() {
    return userPrefersGerman([](const char* name) { return static_cast<const char*>(std::getenv(name)); });
}
