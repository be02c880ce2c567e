// Collects the head of the final HTTP response from the header lines of a transfer: every
// status line starts over, so interim (1xx) answers and followed redirects never count.
#pragma once

#include <string_view>

#include "net/Http.h"

namespace http {

class HeadCollector {
public:
    // Feeds one header line as received (with or without its CR LF).
    void addLine(std::string_view line);

    // True once a head ended that is meant for the caller: a final status (200 or above) that is
    // not a redirect about to be followed (3xx with a Location header).
    bool finalHeadReady() const { return ended_ && info_.status >= 200 && !redirecting_; }
    // True when any head has ended, the final one or not.
    bool anyHeadEnded() const { return ended_; }
    const ResponseInfo& info() const { return info_; }

private:
    ResponseInfo info_;
    bool redirecting_ = false;
    bool ended_ = false;
};

// "HTTP/1.1 204 No Content" → 204, "ICY 200 OK" → 200; 0 when the line is not a status line.
int parseStatusLine(std::string_view line);

// Leading decimal digits of a header value as a number ("8192abc" → 8192); 0 when none or too large.
int parseLeadingNumber(std::string_view value);

}  // namespace http
