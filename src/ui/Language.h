// The interface language and the German–English text lookup. Every visible text is written in
// German in the code and passed through tr().
#pragma once

#include <string_view>

// Process-wide choice, atomic so worker threads may translate too.
void setEnglishInterface(bool english);
bool englishInterface();

// The English text for a German one when the interface is English and the table has it;
// otherwise the German text itself. The returned view lives as long as `german` or the table.
std::string_view tr(std::string_view german);
// Lookup regardless of the current language (nullptr-free: returns `german` when missing).
std::string_view translateToEnglish(std::string_view german);
