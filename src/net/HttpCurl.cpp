// The HTTP client on libcurl: one easy handle per call, closed on every path. Header lines go
// through HeadCollector so only the final response's head reaches the caller; the body is
// handed on in pieces of at most kChunkBytes straight from libcurl's buffer.
#include <algorithm>
#include <chrono>
#include <memory>

#include <curl/curl.h>

#include "net/Http.h"
#include "net/HttpErrors.h"
#include "net/HttpHead.h"

namespace http {
namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
    Transfer(const HeadCallback& head, const DataCallback& data, const std::atomic<bool>& cancelFlag)
        : onHead(head), onData(data), cancel(cancelFlag) {}

    const HeadCallback& onHead;
    const DataCallback& onData;
    const std::atomic<bool>& cancel;
    CURL* handle = nullptr;
    std::chrono::seconds receiveTimeout{15};

    HeadCollector head;
    bool headDelivered = false;
    bool stopped = false;   // ended by a callback or the cancel flag: no error
    bool timedOut = false;  // no data within the receive time-out
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastUploaded = 0;

    bool deliverHead() {
        headDelivered = true;
        if (!onHead(head.info())) stopped = true;
        return !stopped;
    }
};

size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    transfer.lastActivity = Clock::now();
    if (transfer.headDelivered) return length;  // trailers
    transfer.head.addLine(std::string_view(data, length));
    if (transfer.head.finalHeadReady() && !transfer.deliverHead()) return 0;
    return length;
}

size_t onBodyBytes(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    transfer.lastActivity = Clock::now();
    // A head held back as a possible redirect that was not followed after all.
    if (!transfer.headDelivered && !transfer.deliverHead()) return 0;
    for (size_t offset = 0; offset < length;) {
        if (transfer.cancel.load()) {
            transfer.stopped = true;
            return 0;
        }
        const size_t piece = std::min(kChunkBytes, length - offset);
        if (!transfer.onData(std::string_view(data + offset, piece))) {
            transfer.stopped = true;
            return 0;
        }
        offset += piece;
    }
    if (transfer.cancel.load()) {
        transfer.stopped = true;
        return 0;
    }
    return length;
}

// Called by libcurl at least once a second: ends a cancelled body read without waiting for the
// next data, and enforces the receive time-out on every wait once the connection stands.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.headDelivered && transfer.cancel.load()) {
        transfer.stopped = true;
        return 1;
    }
    const Clock::time_point now = Clock::now();
    curl_off_t connectTime = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONNECT_TIME_T, &connectTime);
    if (connectTime == 0 || uploaded != transfer.lastUploaded) {
        transfer.lastActivity = now;
        transfer.lastUploaded = uploaded;
        return 0;
    }
    if (now - transfer.lastActivity > transfer.receiveTimeout) {
        transfer.timedOut = true;
        return 1;
    }
    return 0;
}

// Runs the transfer as curl_easy_perform does, but looks at the cancel flag every 100 ms while
// it waits, also before the head: libcurl 7.88 itself waits up to a second between progress
// calls, and a flag raised while a silent server holds back its answer must end the transfer at
// once (owners join their workers on it).
CURLcode perform(CURL* handle, Transfer& transfer) {
    constexpr int kWakeMs = 100;
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
    if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            break;
        }
        if (transfer.cancel.load()) {
            transfer.stopped = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(multi.get(), nullptr, 0, kWakeMs, nullptr);
    }
    curl_multi_remove_handle(multi.get(), handle);
    return result;
}

bool isHttpUrl(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    char* host = nullptr;
    const bool ok = curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                    curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host &&
                    (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
    curl_free(scheme);
    curl_free(host);
    return ok;
}

// Header names, values and the method must not carry line breaks into the request head.
bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool add(const std::string& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) return false;
        list = grown;
        return true;
    }
};

