// Blocking HTTP and HTTPS client for every request to the internet (station directory, streams,
// lyrics, tag services, covers, updates, relay). Used from worker threads only; keeps no state
// between calls; certificate checks always on; redirects followed between http and https only.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

struct Request {
    std::string url{};                                           // absolute http:// or https:// URL, with query
    std::string method = "GET";                                  // verb as sent
    std::string body{};                                          // request entity; sent only when not empty
    std::vector<std::pair<std::string, std::string>> headers{};  // extra request headers, in this order
    int connectTimeoutSec = 10;                                  // time allowed to connect
    int receiveTimeoutSec = 15;                                  // time allowed for each wait on response data
    bool acceptIcyStatus = false;  // "ICY 200 OK" (many radio servers) counts as a 200 status line
};

// Head of the final response (after redirects), handed to the head callback.
struct ResponseInfo {
    int status = 0;
    std::string contentType;  // Content-Type, lower-cased; empty when absent
    std::string icyName;      // "icy-name" as sent; empty when absent
    int icyMetaint = 0;       // "icy-metaint" as a decimal number; 0 when absent or not a number
};

// Called once per process before any request, from the main thread before workers start
// (App at start-up; test mains). Returns an error text, empty on success.
std::string initialize();
// Releases what initialize() set up; call after every worker has stopped.
void shutdown();

// The product's user agent: "Pulsoria/<version> ( <web page> )".
std::string userAgent();

// Contract of the callbacks: called on the calling thread only, in order; they must not call
// into the UI. onHead runs once for the final response; returning false ends the transfer
// without an error. onData gets the body in order in chunks of at most 16384 bytes; returning
// false ends the transfer without an error.
using HeadCallback = std::function<bool(const ResponseInfo& head)>;
using DataCallback = std::function<bool(std::string_view chunk)>;

constexpr size_t kChunkBytes = 16384;

// Sends one request and streams the response. The cancel flag (set by another thread) is read
// at least every 100 ms while the transfer waits (for the connection, the head or more body)
// and after every chunk; a cancelled transfer returns the empty text. Returns an error text,
// empty when the transfer ended without a transport error.
std::string stream(const Request& request, const HeadCallback& onHead, const DataCallback& onData,
                   const std::atomic<bool>& cancel);

// Sends a request and appends the body of any status to `body`. Refuses to let `body` grow
// beyond `maxBytes`: "Antwort zu groß", with what arrived before kept.
std::string send(const Request& request, int& status, std::string& body, size_t maxBytes,
                 const std::atomic<bool>& cancel);

// GETs `url` and fills `body` (emptied first) only for a 2xx answer; other statuses give the
// empty text and an empty body. Same size limit as send().
std::string fetch(std::string_view url, std::string& body, size_t maxBytes, const std::atomic<bool>& cancel);

}  // namespace http
