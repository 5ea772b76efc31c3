#pragma once

// Timing lines of the report's phases on standard error. On only when the
// TOVEL_PROFILE_STAGE variable is present, whatever its value: "0" and an
// empty value switch it on too, so a profile is never lost to a value typo.

#include <chrono>
#include <ostream>
#include <string_view>

namespace tovel {

class PhaseTimer {
public:
    PhaseTimer(bool enabled, std::ostream& out) : enabled_(enabled), out_(&out) {}

    // Reads TOVEL_PROFILE_STAGE.
    [[nodiscard]] static PhaseTimer from_environment(std::ostream& out);

    [[nodiscard]] bool enabled() const { return enabled_; }

    // Takes the start mark.
    void start();

    // "stage_profile phase=<name> elapsed_ms=<ms>" for the time since the
    // previous mark, in whole milliseconds; the mark moves to now.
    void end_phase(std::string_view name);

private:
    bool enabled_;
    std::ostream* out_;
    std::chrono::steady_clock::time_point mark_ = std::chrono::steady_clock::now();
};

}  // namespace tovel
