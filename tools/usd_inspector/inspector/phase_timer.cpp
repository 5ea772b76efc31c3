/*
 * Measures the time between successive marks on the steady clock and writes one flushed line per
 * phase; a disabled timer returns before it reads the clock or moves the mark.
 */
#include "tools/usd_inspector/inspector/phase_timer.hpp"

#include <cstdlib>
#include <string>

namespace tovel {

PhaseTimer PhaseTimer::from_environment(std::ostream& out) {
    return PhaseTimer(std::getenv("TOVEL_PROFILE_STAGE") != nullptr, out);
}

void PhaseTimer::start() { mark_ = std::chrono::steady_clock::now(); }

void PhaseTimer::end_phase(std::string_view name) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Integer division drops the fraction: 1,999,999 ns is printed as 1.
    const auto ms = std::chrono::duration_cast<std::chrono::nanoseconds>(now - mark_).count() / 1000000;
    mark_ = now;
    std::string line = "stage_profile phase=";
    line += name;
    line += " elapsed_ms=";
    line += std::to_string(static_cast<long long>(ms));
    line += '\n';
    *out_ << line << std::flush;
}

}  // namespace tovel
