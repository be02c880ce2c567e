// Text lookup over the sorted German–English table.
#include "ui/Language.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "ui/TranslationTable.h"

namespace {
std::atomic<bool> english{false};  // the language flag: one of the two process-wide states
}

void setEnglishInterface(bool value) {
    // Relaxed ordering: the flag is read on its own and no other data is published through it.
    english.store(value, std::memory_order_relaxed);
}
bool englishInterface() {
    return english.load(std::memory_order_relaxed);
}

// Binary search, so translationTable() must be sorted by its German text under the same <
// ordering, or present entries can be missed.
std::string_view translateToEnglish(std::string_view german) {
    const auto table = translationTable();
    auto it = std::lower_bound(table.begin(), table.end(), german,
                               [](const TextPair& pair, std::string_view key) { return pair.german < key; });
    // lower_bound gives the first pair not less than the key, so an exact match is still checked;
    // looking up "Ab" where the table has "Abc" lands on "Abc" and returns the German text.
    return it != table.end() && it->german == german ? it->english : german;
}

std::string_view tr(std::string_view german) {
    return englishInterface() ? translateToEnglish(german) : german;
}
