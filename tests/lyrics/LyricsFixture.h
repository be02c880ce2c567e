// Shared by the lyrics tests that talk to the loopback fixture server: the HTTP client set up
// once, the lyrics service address pointed at a fixture, the request log read back, and small
// file helpers.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "FixtureServer.h"
#include "TempDir.h"
#include "lyrics/LyricsLookup.h"
#include "net/Http.h"
#include "net/Json.h"

namespace lyricstest {

class HttpEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A proxy configured for the machine must not see loopback test traffic.
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        ASSERT_EQ(http::initialize(), "");
    }
    void TearDown() override { http::shutdown(); }
};

inline ::testing::Environment* const kHttpEnvironment = ::testing::AddGlobalTestEnvironment(new HttpEnvironment);

// Points the lookups of this process at the server (set before any worker starts).
inline void useService(const FixtureServer& server) {
    ::setenv(kLyricsApiVariable, server.url("").c_str(), 1);
}

struct LoggedRequest {
    double time = 0;  // seconds since 1970 when the server read the request
    std::string requestLine, path, query;
};

inline std::vector<LoggedRequest> requests(const FixtureServer& server) {
    std::vector<LoggedRequest> out;
    for (const std::string& line : server.requestLog()) {
        const auto entry = net::parseJson(line);
        if (!entry) continue;
        out.push_back({net::getNumber(*entry, "time"), net::getString(*entry, "request_line"),
                       net::getString(*entry, "path"), net::getString(*entry, "query")});
    }
    return out;
}

inline size_t countPath(const FixtureServer& server, const std::string& path) {
    size_t n = 0;
    for (const LoggedRequest& r : requests(server)) n += r.path == path;
    return n;
}

// Polls `done` every 5 ms for up to `limit`; true when it became true.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A JSON string literal for a routes document.
inline std::string quoted(std::string_view text) {
    std::string out;
    net::appendJsonString(out, text);
    return out;
}

}  // namespace lyricstest
