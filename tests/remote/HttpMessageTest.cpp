// Request parsing, percent-decoding, request completeness and the byte-exact response head of
// the phone remote's server.
#include <string>

#include <gtest/gtest.h>

#include "remote/HttpMessage.h"

using namespace net;

// The target holds a repeated name, an encoded ampersand, an invalid escape, a name without "="
// and an encoded name, each checked below.
TEST(HttpRequestParse, QueryDecoding) {
    HttpRequest request;
    ASSERT_TRUE(
        parseHttpRequest("GET /api/search?q=one&q=two+words&x=a%26b&y=%zz&flag&%4B=%c3%bc HTTP/1.1\r\n"
                         "Host: x\r\n\r\n",
                         request));
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/search");
    // A later occurrence of a name replaces the earlier value rather than being kept beside it.
    EXPECT_EQ(request.query.at("q"), "two words");  // the later name wins, "+" is a blank
    EXPECT_EQ(request.query.at("x"), "a&b");        // an encoded ampersand stays inside the value
    EXPECT_EQ(request.query.at("y"), "%zz");        // not hex: kept literally
    EXPECT_EQ(request.query.at("flag"), "");
    // Names are decoded as well as values: "%4B" becomes "K", and the value is the two raw bytes
    // from "%c3%bc".
    EXPECT_EQ(request.query.at("K"), "\xc3\xbc");
    EXPECT_TRUE(request.body.empty());
}

TEST(HttpRequestParse, PercentDecodeEdges) {
    // Hex digits match in either case, "+" becomes a blank, and a trailing lone "%" is kept.
    EXPECT_EQ(percentDecode("%41%6a%4A+%"), "AjJ %");
    // An escape cut short by the end of the input is kept literally.
    EXPECT_EQ(percentDecode("%4"), "%4");
    // The first "%" is followed by "%4", not two hex digits, so it stays and decoding resumes at
    // the next "%".
    EXPECT_EQ(percentDecode("%%41"), "%A");
    // An encoded slash decodes to a plain slash with no special case.
    EXPECT_EQ(percentDecode("/a%2Fb"), "/a/b");
}

TEST(HttpRequestParse, BodyAndRejections) {
    HttpRequest request;
    // Content-Length 3 limits the body to "abc" though six bytes follow the blank line.
    ASSERT_TRUE(parseHttpRequest("POST /api/cmd?a=vol HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcdef", request));
    EXPECT_EQ(request.body, "abc");
    EXPECT_EQ(request.query.at("a"), "vol");

    // Rejected: empty input, no blank line, a request line without the protocol word, an empty
    // method, a path without a leading "/", an empty path, and headers never closed by a blank
    // line.
    for (const char* bad : {"", "\r", "GET / HTTP/1.1", "GET /\r\n\r\n", " / HTTP/1.1\r\n\r\n",
                            "GET api HTTP/1.1\r\n\r\n", "GET  HTTP/1.1\r\n\r\n", "GET / HTTP/1.1\r\nHost: x\r\n"})
        EXPECT_FALSE(parseHttpRequest(bad, request)) << bad;
    // The protocol word is not looked at.
    EXPECT_TRUE(parseHttpRequest("GET / whatever\r\n\r\n", request));
}

TEST(HttpRequestScan, CompletenessAndContentLength) {
    struct Case {
        std::string bytes;
        RequestProgress progress;
        size_t length;
    };
    // Exactly kMaxRequestBytes without any line ending: too large before a head is ever complete.
    const std::string big(kMaxRequestBytes, 'a');
    // length is the whole request, head plus announced body, and 0 unless Complete: the plain GET
    // is 31 bytes; the upper-case header is 40 head bytes plus 5, the two extra bytes not counted.
    const Case cases[] = {
        {"GET /api/state?k=x HTTP/1.1\r\nHost: a\r\n", RequestProgress::Incomplete, 0},
        {"GET /api/state?k=x HTTP/1.1\r\n\r\n", RequestProgress::Complete, 31},
        {"POST / HTTP/1.1\r\ncontent-length: 10\r\n\r\n12345", RequestProgress::Incomplete, 0},
        {"POST / HTTP/1.1\r\nCONTENT-LENGTH:  5 \r\n\r\n12345xx", RequestProgress::Complete, 45},
        {"POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", RequestProgress::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", RequestProgress::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: \r\n\r\n", RequestProgress::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", RequestProgress::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", RequestProgress::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab", RequestProgress::Complete, 59},
        // Only a header line of that name counts, not the words inside another header.
        {"GET / HTTP/1.1\r\nX-Note: content-length: 9\r\n\r\n", RequestProgress::Complete, 45},
        {"POST / HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", RequestProgress::TooLarge, 0},
        {big, RequestProgress::TooLarge, 0},
    };
    for (const Case& c : cases) {
        const RequestScan scan = scanRequest(c.bytes);
        EXPECT_EQ(scan.progress, c.progress) << c.bytes.substr(0, 80);
        // The header name matches in any case and blanks around the number are allowed; equal
        // duplicate lengths pass (57 head bytes plus 2 = 59), differing ones are malformed.
        EXPECT_EQ(scan.length, c.length) << c.bytes.substr(0, 80);
    }
}

// 429 gets the phrase "Error"; the head ends with the blank line and carries none of the body.
TEST(HttpResponseHead, ByteExact) {
    HttpResponse response;
    response.status = 429;
    response.body = R"({"error":"limit","max":3})";
    EXPECT_EQ(formatResponseHead(response),
              "HTTP/1.1 429 Error\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 25\r\n"
              "Connection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n\r\n");

    HttpResponse cover;
    cover.contentType = "image/png";
    cover.body = std::string(7, 'x');
    // Handler headers follow the fixed ones, so this head carries two Cache-Control lines, as the
    // expected string shows.
    cover.headers = {{"Cache-Control", "max-age=3600"}, {"X-A", "b"}};
    EXPECT_EQ(formatResponseHead(cover),
              "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 7\r\n"
              "Connection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
              "Cache-Control: max-age=3600\r\nX-A: b\r\n\r\n");

    // Statuses without a phrase of their own, like 500 and 503 here, map to "Error".
    const std::pair<int, const char*> reasons[] = {{200, "OK"},        {204, "No Content"}, {400, "Bad Request"},
                                                   {403, "Forbidden"}, {404, "Not Found"},  {413, "Payload Too Large"},
                                                   {500, "Error"},     {503, "Error"}};
    for (const auto& [status, reason] : reasons) EXPECT_EQ(reasonPhrase(status), reason) << status;
}
