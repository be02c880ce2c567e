// Request parsing, request completeness and the response head of the phone remote's server.
#include "remote/HttpMessage.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace net {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Folds only ASCII A to Z; every other byte must match exactly.
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The Content-Length of a head: nothing when absent; -1 when malformed or conflicting.
std::optional<int64_t> contentLength(std::string_view head) {
    std::optional<int64_t> found;
    // Scanning starts at the end of the request line, so that line is never taken for a header.
    // Each turn then handles the line after the CRLF found. The last header has no CRLF, because
    // callers cut the head before the blank line.
    size_t lineStart = head.find("\r\n");
    while (lineStart != std::string_view::npos) {
        lineStart += 2;
        size_t lineEnd = head.find("\r\n", lineStart);
        std::string_view line =
            head.substr(lineStart, lineEnd == std::string_view::npos ? head.npos : lineEnd - lineStart);
        size_t colon = line.find(':');
        // Header names match case-insensitively, with blanks and tabs around the name trimmed.
        if (colon != std::string_view::npos && equalsIgnoreCase(trimBlanks(line.substr(0, colon)), "content-length")) {
            std::string_view value = trimBlanks(line.substr(colon + 1));
            int64_t number = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
            // from_chars alone accepts a leading '-', so digitsOnly refuses any sign. An empty
            // value, "12a" or a number too large for int64_t also gives -1.
            const bool digitsOnly =
                !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digitsOnly || error != std::errc() || end != value.data() + value.size()) return -1;
            // A repeated header with the same value ("5" and "5") is accepted; differing values
            // make the head malformed.
            if (found && *found != number) return -1;
            found = number;
        }
        lineStart = lineEnd;
    }
    return found;
}

}  // namespace

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

bool parseHttpRequest(std::string_view data, HttpRequest& out) {
    if (data.size() < 2) return false;
    const size_t lineEnd = data.find("\r\n");
    const size_t headEnd = data.find("\r\n\r\n");
    // Both a line end and the blank line are required. For "GET / HTTP/1.1\r\n\r\n" both searches
    // find position 14.
    if (lineEnd == std::string_view::npos || headEnd == std::string_view::npos) return false;
    const std::string_view line = data.substr(0, lineEnd);
    const size_t blank1 = line.find(' ');
    if (blank1 == std::string_view::npos) return false;
    // Only the first two blanks split the line; the text after the second blank is never checked.
    const size_t blank2 = line.find(' ', blank1 + 1);
    if (blank2 == std::string_view::npos) return false;
    out.method = std::string(line.substr(0, blank1));
    const std::string_view target = line.substr(blank1 + 1, blank2 - blank1 - 1);
    const size_t question = target.find('?');
    // Without a '?', `question` is npos and substr takes the whole target.
    out.path = percentDecode(target.substr(0, question));
    out.query.clear();
    if (question != std::string_view::npos) {
        std::string_view rest = target.substr(question + 1);
        while (true) {
            const size_t amp = rest.find('&');
            const std::string_view piece = rest.substr(0, amp);
            // Empty pieces from "&&" or a trailing "&" are skipped. A name without '=' maps to an
            // empty value, and a later repeat of a name overwrites the earlier one.
            if (!piece.empty()) {
                const size_t eq = piece.find('=');
                out.query[percentDecode(piece.substr(0, eq))] =
                    eq == std::string_view::npos ? std::string() : percentDecode(piece.substr(eq + 1));
            }
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
    }
    std::string_view body = data.substr(headEnd + 4);
    // A missing or malformed (-1) Content-Length keeps every byte after the head. A larger length
    // is clamped to what is present, so the body may come out short.
    if (const std::optional<int64_t> length = contentLength(data.substr(0, headEnd)); length && *length >= 0)
        body = body.substr(0, size_t(std::min<int64_t>(*length, int64_t(body.size()))));
    out.body = std::string(body);
    // `out` is partly filled even when the answer is false.
    return !out.method.empty() && !out.path.empty() && out.path.front() == '/';
}

RequestScan scanRequest(std::string_view collected) {
    const size_t headEnd = collected.find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
        return {collected.size() >= kMaxRequestBytes ? RequestProgress::TooLarge : RequestProgress::Incomplete, 0};
    const std::optional<int64_t> length = contentLength(collected.substr(0, headEnd));
    if (length && *length < 0) return {RequestProgress::Malformed, 0};
    // For example, a head ending at 100 with Content-Length 20 needs 100 + 4 (CRLF CRLF) + 20 =
    // 124 bytes. Bytes past that are not part of the request.
    const uint64_t needed = uint64_t(headEnd) + 4 + uint64_t(length.value_or(0));
    // Summed in uint64_t, so an announced length near the int64_t maximum cannot wrap below the
    // limit.
    if (needed > kMaxRequestBytes) return {RequestProgress::TooLarge, 0};
    if (collected.size() < needed) return {RequestProgress::Incomplete, 0};
    return {RequestProgress::Complete, size_t(needed)};
}

std::string_view reasonPhrase(int32_t status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 413:
            return "Payload Too Large";
        default:
            return "Error";
    }
}

std::string formatResponseHead(const HttpResponse& response) {
    std::string head = "HTTP/1.1 ";
    head += std::to_string(response.status);
    head += ' ';
    head += reasonPhrase(response.status);
    head += "\r\nContent-Type: ";
    head += response.contentType;
    head += "\r\nContent-Length: ";
    // The length is always the body's size, also for HEAD, where the caller sends the head without
    // the body.
    head += std::to_string(response.body.size());
    head += "\r\nConnection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    head += "\r\n";
    return head;
}

HttpResponse errorResponse(int32_t status) {
    HttpResponse response;
    response.status = status;
    // The content type stays the JSON default of HttpResponse.
    response.body = "{}";
    return response;
}

}  // namespace net
