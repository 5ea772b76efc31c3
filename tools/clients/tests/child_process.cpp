#include "tools/clients/tests/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

extern char** environ;

namespace tovel::client::testing {

namespace {

std::vector<std::string> child_environment(const ProgramOptions& options) {
    std::map<std::string, std::optional<std::string>> changes = options.environment;
    changes.try_emplace("TOVEL_AUTH_TOKEN", std::nullopt);
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (changes.count(name) == 0) out.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) out.push_back(name + "=" + *value);
    }
    return out;
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const ProgramOptions& options) {
    ProgramRun run;
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        run.failure = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = child_environment(options);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        run.failure = "cannot start " + program;
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }

    // Input is written while the outputs are drained, so a large input cannot
    // deadlock against a child whose output pipe is full.
    int input_fd = in[1];
    std::size_t written = 0;
    if (options.input.empty()) {
        ::close(input_fd);
        input_fd = -1;
    } else {
        ::fcntl(input_fd, F_SETFL, O_NONBLOCK);
    }
    ::signal(SIGPIPE, SIG_IGN);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string* texts[2] = {&run.out, &run.err};
    int fds[2] = {out[0], err[0]};
    while ((fds[0] >= 0 || fds[1] >= 0) && std::chrono::steady_clock::now() < deadline) {
        pollfd polled[3] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {input_fd, POLLOUT, 0}};
        if (::poll(polled, 3, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || polled[i].revents == 0) continue;
            char chunk[65536];
            const ssize_t got = ::read(fds[i], chunk, sizeof chunk);
            if (got > 0) {
                texts[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i]);
                fds[i] = -1;
            }
        }
        if (input_fd >= 0 && polled[2].revents != 0) {
            const ssize_t put = ::write(input_fd, options.input.data() + written, options.input.size() - written);
            if (put > 0) written += static_cast<std::size_t>(put);
            if (put < 0 || written == options.input.size()) {
                ::close(input_fd);
                input_fd = -1;
            }
        }
    }
    if (fds[0] >= 0 || fds[1] >= 0) {
        run.failure = program + " did not end within a minute";
        ::kill(pid, SIGKILL);
        for (int fd : fds) {
            if (fd >= 0) ::close(fd);
        }
    }
    if (input_fd >= 0) ::close(input_fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace tovel::client::testing
