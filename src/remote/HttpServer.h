// The phone remote's small HTTP/1.1 server: listens on all IPv4 interfaces, serves one request
// per connection on its own thread and hands every well-formed request to one handler. Up to 64
// connections are multiplexed, each bounded by a 3-s deadline from accept, so a silent or slow
// client never stalls the others; complete requests reach the handler one at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "remote/HttpMessage.h"

namespace net {

class HttpServer {
public:
    using Request = HttpRequest;
    using Response = HttpResponse;
    // Runs on the server thread, never concurrently with itself; what it throws becomes 400 "{}".
    using Handler = std::function<Response(const Request&)>;

    inline static constexpr int kPortsTried = 10;
    inline static constexpr int kMaxConnections = 64;
    inline static constexpr int kMaxPerClient = 8;
    inline static constexpr double kDeadlineSeconds = 3.0;

    HttpServer() = default;
    ~HttpServer() { stop(); }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Stops a running server, then binds the first free port of startPort..startPort+9 and
    // starts the thread. Logs the port; false (and a warning) when none was free.
    bool start(uint16_t startPort, Handler handler);
    // Joins the thread (it notices within 200 ms) and closes every socket.
    void stop();
    bool running() const { return running_.load(std::memory_order_acquire); }
    uint16_t port() const { return port_; }

    // The PC's private IPv4 addresses, best first; works without a running server.
    static std::vector<std::string> lanAddresses();

private:
    void run();

    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    uint16_t port_ = 0;
    int listenSocket_ = -1;
    Handler handler_;
    std::thread thread_;
};

}  // namespace net
