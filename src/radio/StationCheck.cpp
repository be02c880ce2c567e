// The reachability worker: a GET per station, ended at the head, with short time-outs.
#include "radio/StationCheck.h"

#include "net/Http.h"

StationCheck::~StationCheck() {
    cancel();
}

// Joining first reaps a worker that has finished but was never joined. The list is rebuilt before
// running_ is set, so run() reads a fixed count of urls.
void StationCheck::start(const std::vector<std::string>& urls) {
    if (running()) return;
    if (thread_.joinable()) thread_.join();
    cancel_ = false;
    {
        std::lock_guard lock(mutex_);
        results_.clear();
        for (const std::string& url : urls) results_.push_back({url, CheckStatus::Checking});
    }
    running_.store(true, std::memory_order_release);
    thread_ = std::thread(&StationCheck::run, this);
}

// Sets the flag that both the loop and http::stream read, then waits for the worker; the
// destructor relies on this.
void StationCheck::cancel() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

std::vector<CheckedStation> StationCheck::results() const {
    std::lock_guard lock(mutex_);
    return results_;
}

CheckStatus StationCheck::statusOf(const std::string& url) const {
    std::lock_guard lock(mutex_);
    for (const CheckedStation& entry : results_)
        if (entry.url == url) return entry.status;
    return CheckStatus::Checking;
}

// Each url is copied under the lock, one entry at a time. A cancel that arrives during a request
// leaves that entry at Checking.
void StationCheck::run() {
    size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        count = results_.size();
    }
    for (size_t i = 0; i < count && !cancel_; ++i) {
        http::Request request;
        {
            std::lock_guard lock(mutex_);
            request.url = results_[i].url;
        }
        request.connectTimeoutSec = kTimeoutSeconds;
        request.receiveTimeoutSec = kTimeoutSeconds;
        request.acceptIcyStatus = true;  // many stations answer "ICY 200 OK"
        bool reachable = false;
        http::stream(
            request,
            [&reachable](const http::ResponseInfo& head) {
                // Any 2xx status, ICY ones included, counts as reachable. Returning false ends the
                // request at the head, and the body callback refuses any data.
                reachable = head.status >= 200 && head.status <= 299;
                return false;  // the head is enough
            },
            [](std::string_view) { return false; }, cancel_);
        if (cancel_) break;
        std::lock_guard lock(mutex_);
        results_[i].status = reachable ? CheckStatus::Reachable : CheckStatus::Unreachable;
    }
    running_.store(false, std::memory_order_release);
}
