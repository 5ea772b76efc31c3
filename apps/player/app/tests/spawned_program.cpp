/*
 * Starts a child process for a test, hands its output back line by line, and makes sure the child
 * is gone when the object is. The constructor builds the environment and argument arrays,
 * redirects the three standard streams and spawns. read_line then draws on the pipe through a
 * buffer that outlives each call. wait reaps the child and stores its status, which the destructor
 * and terminate check before they signal the pid.
 */
#include "apps/player/app/tests/spawned_program.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tovel::runtime::testing {

SpawnedProgram::SpawnedProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const SpawnOptions& options) {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // Splits at the first equals sign only, so "A=b=c" gives the name "A" and the value "b=c".
        const auto equals = text.find('=');
        if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : options.environment) {
        if (value) environment[name] = *value;
        else environment.erase(name);
    }
    std::vector<std::string> environment_texts;
    for (const auto& [name, value] : environment) environment_texts.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers are taken in a second loop, once the vector is complete: a later push_back
    // could move the strings and leave these pointers dangling. The same holds for argv below.
    for (auto& text : environment_texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argument_texts{program};
    argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argument_texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_fds[2] = {-1, -1};
    auto to_file = [&actions](int fd, const std::filesystem::path& file) {
        posix_spawn_file_actions_addopen(&actions, fd, file.empty() ? "/dev/null" : file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    };
    const bool pipe_stdout = !options.read_stderr && options.stdout_file.empty();
    if (options.read_stderr || pipe_stdout) {
        // Close-on-exec keeps both original pipe ends out of the child; the copy that dup2 makes
        // on the standard stream does not carry the flag and stays open there.
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], options.read_stderr ? STDERR_FILENO : STDOUT_FILENO);
    }
    if (!pipe_stdout) to_file(STDOUT_FILENO, options.stdout_file);
    if (!options.read_stderr) to_file(STDERR_FILENO, options.stderr_file);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read_line would never see the end of the pipe after
    // the child exits.
    if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
    out_ = pipe_fds[0];
}

SpawnedProgram::~SpawnedProgram() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        (void)wait();
    }
    if (out_ >= 0) ::close(out_);
}

std::optional<std::string> SpawnedProgram::read_line() {
    while (true) {
        // Serves buffered lines before reading again, since one read can bring several: "a\nb\n"
        // yields "a" now and "b" on the next call without touching the pipe.
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        if (out_ < 0) return std::nullopt;
        char chunk[1024];
        const auto n = ::read(out_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

int SpawnedProgram::wait() {
    // A child can be reaped only once, so later calls answer from the stored status.
    if (status_) return *status_;
    if (pid_ <= 0) return -1;
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    // An exit with status 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return *status_;
}

void SpawnedProgram::terminate() {
    // Once the child is reaped its pid may belong to another process, hence the status check. This
    // only sends the signal; wait still has to collect the child.
    if (pid_ > 0 && !status_) ::kill(pid_, SIGTERM);
}

}  // namespace tovel::runtime::testing
