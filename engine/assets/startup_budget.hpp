#pragma once

// The start-up budget lines the asset steps print once per connect:
// "[startup-budget] <mark>=<whole ms>ms budget=pass|miss".

#include <cstdint>
#include <ostream>
#include <string_view>

namespace tovel::runtime {

// Passes while the whole milliseconds elapsed are at most `budget_ms`.
void write_startup_budget_line(std::ostream& out, std::string_view mark, std::int64_t elapsed_ns,
                               std::int64_t budget_ms);

} // namespace tovel::runtime
