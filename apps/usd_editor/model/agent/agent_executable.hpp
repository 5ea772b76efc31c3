#pragma once

// Finding the user's own agent program: the configured path first, then the
// places its installers use under the home folder and the system, then each
// absolute PATH entry. The first regular file (links followed) this user may
// execute wins. Nothing here runs anything.

#include <optional>
#include <string>

#include "apps/usd_editor/model/agent/vorn_agent_records.hpp"

namespace tovel::editor {

// Empty members mean none: no home folder, no PATH, no configured program.
struct AgentSearchPaths {
    std::string home;
    std::string path;
    std::string configured;
};

// The user-defaults key of a provider's configured program path.
[[nodiscard]] std::string_view agentPathDefaultsKey(VornAgentProvider provider);

[[nodiscard]] std::optional<std::string> localAgentExecutable(VornAgentProvider provider,
                                                              const AgentSearchPaths& paths);

}  // namespace tovel::editor
