/*
 * Runs a program with its standard streams on pipes and gathers its stdout and stderr into two
 * growing strings. Every wait goes through read_until, which tests a condition on that text and
 * calls pump for more until the condition holds, both streams end or the deadline passes. Both
 * streams are read together, so a child that fills one pipe does not block while the test waits on
 * the other.
 */
#include "apps/viewport/test_support/viewport_child.hpp"

#include "libs/base/free_loopback_port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tovel::viewport::test {

namespace {
// Counted afresh for each wait, not over the child's lifetime.
constexpr auto kFailureDeadline = std::chrono::seconds(60);
}

ViewportChild::ViewportChild(const std::vector<std::string>& argv_text, const std::vector<std::string>& extra_environment) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps these descriptors out of other spawned children, where a stray copy of a
    // write end would hold back end of file. The dup2 actions below give the child plain copies as
    // 0, 1 and 2.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> texts = argv_text;
    std::vector<char*> argv;
    for (std::string& a : texts) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment_texts;
    for (char** e = environ; *e != nullptr; ++e) environment_texts.emplace_back(*e);
    environment_texts.insert(environment_texts.end(), extra_environment.begin(), extra_environment.end());
    std::vector<char*> envp;
    // Pointers are taken only once the list is complete, because growing it could move the
    // strings.
    for (std::string& e : environment_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
    // No PATH search is made, so argv[0] must be a path. After a failure pid_ is -1 and wait_exit
    // returns -1.
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    // The parent must drop the child's ends: while it held a write end itself, its reads would
    // never reach end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_fd_ = out[0];
    err_fd_ = err[0];
}

ViewportChild::~ViewportChild() {
    // A status of zero or more means that wait_exit has already reaped the child.
    if (pid_ > 0 && status_ < 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_fd_, err_fd_}) {
        if (fd >= 0) ::close(fd);
    }
}

void ViewportChild::write_input(const std::string& text) {
    std::size_t done = 0;
    // A pipe may accept only part of the text, so the rest is offered again; an error drops what
    // is left.
    while (in_ >= 0 && done < text.size()) {
        const ssize_t wrote = ::write(in_, text.data() + done, text.size() - done);
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

void ViewportChild::close_input() {
    if (in_ >= 0) ::close(in_);
    // Marks the descriptor as closed, so the destructor does not close it a second time.
    in_ = -1;
}

// False means that no more can come: both streams have ended or the deadline has passed. True does
// not promise new text.
bool ViewportChild::pump(std::chrono::steady_clock::time_point deadline) {
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    // poll skips negative descriptors, so a stream that has ended can keep its slot.
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Waits a second at most, then lets the caller test its condition and the deadline again.
    if (::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0) return true;
    int* fd_of[2] = {&out_fd_, &err_fd_};
    std::string* text_of[2] = {&out_, &err_};
    for (int i = 0; i < 2; ++i) {
        // Any event leads to a read, a hang-up without data included: the read then returns 0 and
        // the stream is closed.
        if (*fd_of[i] < 0 || fds[i].revents == 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(*fd_of[i], chunk, sizeof chunk);
        if (got > 0) {
            text_of[i]->append(chunk, static_cast<std::size_t>(got));
        } else {
            ::close(*fd_of[i]);
            *fd_of[i] = -1;
        }
    }
    return true;
}

bool ViewportChild::read_until(const std::function<bool(const std::string&, const std::string&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kFailureDeadline;
    while (!done(out_, err_)) {
        // One last test, so the result reflects all the text gathered.
        if (!pump(deadline)) return done(out_, err_);
    }
    return true;
}

// `from` is a byte offset into the whole stdout text and should be the start of a line. The result
// has no newline, and is empty when no such line came.
std::string ViewportChild::wait_for_line(const std::string& prefix, std::size_t from) {
    std::string line;
    read_until([&](const std::string& out, const std::string&) {
        std::size_t at = from;
        while (at < out.size()) {
            const std::size_t end = out.find('\n', at);
            // An unfinished line is not matched yet, or an address could be returned with its port
            // cut short.
            if (end == std::string::npos) return false;
            if (out.compare(at, prefix.size(), prefix) == 0) {
                line = out.substr(at, end - at);
                return true;
            }
            at = end + 1;
        }
        return false;
    });
    return line;
}

int ViewportChild::wait_exit() {
    if (pid_ <= 0) return -1;
    // A condition that never holds drains both streams to their end, so the child cannot block on
    // a full pipe.
    read_until([](const std::string&, const std::string&) { return false; });
    // A stream still open here means the deadline passed; the kill keeps waitpid from blocking on
    // a child that will not exit.
    if (out_fd_ >= 0 || err_fd_ >= 0) kill_now();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Exit code 3 gives 3; death by SIGKILL, signal 9, gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

// Only sends the signal; reaping is left to wait_exit or the destructor.
void ViewportChild::kill_now() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
}

std::string wait_for_listening_address(ViewportChild& server) {
    const std::string prefix = "Viewport server listening on ";
    const std::string line = server.wait_for_line(prefix);
    // Empty when the server ended or the deadline passed before the line came.
    return line.empty() ? std::string() : line.substr(prefix.size());
}

std::string unused_loopback_address() {
    // The descriptor is deliberately never closed: the port must stay held
    // for every dial the test makes to it. Port 1 is the fallback, which
    // nothing here serves either.
    const std::optional<HeldLoopbackPort> held = hold_loopback_port();
    return "127.0.0.1:" + std::to_string(held ? held->port : 1);
}

} // namespace tovel::viewport::test
