/*
 * Reads the environment switches through function-local statics, whose initialisation is
 * thread-safe, and prints timing lines for slow steps.
 */
#include "engine/render/state/renderer_switches.hpp"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace tovel::runtime {

bool parse_switch_value(const char* value) {
    // Must come first: getenv returns null for an unset variable, and strcmp must not be given
    // null.
    if (value == nullptr) return false;
    // The match is exact, so "False", "no" and " 0" all count as on.
    return std::strcmp(value, "") != 0 && std::strcmp(value, "0") != 0 && std::strcmp(value, "false") != 0 &&
           std::strcmp(value, "FALSE") != 0;
}

bool runtime_logs_enabled() {
    static const bool enabled = parse_switch_value(std::getenv("TOVEL_RUNTIME_LOGS"));
    return enabled;
}

bool asset_client_logs_enabled() {
    static const bool enabled = parse_switch_value(std::getenv("TOVEL_RUNTIME_LOGS"));
    return enabled;
}

bool timing_logs_enabled() {
    static const bool enabled = parse_switch_value(std::getenv("TOVEL_GIZMO_TIMING"));
    return enabled;
}

void write_timing_line_if_slow(std::ostream& out, std::string_view name, std::string_view detail,
                               std::int64_t nanoseconds) {
    // A step of 7'999'999 ns prints nothing, while 8'000'999 ns prints 8000us.
    if (nanoseconds < kSlowStepNanoseconds) return;
    out << "Tovel timing " << name << ' ' << detail << ' ' << (nanoseconds / 1000) << "us\n";
}

void log_timing_if_slow(std::string_view name, std::string_view detail, std::int64_t nanoseconds) {
    if (!timing_logs_enabled()) return;
    write_timing_line_if_slow(std::cout, name, detail, nanoseconds);
}

} // namespace tovel::runtime
