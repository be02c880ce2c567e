// Parsing of LAN device answers: status line, head/body split, chunked decoding with guards
// against sizes that overflow or run past the data, and the request-token check.
#include <string>

#include <gtest/gtest.h>

#include "net/Lan.h"

namespace {

// The status line is read from its fixed position, so the 12 bytes of "HTTP/1.1 200" are not
// enough. At most nine digits are read, so 2000000000000 gives 200000000. The body is whatever
// follows the first blank line and is chunk-decoded only when the head announces it.
TEST(LanResponse, SplitsStatusAndBody) {
    struct Case {
        const char* name;
        std::string raw;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"plain answer", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"on\":true}", 200,
         "{\"on\":true}"},
        {"chunked answer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n", 200, "abcd"},
        {"no blank line: no body", "HTTP/1.1 404 Not Found\r\nServer: x\r\n", 404, ""},
        {"no status line", "garbage that is long enough\r\n\r\nbody", 0, "body"},
        {"twelve bytes are too short", "HTTP/1.1 200", 0, ""},
        {"status without digits", "HTTP/1.1 OK fine\r\n\r\n", 0, ""},
        {"status with too many digits stays wrong", "HTTP/1.1 2000000000000 OK\r\n\r\n", 200000000, ""},
        {"empty", "", 0, ""},
        {"body is what arrived", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort", 200, "short"},
        {"'chunked' in the body does not count", "HTTP/1.1 200 OK\r\n\r\n4\r\nchunked", 200, "4\r\nchunked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const net::LanResponse response = net::parseLanResponse(c.raw);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
    }
}

// Decoding stops at the first chunk that cannot be read whole and keeps what came before it.
TEST(LanResponse, DecodesChunksAndStopsSafely) {
    const std::pair<std::string, std::string> cases[] = {
        {"4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n", "Wikipedia"},
        {"A\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
        {"a;name=value\r\n0123456789\r\n0\r\n", "0123456789"},  // extension ignored
        {"4\r\nabcd\r\n8\r\nefg", "abcd"},                      // truncated chunk dropped
        {"4\r\nabcd\r\n3\r\nefg", "abcdefg"},                   // last line break missing
        {"4\r\nabcd\r\n5", "abcd"},                             // size line without break
        {"ffffffffffffffff\r\nabc", ""},                        // size past the data
        {"fffffffffffffffff\r\nabc", ""},                       // size that overflows
        {"10000000000000004\r\nabcd\r\n", ""},                  // wraps to 4 without the guard
        {"zz\r\nabcd\r\n", ""},                                 // no digits: end
        {"0\r\n\r\n", ""},
        {"", ""},
        {"\r\n", ""},
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(net::decodeChunkedBody(body), expected);
    }
}

// Tokens go into the request line and Host header, so blanks and control bytes are refused while
// query characters and colons pass.
TEST(LanResponse, RequestTokensRefuseBlanksAndControls) {
    EXPECT_TRUE(net::isSafeRequestToken("/json/state?x=1"));
    EXPECT_TRUE(net::isSafeRequestToken("192.168.1.20:8080"));
    // The empty token is refused too.
    const char* unsafe[] = {"", "/a b", "/a\r\nX-Injected: 1", "/a\n", "/a\t", "host\x7F", "/\x01"};
    for (const char* token : unsafe) EXPECT_FALSE(net::isSafeRequestToken(token)) << token;
}

}  // namespace