CURLcode setOptions(CURL* handle, const Request& request, Transfer& transfer, HeaderList& headers, HeaderList& aliases,
                    const std::string& agent) {
    bool hasContentType = false;
    for (const auto& [name, value] : request.headers) {
        if (equalsIgnoringCase(name, "content-type")) hasContentType = true;
        // "Name;" is libcurl's spelling of a header sent with an empty value.
        if (!headers.add(value.empty() ? name + ";" : name + ": " + value)) return CURLE_OUT_OF_MEMORY;
    }
    // Send the entity as given: no form content type and no "Expect: 100-continue" wait added.
    if (!request.body.empty() && !hasContentType && !headers.add("Content-Type:")) return CURLE_OUT_OF_MEMORY;
    if (!headers.add("Expect:")) return CURLE_OUT_OF_MEMORY;

    const long connectMs = std::max(0L, static_cast<long>(request.connectTimeoutSec) * 1000L);
    CURLcode code = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(handle, option, value);
    };
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_USERAGENT, agent.c_str());
    set(CURLOPT_HTTPHEADER, headers.list);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, connectMs > 0 ? connectMs : 1L);
    set(CURLOPT_TIMEOUT_MS, 0L);
    set(CURLOPT_BUFFERSIZE, static_cast<long>(kChunkBytes));
    set(CURLOPT_HEADERFUNCTION, onHeaderLine);
    set(CURLOPT_HEADERDATA, &transfer);
    set(CURLOPT_WRITEFUNCTION, onBodyBytes);
    set(CURLOPT_WRITEDATA, &transfer);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, onProgress);
    set(CURLOPT_XFERINFODATA, &transfer);
    if (!request.body.empty()) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        set(CURLOPT_POSTFIELDS, request.body.data());
    }
    // libcurl 7.88 refuses a "ICY 200 OK" status line ("Received HTTP/0.9 when not allowed")
    // unless it is named as an alias of "HTTP/1.0 200 OK".
    if (request.acceptIcyStatus) {
        if (!aliases.add("ICY 200 OK")) return CURLE_OUT_OF_MEMORY;
        set(CURLOPT_HTTP200ALIASES, aliases.list);
    }
    if (request.method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (request.method != (request.body.empty() ? "GET" : "POST")) {
        set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    return code;
}

}  // namespace

std::string initialize() {
    const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    return code == CURLE_OK ? std::string() : failureText(FailureStage::Setup, code);
}

void shutdown() {
    curl_global_cleanup();
}

std::string userAgent() {
    return "Pulsoria/" PULSORIA_VERSION " ( " PULSORIA_WEB_PAGE " )";
}

std::string stream(const Request& request, const HeadCallback& onHead, const DataCallback& onData,
                   const std::atomic<bool>& cancel) {
    if (!isHttpUrl(request.url)) return kInvalidUrl;
    bool unsafe =
        request.method.empty() || request.method.find(' ') != std::string::npos || hasLineBreak(request.method);
    for (const auto& [name, value] : request.headers)
        unsafe = unsafe || name.empty() || hasLineBreak(name) || hasLineBreak(value);
    if (unsafe) return failureText(FailureStage::Options, CURLE_BAD_FUNCTION_ARGUMENT);

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) return failureText(FailureStage::Setup, CURLE_FAILED_INIT);

    Transfer transfer(onHead, onData, cancel);
    transfer.handle = handle.get();
    transfer.receiveTimeout = std::chrono::seconds(std::max(1, request.receiveTimeoutSec));
    HeaderList headers, aliases;
    const std::string agent = userAgent();
    if (const CURLcode code = setOptions(handle.get(), request, transfer, headers, aliases, agent); code != CURLE_OK)
        return failureText(FailureStage::Options, code);

    CURLcode code = perform(handle.get(), transfer);
    if (code == CURLE_OK) {
        // A head without body that was held back (for example a 3xx with Location that was not followed).
        if (!transfer.headDelivered && transfer.head.anyHeadEnded()) transfer.deliverHead();
        return {};
    }
    if (transfer.stopped || cancel.load()) return {};
    if (transfer.timedOut) code = CURLE_OPERATION_TIMEDOUT;
    return failureText(transfer.headDelivered ? FailureStage::AfterHead : FailureStage::BeforeHead, code);
}

std::string send(const Request& request, int& status, std::string& body, size_t maxBytes,
                 const std::atomic<bool>& cancel) {
    bool tooLarge = false;
    const std::string error = stream(
        request,
        [&](const ResponseInfo& head) {
            status = head.status;
            return true;
        },
        [&](std::string_view chunk) {
            if (chunk.size() > maxBytes - std::min(maxBytes, body.size())) {
                tooLarge = true;
                return false;
            }
            body.append(chunk);
            return true;
        },
        cancel);
    return tooLarge ? std::string(kTooLarge) : error;
}

std::string fetch(std::string_view url, std::string& body, size_t maxBytes, const std::atomic<bool>& cancel) {
    body.clear();
    Request request;
    request.url = std::string(url);
    request.headers.emplace_back("Accept", "application/json, audio/x-mpegurl, audio/x-scpls, */*");
    bool tooLarge = false;
    const std::string error = stream(
        request, [](const ResponseInfo& head) { return head.status >= 200 && head.status <= 299; },
        [&](std::string_view chunk) {
            if (chunk.size() > maxBytes - std::min(maxBytes, body.size())) {
                tooLarge = true;
                return false;
            }
            body.append(chunk);
            return true;
        },
        cancel);
    return tooLarge ? std::string(kTooLarge) : error;
}

}  // namespace http
