#pragma once

// Sign-in attempts counted per client address (an IPv6 client per /64) in a
// sliding window: a guesser gets `attempts` tries per window and then waits,
// whatever else the server is doing. Thread-safe.

#include "server/http_limits.hpp"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tovel::server {

class SignInLimiter {
public:
    explicit SignInLimiter(SignInLimit limit);

    // Counts an attempt from `address`. None: go ahead; else the whole
    // seconds to wait (at least 1) before the next attempt can be admitted;
    // a refused attempt is not counted.
    [[nodiscard]] std::optional<std::chrono::seconds> admit(const std::string& address);

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    TimePoint now() const;

    SignInLimit limit_;
    std::mutex mutex_;
    std::map<std::string, std::deque<TimePoint>> attempts_;
};

}  // namespace tovel::server
