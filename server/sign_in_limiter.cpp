#include "server/sign_in_limiter.hpp"

namespace tovel::server {

namespace {

// Addresses whose attempts all left the window are forgotten once this many
// are remembered, so spoofed-looking address churn cannot grow the map.
constexpr std::size_t kRememberedAddresses = 4096;

}  // namespace

SignInLimiter::SignInLimiter(SignInLimit limit) : limit_(std::move(limit)) {}

SignInLimiter::TimePoint SignInLimiter::now() const {
    return limit_.clock ? limit_.clock() : std::chrono::steady_clock::now();
}

std::optional<std::chrono::seconds> SignInLimiter::admit(const std::string& address) {
    const TimePoint at = now();
    std::lock_guard lock(mutex_);
    if (attempts_.size() >= kRememberedAddresses) {
        std::erase_if(attempts_, [&](const auto& entry) { return entry.second.empty() || entry.second.back() + limit_.window <= at; });
    }
    std::deque<TimePoint>& recent = attempts_[address];
    while (!recent.empty() && recent.front() + limit_.window <= at) recent.pop_front();
    if (recent.size() < limit_.attempts) {
        recent.push_back(at);
        return std::nullopt;
    }
    if (recent.empty()) return std::chrono::seconds(1);  // no attempts allowed at all
    const auto wait = std::chrono::ceil<std::chrono::seconds>(recent.front() + limit_.window - at);
    return std::max(wait, std::chrono::seconds(1));
}

}  // namespace tovel::server
