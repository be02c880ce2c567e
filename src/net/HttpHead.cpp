// Header-line parsing for the HTTP client: status lines, the few fields the client reports.
#include "net/HttpHead.h"

#include <cctype>

namespace http {
namespace {

// Leading spaces and tabs are dropped, and trailing CR and LF too, because header lines still
// carry their line ending.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string toLowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace

// Reads digits after trimming and stops at the first non-digit, so "8192; x" gives 8192. No digits
// gives 0. So does anything above 2147483647, and checking after each digit keeps the long long
// from overflowing.
int parseLeadingNumber(std::string_view value) {
    value = trim(value);
    long long number = 0;
    size_t i = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        number = number * 10 + (value[i] - '0');
        if (number > 0x7FFFFFFF) return 0;
    }
    return static_cast<int>(number);
}

// Takes up to four characters after the first blank: "HTTP/1.1 301 Moved" gives "301 ", which
// parses as 301. Any other line gives 0.
int parseStatusLine(std::string_view line) {
    // Radio servers of the SHOUTcast family answer "ICY 200 OK" in place of an HTTP status line.
    if (line.substr(0, 5) != "HTTP/" && line.substr(0, 4) != "ICY ") return 0;
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return 0;
    return parseLeadingNumber(line.substr(blank + 1, 4));
}

void HeadCollector::addLine(std::string_view line) {
    // A status line starts a new head and clears the fields of the previous one. After redirects,
    // only the last hop's fields remain.
    if (const int status = parseStatusLine(line); status > 0) {
        info_ = ResponseInfo{};
        info_.status = status;
        redirecting_ = false;
        ended_ = false;
        return;
    }
    const std::string_view content = trim(line);
    // The blank line that ends a head is the point at which the collector considers the head
    // finished.
    if (content.empty()) {
        ended_ = true;
        return;
    }
    if (ended_) return;  // trailers after the body change nothing
    const size_t colon = content.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = trim(content.substr(0, colon));
    const std::string_view value = trim(content.substr(colon + 1));
    if (equalsIgnoringCase(name, "content-type")) {
        info_.contentType = toLowerAscii(value);
    } else if (equalsIgnoringCase(name, "icy-name")) {
        info_.icyName = std::string(value);
    } else if (equalsIgnoringCase(name, "icy-metaint")) {
        info_.icyMetaint = parseLeadingNumber(value);
    } else if (equalsIgnoringCase(name, "location") && info_.status >= 300 && info_.status < 400) {
        redirecting_ = true;
    }
}

}  // namespace http
