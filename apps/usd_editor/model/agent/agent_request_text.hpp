#pragma once

// The text handed to an agent as its request, and its command line. The
// request binds the agent to the scope's project, workspace and scene (the
// same identifiers its change receipt must report), passes the selection and
// the active layer, and ends with the user's words unchanged. The user's
// words travel as one argument vector element, never through a shell.

#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/model/agent/vorn_agent_records.hpp"

namespace tovel::editor {

[[nodiscard]] std::string localAgentPrompt(const VornAgentAuthoringScope& scope, std::string_view requestText);

// The arguments after the program: Codex works in `workingFolder` (its -C),
// Claude Code is limited to the Vorn tools; the request is the last one.
[[nodiscard]] std::vector<std::string> localAgentArguments(VornAgentProvider provider, const std::string& model,
                                                           const std::string& workingFolder,
                                                           const std::string& requestText);

}  // namespace tovel::editor
