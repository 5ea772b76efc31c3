#pragma once

// The whole program behind tovel_usd_inspector's main: one request per run,
// one record on `out`, diagnostics on `err`, the exit status returned. A
// first argument "--help" or "-h" writes the usage on `out` (status 0); one
// that is an option of no form gives a line naming it and the usage on `err`
// (status 2) and opens nothing.

#include <ostream>
#include <string>
#include <vector>

namespace tovel {

// `arguments` excludes the program name.
int run_usd_inspector(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace tovel
