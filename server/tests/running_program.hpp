#pragma once

// A program that keeps running while the test talks to it: a child process
// whose standard output is read line by line as it comes, which the test
// waits on, signals and reaps.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace tovel::server::testing {

class RunningProgram {
public:
    // Variables in `environment` are set (a value) or removed (none).
    RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::optional<std::string>>& environment = {});
    ~RunningProgram();  // kills the child when it still runs
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // The first output line (from `after` on) that starts with `prefix`;
    // none when the output ends first or 30 s pass.
    std::optional<std::string> wait_for_line(const std::string& prefix, std::size_t after = 0);
    [[nodiscard]] std::vector<std::string> lines() const;

    void signal(int number);
    [[nodiscard]] pid_t pid() const { return pid_; }
    // Waits for the end (at most 30 s, then kills); the exit status, or 128 + signal.
    int wait();
    [[nodiscard]] std::string error_output();

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::thread out_reader_;
    std::thread err_reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string partial_;
    std::string err_;
    bool out_ended_ = false;
    std::optional<int> status_;
};

// A project server program started on 127.0.0.1:0 and listening.
struct ListeningServer {
    std::unique_ptr<RunningProgram> program;
    std::string address;  // host:port; empty when no listening line came
};

// Starts `program` with "--address 127.0.0.1:0" before `arguments` and waits
// for its "Project server listening on " line.
ListeningServer start_listening_server(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::map<std::string, std::optional<std::string>>& environment = {});

}  // namespace tovel::server::testing
