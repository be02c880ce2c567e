// Formats messages with "{}" placeholders, the style every log line and message of the program uses.
// Numbers are written in the classic "C" locale so log lines read the same on every system.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

namespace detail {

inline void appendFormatted(std::ostringstream& out, std::string_view& fmt) {
    out << fmt;
    fmt = {};
}

template <class First, class... Rest>
void appendFormatted(std::ostringstream& out, std::string_view& fmt, const First& first, const Rest&... rest) {
    const size_t hole = fmt.find("{}");
    if (hole == std::string_view::npos) {  // more arguments than placeholders: the extra ones are dropped
        out << fmt;
        fmt = {};
        return;
    }
    out << fmt.substr(0, hole) << first;
    fmt.remove_prefix(hole + 2);
    appendFormatted(out, fmt, rest...);
}

}  // namespace detail

// formatText("{} von {} Titeln{}", 3, 12, "") → "3 von 12 Titeln"
template <class... Args>
std::string formatText(std::string_view fmt, const Args&... args) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    detail::appendFormatted(out, fmt, args...);
    return std::move(out).str();
}
