#include "client/open_url_in_browser.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tovel::runtime {
namespace {

// The link's scheme in lower case when a browser does not show such links
// itself (anything but http, https and file); none for those, or when the
// link has no scheme.
std::optional<std::string> application_scheme(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == 0 || colon == std::string::npos || !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return std::nullopt;
    }
    std::string scheme;
    for (std::size_t at = 0; at < colon; ++at) {
        const unsigned char c = static_cast<unsigned char>(url[at]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        scheme += static_cast<char>(std::tolower(c));
    }
    if (scheme == "http" || scheme == "https" || scheme == "file") return std::nullopt;
    return scheme;
}

// Whether the desktop has an application for links of `scheme`: xdg-open
// hands such a link to that application, and without one it fails or passes
// the link to a browser that cannot show it, after saying it started. So a
// link nothing takes is refused here, where the caller can still say so.
bool desktop_takes(const std::string& scheme) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string program = "xdg-mime";
    std::string query = "query";
    std::string kind = "default";
    std::string type = "x-scheme-handler/" + scheme;
    char* argv[] = {program.data(), query.data(), kind.data(), type.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string answer;
    if (spawned == 0) {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(out[0]);
    if (spawned != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool named = answer.find_first_not_of(" \t\r\n") != std::string::npos;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && named;
}

}  // namespace

bool open_url_in_browser(const std::string& url) {
    // Openers usually end at once (xdg-open hands over and exits); the ones
    // that ended are reaped on the next call, so none lingers as a zombie.
    static std::mutex children_mutex;
    static std::vector<pid_t> children;
    {
        std::lock_guard lock(children_mutex);
        std::erase_if(children, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    }
    const char* chosen = std::getenv("VORN_BROWSER");
    const bool user_opener = chosen != nullptr && *chosen != '\0';
    // A chosen opener is trusted with every link.
    if (!user_opener) {
        if (const std::optional<std::string> scheme = application_scheme(url); scheme && !desktop_takes(*scheme)) {
            return false;
        }
    }
    const std::string command = user_opener ? chosen : "xdg-open";
    std::string argument0 = command;
    std::string argument1 = url;
    char* argv[] = {argument0.data(), argument1.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, command.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    std::lock_guard lock(children_mutex);
    children.push_back(pid);
    return true;
}

}  // namespace tovel::runtime
