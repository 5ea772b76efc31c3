/*
 * Turns a provider and its search paths into a list of candidate paths, then tests them one by one
 * against the file system, so list order alone decides which of several installed programs wins.
 */
#include "apps/usd_editor/model/agent/agent_executable.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "apps/usd_editor/model/process/search_path.hpp"

namespace tovel::editor {
namespace {

bool userMayRun(const std::string& candidate) {
    struct stat info {};
    // A relative path would be looked up from the process's working folder, so it is refused
    // before the file system is asked.
    if (candidate.empty() || candidate.front() != '/') return false;
    // Folders can carry the execute permission too, so access() alone would accept one.
    if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::access(candidate.c_str(), X_OK) == 0;
}

std::vector<std::string> candidates(VornAgentProvider provider, const AgentSearchPaths& paths) {
    std::vector<std::string> list;
    // A configured path that fails the test is passed over without a report, and the search goes
    // on.
    if (!paths.configured.empty()) list.push_back(paths.configured);
    const std::string name(rawValue(provider));
    if (!paths.home.empty()) {
        if (provider == VornAgentProvider::codex) {
            list.push_back(paths.home + "/.local/bin/codex");
            list.push_back(paths.home + "/.npm-global/bin/codex");
        } else {
            list.push_back(paths.home + "/.local/bin/claude");
            list.push_back(paths.home + "/.claude/local/claude");
        }
    }
    list.push_back("/usr/local/bin/" + name);
    list.push_back("/usr/bin/" + name);
    // A folder already tried above may come up again here; it is merely tested twice.
    for (const std::string& folder : absoluteSearchFolders(paths.path)) list.push_back(folder + "/" + name);
    return list;
}

}  // namespace

std::string_view agentPathDefaultsKey(VornAgentProvider provider) {
    return provider == VornAgentProvider::claude ? "vorn.agentPrompt.claudePath" : "vorn.agentPrompt.codexPath";
}

std::optional<std::string> localAgentExecutable(VornAgentProvider provider, const AgentSearchPaths& paths) {
    for (const std::string& candidate : candidates(provider, paths)) {
        if (userMayRun(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace tovel::editor
