#pragma once

// What the agent plug-in setups read from the agents' own command output:
// the MCP endpoint an agent reports on its "url:" line (vetted by the trust
// rule as an "mcp" address, so it must be exactly the endpoint), whether
// Claude Code reports the server connected and signed in, whether Codex
// approves the tools without asking, and whether Codex holds the current
// release of the plug-in, installed and enabled.

#include <optional>
#include <string>
#include <string_view>

#include "apps/usd_editor/model/agent/agent_trusted_endpoint.hpp"

namespace tovel::editor {

inline constexpr std::string_view kVornPluginVersion = "0.2.28";

// The first "url:" line (any letter case), trimmed, through the trust rule.
[[nodiscard]] std::optional<std::string> trustedClaudeVornMCPURL(std::string_view output,
                                                                 const std::string& configuredServerURL,
                                                                 const AgentServiceConstants& constants);
// "connected" appears (in any case) and neither "needs authentication" nor
// "not authenticated" does.
[[nodiscard]] bool claudeMCPIsConnected(std::string_view output);
// Only output that says "enabled: true"; then the first "url:" line (lower
// case only) through the trust rule.
[[nodiscard]] std::optional<std::string> trustedCodexVornMCPURL(std::string_view output,
                                                                const std::string& configuredServerURL,
                                                                const AgentServiceConstants& constants);
// A line that reads exactly "default_tools_approval_mode: approve" once trimmed.
[[nodiscard]] bool codexMCPUsesTrustedApproval(std::string_view output);
// The plug-in list (JSON) has "vorn@vorn" at the current version, installed and enabled.
[[nodiscard]] bool codexVornPluginIsCurrent(std::string_view json);

}  // namespace tovel::editor
