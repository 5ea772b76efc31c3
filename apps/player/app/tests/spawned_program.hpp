#pragma once

// Child processes for the program tests: standard output readable line by
// line through a pipe (or sent to a file), standard error to a file.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tovel::runtime::testing {

struct SpawnOptions {
    // read_line reads standard error when `read_stderr`, else standard output
    // unless `stdout_file` names a file. A stream not piped goes to its file,
    // or to /dev/null when none is named.
    std::filesystem::path stdout_file;
    std::filesystem::path stderr_file;
    bool read_stderr = false;
    // Set (a value) or removed (none) on top of this process's environment.
    std::map<std::string, std::optional<std::string>> environment;
};

class SpawnedProgram {
public:
    SpawnedProgram(const std::string& program, const std::vector<std::string>& arguments, const SpawnOptions& options);
    ~SpawnedProgram();  // a program still running is killed and reaped
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }
    // The next line of standard output without its line feed; none at the end.
    [[nodiscard]] std::optional<std::string> read_line();
    // Waits for the end; the exit status, or 128 + the signal number.
    int wait();
    void terminate();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::optional<int> status_;
};

}  // namespace tovel::runtime::testing
