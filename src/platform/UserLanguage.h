// The user's interface language from the locale environment.
#pragma once

#include <functional>
#include <string_view>

// LC_ALL, LC_MESSAGES and LANG in that order (the first set one decides): German when it starts
// with "de". `getenv` is injectable for tests.
bool userPrefersGerman(const std::function<const char*(const char*)>& getenv);
bool userPrefersGerman();
