#include "server/sign_in_limiter.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

namespace tovel::server {

namespace {

// Whom an address's attempts count against. An IPv6 client is normally
// given a whole /64 and can take a new address in it for every attempt, so
// the /64 counts as one client; IPv4 (also written as v4-mapped IPv6) and
// anything that does not read as an address count by the address itself.
std::string client_key(const std::string& address) {
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1 || IN6_IS_ADDR_V4MAPPED(&v6)) return address;
    std::fill(v6.s6_addr + 8, v6.s6_addr + 16, 0);
    char text[INET6_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET6, &v6, text, sizeof text) == nullptr) return address;
    return std::string(text) + "/64";
}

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
    std::deque<TimePoint>& recent = attempts_[client_key(address)];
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
