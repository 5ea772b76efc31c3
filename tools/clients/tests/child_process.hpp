#pragma once

// Runs a program of this folder as the editor does: a child process with pipes
// on its three standard streams and an environment of the test's choosing.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovel::client::testing {

struct ProgramRun {
    int exit_status = -1;  // 128 + signal number when the program was killed
    std::string out;
    std::string err;
    std::string failure;  // why the run could not be made or finished; empty when it was
};

struct ProgramOptions {
    std::string input;  // written to standard input, which is then closed
    // Variables set (a value) or removed (nothing) on top of this process's
    // environment. TOVEL_AUTH_TOKEN is always removed unless set here.
    std::map<std::string, std::optional<std::string>> environment;
};

// Waits for the program to end; one that runs for more than 60 seconds is
// killed and reported in `failure`.
[[nodiscard]] ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                                     const ProgramOptions& options = {});

}  // namespace tovel::client::testing
