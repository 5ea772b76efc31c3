#pragma once

// Which MCP endpoint addresses the editor hands to an agent plug-in: the
// hosted service's own (https on one of its two hosts) or a project server
// on this machine (http on 127.0.0.1 or localhost). An address the agent or
// a link reports under "mcp" must already be exactly the endpoint (path
// "/mcp", no query, no fragment); one given as "server", or the configured
// project server, becomes its endpoint. The address comes back as written,
// its host's letter case kept, so a later exact comparison can refuse it.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovel::editor {

// The hosted service's hosts; empty ones match nothing.
struct AgentServiceConstants {
    std::string serviceHost;
    std::string otherServiceHost;
    // "https://" + serviceHost + "/mcp".
    [[nodiscard]] std::string permanentEndpoint() const { return "https://" + serviceHost + "/mcp"; }
};

using AgentQueryItems = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Candidate: "mcp" when not blank, else "server" when not blank, else the
// configured project server address (also without items at all).
[[nodiscard]] std::optional<std::string> trustedAgentMCPURL(const std::optional<AgentQueryItems>& queryItems,
                                                            const std::string& configuredServerURL,
                                                            const AgentServiceConstants& constants);

}  // namespace tovel::editor
