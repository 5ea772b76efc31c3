/*
 * Starts a child process with its output on two pipes and lets a test follow it while it runs. Two
 * reader threads drain the pipes into shared buffers under one mutex, and a condition variable
 * wakes whoever waits for a line. The child's exit status is kept once it has been reaped, and
 * later signals, waits and the destructor go by it.
 */
#include "server/tests/running_program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tovel::server::testing {

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::optional<std::string>>& environment) {
    int out[2];
    int err[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies dup2 makes as 1
    // and 2 stay open there.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        // Split at the first '=', so "A=b=c" gives A the value "b=c".
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Dropped before the overrides are applied, so a token reaches the child only when the
    // caller's map sets one.
    variables.erase("TOVEL_AUTH_TOKEN");
    for (const auto& [name, value] : environment) {
        if (value) variables[name] = *value;
        else variables.erase(name);
    }
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : variables) env_texts.push_back(name + "=" + value);
    std::vector<char*> env_pointers;
    // Pointers are taken only once the vector is full: growing it could move the strings and leave
    // the pointers dangling.
    for (std::string& text : env_texts) env_pointers.push_back(text.data());
    env_pointers.push_back(nullptr);
    std::vector<std::string> argv_texts{program};
    argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv_pointers;
    for (std::string& text : argv_texts) argv_pointers.push_back(text.data());
    argv_pointers.push_back(nullptr);

    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv_pointers.data(), env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    // posix_spawn returns the error number itself. Throwing comes before the threads start, as
    // destroying a joinable std::thread ends the process.
    if (spawned != 0) {
        ::close(out_fd_);
        ::close(err_fd_);
        throw std::runtime_error("could not start " + program + ": " + std::strerror(spawned));
    }
    // The loop ends when read gives 0, which needs every write end closed, the parent's copies
    // included.
    out_reader_ = std::thread([this] {
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(out_fd_, buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
            if (count < 0) continue;
            std::lock_guard lock(mutex_);
            partial_.append(buffer, static_cast<std::size_t>(count));
            // A read may stop mid-line: "ab\ncd" then "e\n" gives "ab" and "cde".
            for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
                lines_.push_back(partial_.substr(0, end));
                partial_.erase(0, end + 1);
            }
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        // A last line without a newline still counts.
        if (!partial_.empty()) lines_.push_back(partial_);
        out_ended_ = true;
        changed_.notify_all();
    });
    // Drained on its own thread, so a child that writes much to standard error does not block on a
    // full pipe.
    err_reader_ = std::thread([this] {
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(err_fd_, buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
            if (count < 0) continue;
            std::lock_guard lock(mutex_);
            err_.append(buffer, static_cast<std::size_t>(count));
        }
    });
}

RunningProgram::~RunningProgram() {
    if (!status_) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    // The readers must be done before their descriptors are closed.
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
    ::close(out_fd_);
    ::close(err_fd_);
}

std::optional<std::string> RunningProgram::wait_for_line(const std::string& prefix, std::size_t after) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    // Each wake searches again from `after`, an index into lines_. A line is seen only once its
    // newline has come or the output has ended.
    changed_.wait_for(lock, std::chrono::seconds(30), [&] {
        for (std::size_t at = after; at < lines_.size(); ++at) {
            if (lines_[at].starts_with(prefix)) {
                found = lines_[at];
                return true;
            }
        }
        return out_ended_;
    });
    return found;
}

std::vector<std::string> RunningProgram::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void RunningProgram::signal(int number) {
    // Once reaped, the pid may belong to another process.
    if (!status_) ::kill(pid_, number);
}

int RunningProgram::wait() {
    if (status_) return *status_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int raw = 0;
    while (true) {
        // WNOHANG gives 0 while the child still runs.
        const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) break;
        if (done < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &raw, 0);
            break;
        }
        // waitpid has no timed form; the child's end is polled.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    // Joining here means lines_ and err_ hold the whole output when wait() returns.
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
    return *status_;
}

std::string RunningProgram::error_output() {
    std::lock_guard lock(mutex_);
    return err_;
}

ListeningServer start_listening_server(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::map<std::string, std::optional<std::string>>& environment) {
    constexpr std::string_view kListening = "Project server listening on ";
    // Port 0 lets the system pick a free port, so the real one is read from the child's line.
    std::vector<std::string> all{"--address", "127.0.0.1:0"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ListeningServer started{std::make_unique<RunningProgram>(program, all, environment), {}};
    if (const auto ready = started.program->wait_for_line(std::string(kListening))) {
        started.address = ready->substr(kListening.size());
    }
    return started;
}

}  // namespace tovel::server::testing
