#pragma once

// The renderer's environment switches and its slow-step timing line.
//
// Each switch is read from the environment once, at its first use, and kept
// for the life of the process. Unset, "", "0", "false" and "FALSE" mean off;
// any other text means on.

#include <cstdint>
#include <ostream>
#include <string_view>

namespace tovel::runtime {

// The on/off rule of every switch; null means unset.
[[nodiscard]] bool parse_switch_value(const char* value);

[[nodiscard]] bool runtime_logs_enabled();      // TOVEL_RUNTIME_LOGS
[[nodiscard]] bool asset_client_logs_enabled(); // TOVEL_RUNTIME_LOGS, cached apart
[[nodiscard]] bool timing_logs_enabled();       // TOVEL_GIZMO_TIMING

// Steps of at least this many nanoseconds are reported.
inline constexpr std::int64_t kSlowStepNanoseconds = 8'000'000;

// Writes "Tovel timing <name> <detail> <microseconds>us\n" to `out` when the
// duration is at least 8 ms (microseconds truncated).
void write_timing_line_if_slow(std::ostream& out, std::string_view name, std::string_view detail,
                               std::int64_t nanoseconds);
// The same on standard output, only while timing logs are on.
void log_timing_if_slow(std::string_view name, std::string_view detail, std::int64_t nanoseconds);

} // namespace tovel::runtime
