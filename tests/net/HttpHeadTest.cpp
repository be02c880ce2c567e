// Head collection of the HTTP client and its error texts: only the final response's head is
// reported, with the fields read as the callers expect.
#include <initializer_list>
#include <string>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "net/HttpErrors.h"
#include "net/HttpHead.h"

namespace {

// Feeds the lines to addLine one call per line, in order, each with its CRLF; a bare CRLF ends a
// head, so one list can hold several heads back to back.
http::HeadCollector collect(std::initializer_list<const char*> lines) {
    http::HeadCollector head;
    for (const char* line : lines) head.addLine(line);
    return head;
}

TEST(HttpHead, ReportsOnlyTheFinalResponse) {
    // A 302 that carries Location counts as a redirect, so this head ends without being final.
    const auto redirected =
        collect({"HTTP/1.1 302 Found\r\n", "Location: /next\r\n", "Content-Type: text/html\r\n", "\r\n"});
    // anyHeadEnded only says that a blank line closed some head; finalHeadReady stays false
    // because that head was a redirect.
    EXPECT_TRUE(redirected.anyHeadEnded());
    EXPECT_FALSE(redirected.finalHeadReady());

    // The redirect head sets icy-metaint to 99, but the later 200 head has none; the expected 0
    // shows that every field is reset when a new status line starts.
    const auto followed = collect({"HTTP/1.1 302 Found\r\n", "Location: /next\r\n", "icy-metaint: 99\r\n", "\r\n",
                                   "HTTP/1.1 200 OK\r\n", "\r\n"});
    EXPECT_TRUE(followed.finalHeadReady());
    EXPECT_EQ(followed.info().status, 200);
    EXPECT_EQ(followed.info().icyMetaint, 0);  // nothing of the redirect survives

    // A 1xx head is interim and never final, even once its blank line arrives.
    const auto interim = collect({"HTTP/1.1 100 Continue\r\n", "\r\n"});
    EXPECT_FALSE(interim.finalHeadReady());
    // The 201 that follows the interim head becomes the final one.
    const auto afterInterim = collect({"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 201 Created\r\n", "\r\n"});
    EXPECT_TRUE(afterInterim.finalHeadReady());
    EXPECT_EQ(afterInterim.info().status, 201);

    const auto notModified = collect({"HTTP/1.1 304 Not Modified\r\n", "\r\n"});
    // Whether a 3xx is a redirect depends on Location, not on the status class alone.
    EXPECT_TRUE(notModified.finalHeadReady());  // a 3xx without Location is final

    // Lines after the final head's blank line, such as trailers, must not overwrite its fields, so
    // the first Content-Type is kept.
    const auto withTrailer =
        collect({"HTTP/1.1 200 OK\r\n", "Content-Type: a/b\r\n", "\r\n", "Content-Type: c/d\r\n", "\r\n"});
    EXPECT_EQ(withTrailer.info().contentType, "a/b");
}

TEST(HttpHead, ReadsTheReportedFields) {
    // The status line has no reason phrase, header names differ in case, and the Content-Type
    // value carries blanks on both sides and mixed case.
    const auto head = collect({"HTTP/2 200\r\n", "content-TYPE:  Audio/MPEG; Charset=UTF-8 \r\n",
                               "icy-name: Radio Ünïcode\r\n", "ICY-METAINT: 16000\r\n", "\r\n"});
    EXPECT_EQ(head.info().status, 200);
    // Content-Type is trimmed and lower-cased as a whole, including its parameters.
    EXPECT_EQ(head.info().contentType, "audio/mpeg; charset=utf-8");
    // icy-name keeps its bytes as sent, with no case change.
    EXPECT_EQ(head.info().icyName, "Radio Ünïcode");
    EXPECT_EQ(head.info().icyMetaint, 16000);

    // A head without the optional fields gives an empty content type and a metaint of 0.
    const auto bare = collect({"HTTP/1.0 200 OK\r\n", "\r\n"});
    EXPECT_EQ(bare.info().contentType, "");
    EXPECT_EQ(bare.info().icyMetaint, 0);

    // Negative, garbage and values above 2^31 - 1 count as 0 (no metadata).
    const std::pair<const char*, int> metaints[] = {
        {"8192", 8192},    {"8192abc", 8192},          {"abc", 0}, {"", 0}, {" 42 ", 42}, {"99999999999", 0},
        {"2147483648", 0}, {"2147483647", 2147483647}, {"-5", 0}};
    // Leading blanks are skipped and reading stops at the first non-digit, so " 42 " gives 42 and
    // "8192abc" gives 8192; 2147483647 is the largest value kept and 2147483648 already gives 0.
    for (const auto& [text, expected] : metaints) EXPECT_EQ(http::parseLeadingNumber(text), expected) << text;

    // Both status-line forms give their code, and a header line gives 0.
    EXPECT_EQ(http::parseStatusLine("HTTP/1.1 404 Not Found"), 404);
    EXPECT_EQ(http::parseStatusLine("ICY 200 OK"), 200);  // radio servers of the SHOUTcast family
    EXPECT_EQ(http::parseStatusLine("Content-Type: text/html"), 0);
}

// The same library code can read differently by stage: timeout 28 is a failed connection before
// any head and an aborted one after it.
TEST(HttpErrors, MapsLibraryCodesOntoTheTexts) {
    using http::FailureStage;
    // One expectation: the stage the transfer failed in, the library's numeric code, and the exact
    // text.
    struct Case {
        FailureStage stage;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {FailureStage::Setup, CURLE_FAILED_INIT, "Keine Internetverbindung (curl-Fehler 2)"},
        {FailureStage::Options, CURLE_UNKNOWN_OPTION, "Anfrage fehlgeschlagen (curl-Fehler 48)"},
        {FailureStage::BeforeHead, CURLE_URL_MALFORMAT, "Ungültige URL"},
        {FailureStage::BeforeHead, CURLE_COULDNT_RESOLVE_HOST, "Server nicht erreichbar (curl-Fehler 6)"},
        {FailureStage::BeforeHead, CURLE_COULDNT_CONNECT, "Verbindung fehlgeschlagen (curl-Fehler 7)"},
        {FailureStage::BeforeHead, CURLE_PEER_FAILED_VERIFICATION, "Verbindung fehlgeschlagen (curl-Fehler 60)"},
        {FailureStage::BeforeHead, CURLE_OPERATION_TIMEDOUT, "Verbindung fehlgeschlagen (curl-Fehler 28)"},
        {FailureStage::AfterHead, CURLE_OPERATION_TIMEDOUT, "Verbindung abgebrochen (curl-Fehler 28)"},
        {FailureStage::AfterHead, CURLE_PARTIAL_FILE, "Verbindung abgebrochen (curl-Fehler 18)"},
    };
    // Texts compare exactly, including the code in parentheses; the malformed-URL case expects a
    // text without any code.
    for (const Case& c : cases) EXPECT_EQ(http::failureText(c.stage, c.code), c.text);
}

}  // namespace
