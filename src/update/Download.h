// Every transfer of the updater: a bounded GET that fills a byte vector and reports progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace update {

// Called on the downloading thread with each chunk's length.
using ProgressCallback = std::function<void(size_t bytes)>;

// GETs `url` with "Cache-Control: no-cache" (connect time-out 10 s, receive time-out 15 s) into
// `out`, never letting it grow beyond `maxBytes`. Returns "abgebrochen", "Antwort zu groß", the
// client's transport error, "Server antwortet mit HTTP <status>" for a status other than 2xx, or
// the empty text on success.
std::string download(const std::string& url, uint64_t maxBytes, std::vector<uint8_t>& out,
                     const std::atomic<bool>& cancel, const ProgressCallback& progress = {});

}  // namespace update
