// What the radio tests against the loopback fixture share: waiting for a condition, routes added
// once the server's port is known, and reading the server's logs.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FixtureServer.h"
#include "net/Http.h"
#include "net/Json.h"

namespace radiotest {

// Polls every 5 ms; true when `condition` held before `seconds` passed.
inline bool waitUntil(const std::function<bool()>& condition, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Merges routes (a config document) into the running server.
inline void addRoutes(const FixtureServer& server, const std::string& config) {
    http::Request request;
    request.url = server.url("/__fixture/routes");
    request.method = "POST";
    request.body = config;
    int status = 0;
    std::string body;
    std::atomic<bool> cancel{false};
    http::send(request, status, body, 1000, cancel);
}

struct Entry {
    std::string path;
    double time = 0;    // arrival (request log) or arrived (closed log)
    double closed = 0;  // closed log only
};

inline std::vector<Entry> requests(const FixtureServer& server, const std::string& path = {}) {
    std::vector<Entry> out;
    for (const auto& line : server.requestLog()) {
        const auto value = net::parseJson(line);
        if (!value) continue;
        Entry e{net::getString(*value, "path"), net::getNumber(*value, "time")};
        if (path.empty() || e.path == path) out.push_back(e);
    }
    return out;
}

inline std::vector<Entry> closedConnections(const FixtureServer& server, const std::string& target) {
    std::vector<Entry> out;
    for (const auto& line : server.closedLog()) {
        const auto value = net::parseJson(line);
        if (!value || net::getString(*value, "target") != target) continue;
        out.push_back({target, net::getNumber(*value, "arrived"), net::getNumber(*value, "closed")});
    }
    return out;
}

// Loopback tests must never reach a proxy.
inline void initializeHttp() {
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    http::initialize();
}

}  // namespace radiotest
