// Plain HTTP/1.1 client for devices on the local network (LED controllers, light bridges): one
// connection per request, one deadline for connecting, sending and receiving, a 1 MiB cap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace net {

struct LanResponse {
    int status = 0;    // HTTP status code; 0 when no valid response arrived (unreachable device)
    std::string body;  // response body with chunked transfer coding removed
};

constexpr size_t kLanResponseCap = 1048576;  // receiving stops once this much has arrived

// Sends one request and collects the answer until the peer closes, the cap is reached or the
// deadline (now + timeoutMs, fixed at the call) passes; the deadline covers the name lookup too.
// `host` is a name or IPv4 address, optionally followed by ":port" (default 80); it is sent as
// the Host header as given.
// A JSON `body` is sent with its Content-Type and Content-Length. Host, method and path that
// hold spaces or control characters are refused (status 0), so nothing a device replied can
// inject header lines. Blocking; never throws; every failure is status 0 with an empty body.
LanResponse lanRequest(std::string_view host, std::string_view method, std::string_view path, std::string_view body,
                       int timeoutMs);

// Pure parts of the client, kept apart for tests.

// Splits raw received bytes into status and body: the status follows the first blank of a
// response starting with "HTTP/" (longer than 12 bytes); the body follows the first blank line
// and is decoded when the head mentions "chunked". Whatever arrived is used; there is no
// Content-Length check.
LanResponse parseLanResponse(std::string_view raw);

// Removes chunked transfer coding. Stops at the zero chunk, at a size line without its line
// break, and before a chunk whose announced size is larger than what follows (a truncated
// chunk is dropped); sizes too large to represent stop decoding as well.
std::string decodeChunkedBody(std::string_view body);

// True when `token` may stand in a request line or Host header: not empty, no blank and no
// control character.
bool isSafeRequestToken(std::string_view token);

}  // namespace net
