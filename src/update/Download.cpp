// The updater's bounded download on the program's HTTP client.
#include "update/Download.h"

#include "net/Http.h"

namespace update {

std::string download(const std::string& url, uint64_t maxBytes, std::vector<uint8_t>& out,
                     const std::atomic<bool>& cancel, const ProgressCallback& progress) {
    out.clear();
    http::Request request;
    request.url = url;
    request.headers = {{"Cache-Control", "no-cache"}};
    request.connectTimeoutSec = 10;
    request.receiveTimeoutSec = 15;
    int status = 0;
    bool tooLarge = false;
    // Rejecting a non-2xx head stops the transfer before the body, and the status stays recorded
    // for the message below.
    const auto onHead = [&status](const http::ResponseInfo& head) {
        status = head.status;
        return status >= 200 && status < 300;
    };
    const auto onData = [&](std::string_view chunk) {
        // The limit is checked before appending, so out never exceeds maxBytes. With maxBytes 100
        // and 90 bytes held, a 10-byte chunk fits and an 11-byte chunk aborts.
        if (out.size() + chunk.size() > maxBytes) {
            tooLarge = true;
            return false;
        }
        out.insert(out.end(), chunk.begin(), chunk.end());
        if (progress) progress(chunk.size());
        return true;
    };
    const std::string error = http::stream(request, onHead, onData, cancel);
    // Cancellation and the size limit both abort the stream, so they are checked first and take
    // precedence over whatever error the client reports for the aborted stream.
    if (cancel.load()) return "abgebrochen";
    if (tooLarge) return "Antwort zu groß";
    if (!error.empty()) return error;
    if (status < 200 || status >= 300) return "Server antwortet mit HTTP " + std::to_string(status);
    return {};
}

}  // namespace update
