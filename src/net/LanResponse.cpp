// Parsing of the bytes a LAN device sent back: status line, head/body split and chunked decoding.
#include "net/Lan.h"

namespace net {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string decodeChunkedBody(std::string_view body) {
    std::string decoded;
    size_t pos = 0;
    while (body.size() - pos > 1) {
        const size_t lineEnd = body.find("\r\n", pos);
        if (lineEnd == std::string_view::npos) break;
        // The size is the leading hex digits of the line; an extension after them is ignored.
        size_t size = 0;
        bool overflow = false;
        for (size_t i = pos; i < lineEnd; ++i) {
            const int digit = hexValue(body[i]);
            if (digit < 0) break;
            if (size > (SIZE_MAX >> 4)) {
                overflow = true;
                break;
            }
            size = size * 16 + static_cast<size_t>(digit);
        }
        if (overflow || size == 0) break;
        const size_t dataStart = lineEnd + 2;
        if (size > body.size() - dataStart) break;  // truncated chunk: dropped
        decoded.append(body.substr(dataStart, size));
        pos = dataStart + size;
        if (body.substr(pos, 2) == "\r\n") pos += 2;
    }
    return decoded;
}

LanResponse parseLanResponse(std::string_view raw) {
    LanResponse response;
    if (raw.size() > 12 && raw.substr(0, 5) == "HTTP/") {
        const size_t blank = raw.find(' ');
        if (blank != std::string_view::npos) {
            int status = 0;
            // Three digits make a status; a few more are read so that a wrong one is not cut to a valid one.
            for (size_t i = blank + 1; i < raw.size() && i < blank + 10 && raw[i] >= '0' && raw[i] <= '9'; ++i)
                status = status * 10 + (raw[i] - '0');
            response.status = status;
        }
    }
    const size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return response;
    const std::string_view head = raw.substr(0, headEnd);
    const std::string_view body = raw.substr(headEnd + 4);
    response.body = head.find("chunked") != std::string_view::npos ? decodeChunkedBody(body) : std::string(body);
    return response;
}

bool isSafeRequestToken(std::string_view token) {
    if (token.empty()) return false;
    for (const char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 32 || byte == 127) return false;
    }
    return true;
}

}  // namespace net
