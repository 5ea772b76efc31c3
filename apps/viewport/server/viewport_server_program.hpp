#pragma once

#include <string>
#include <vector>

namespace tovel::viewport {

// The whole of tovel_runtime_viewport after the program name: returns the
// exit status (0 after shut-down or after printing the usage for "--help",
// 1 when the server did not start, 2 for a bad command line).
int run_viewport_server(const std::vector<std::string>& arguments);

} // namespace tovel::viewport
