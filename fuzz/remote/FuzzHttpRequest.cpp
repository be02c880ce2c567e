// Fuzzes the remote server's request reading with outside bytes: the completeness scan and the
// parser must stay inside the input, a complete request never passes the size limit, and a
// parsed request always has a method and a path starting with "/".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "remote/HttpMessage.h"

namespace {
void check(bool ok) {
    if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const net::RequestScan scan = net::scanRequest(bytes);
    if (scan.progress == net::RequestProgress::Complete)
        check(scan.length <= size && scan.length <= net::kMaxRequestBytes);
    net::HttpRequest request;
    if (net::parseHttpRequest(bytes, request)) {
        check(!request.method.empty() && !request.path.empty() && request.path.front() == '/');
        check(request.body.size() <= size);
    }
    check(net::percentDecode(bytes).size() <= size);
    return 0;
}
