// The pure half of the phone remote's HTTP server: request records, request parsing and
// percent-decoding, when collected bytes form a whole request, and the byte-exact response head.
// No sockets here, so tests feed tables of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

inline constexpr size_t kMaxRequestBytes = 65536;

struct HttpRequest {
    std::string method;                        // as sent: "GET", "POST", "HEAD", ...
    std::string path;                          // target before "?", percent-decoded
    std::map<std::string, std::string> query;  // percent-decoded; a repeated name keeps its last value
    std::string body;                          // the bytes after the head, up to Content-Length
    std::string remoteAddr;                    // client address, dotted IPv4 (or "relay:..." for relayed ones)
};

struct HttpResponse {
    int32_t status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers, after the fixed block
};

// "+" becomes a blank, "%" with two hex digits that byte; every other byte stays.
std::string percentDecode(std::string_view text);

// A whole request (head, blank line, body) into a record; false when the request line, the
// blank line, the method or a path starting with "/" is missing. remoteAddr is left alone.
bool parseHttpRequest(std::string_view data, HttpRequest& out);

// What the bytes collected so far amount to.
enum class RequestProgress : uint8_t {
    Incomplete,  // wait for more
    Complete,    // `length` bytes form the request
    Malformed,   // 400: a Content-Length that is not a plain decimal, or two that disagree
    TooLarge,    // 413: the head or the announced body passes kMaxRequestBytes
};
struct RequestScan {
    RequestProgress progress = RequestProgress::Incomplete;
    size_t length = 0;  // bytes of the whole request when Complete
};
RequestScan scanRequest(std::string_view collected);

// "OK", "No Content", "Bad Request", "Forbidden", "Not Found", "Payload Too Large", else "Error".
std::string_view reasonPhrase(int32_t status);

// Status line, Content-Type, Content-Length of the body, the fixed block (close, no-store,
// nosniff), the extra headers in order and the blank line.
std::string formatResponseHead(const HttpResponse& response);

// 400 or 413 with the body "{}".
HttpResponse errorResponse(int32_t status);

}  // namespace net
