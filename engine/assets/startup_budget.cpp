/*
 * Writes one timing result to a stream, dropping fractions of a millisecond before the comparison,
 * so 5,999,999 ns passes a 5 ms budget.
 */
#include "engine/assets/startup_budget.hpp"

namespace tovel::runtime {

void write_startup_budget_line(std::ostream& out, std::string_view mark, std::int64_t elapsed_ns,
                               std::int64_t budget_ms) {
    const std::int64_t ms = elapsed_ns / 1000000;
    out << "[startup-budget] " << mark << '=' << ms << "ms" << (ms <= budget_ms ? " budget=pass" : " budget=miss")
        << '\n';
}

} // namespace tovel::runtime
