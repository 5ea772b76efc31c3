#pragma once

// A program run as a child with pipes for its three standard streams, read
// as it goes: tests wait on lines (events), never on durations. Every wait
// has a generous failure deadline so that a hung child fails the test
// instead of hanging the suite.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tovel::viewport::test {

class ViewportChild {
public:
    ViewportChild(const std::vector<std::string>& argv, const std::vector<std::string>& extra_environment = {});
    ~ViewportChild();
    ViewportChild(const ViewportChild&) = delete;
    ViewportChild& operator=(const ViewportChild&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void write_input(const std::string& text);
    void close_input();

    // Reads until `done(out, err)` holds or both outputs end; false on the
    // failure deadline or when the outputs ended first.
    bool read_until(const std::function<bool(const std::string& out, const std::string& err)>& done);
    // Waits until a complete standard output line beginning with `prefix`
    // exists after character `from` of the output; returns the line, or an
    // empty text when the outputs ended or the deadline passed.
    std::string wait_for_line(const std::string& prefix, std::size_t from = 0);

    // Reads to the end of both outputs and returns the exit status
    // (128 + signal when killed).
    int wait_exit();
    void kill_now();

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    bool pump(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_;
    std::string err_;
    int status_ = -1;
};

// What a test hands a server to listen on: the system picks a free port,
// which the server names in its listening line. A port picked first and
// passed on could be taken by another test in between.
inline constexpr const char* kAnyLoopbackAddress = "127.0.0.1:0";

// Waits for a viewport server's listening line and returns the address it
// names, or an empty text when the server did not start.
std::string wait_for_listening_address(ViewportChild& server);

// An address on 127.0.0.1 that nothing listens on, for a peer that must be
// refused: the port stays bound (never listening) until the test process
// ends, so no other program can take it meanwhile.
std::string unused_loopback_address();

} // namespace tovel::viewport::test
