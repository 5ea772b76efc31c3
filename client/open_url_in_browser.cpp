#include "client/open_url_in_browser.hpp"

#include <cstdlib>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace tovel::runtime {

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
    const std::string command = chosen != nullptr && *chosen != '\0' ? chosen : "xdg-open";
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
