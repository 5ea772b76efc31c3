// Reading the agents' setup output: the reported endpoint through the trust
// rule, Claude Code's connection, Codex's approval line and plug-in list.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/agent/agent_setup_output.hpp"

namespace tovel::editor {
namespace {

// The rows below accept an https address on the first of these hosts, and also a plain http one on
// localhost.
const AgentServiceConstants kConstants{"vorn.example", "other.example"};

TEST(AgentSetupOutputTest, ClaudeEndpointAndConnection) {
    struct Row {
        const char* name;
        const char* output;
        std::optional<std::string> endpoint;
        bool connected;
    };
    // The endpoint and the connection are read independently, so one can be present without the
    // other. An address must match exactly, so a final slash is enough to lose it. A refused first
    // url line ends the search: the valid second one is not used instead. Wording such as "Not
    // Authenticated" outweighs "Connected" in the same output.
    const Row rows[] = {
        {"connected", "plugin:vorn:vorn:\n  Status: ✓ Connected\n  URL: https://vorn.example/mcp\n",
         "https://vorn.example/mcp", true},
        {"trailing slash is untrusted", "  url: https://vorn.example/mcp/\r\nStatus: connected",
         std::nullopt, true},
        {"the first url line decides", "url: https://evil.example/mcp\nurl: https://vorn.example/mcp",
         std::nullopt, false},
        {"needs authentication in any case", "URL: http://localhost:4000/mcp\nStatus: Needs Authentication",
         "http://localhost:4000/mcp", false},
        {"not authenticated", "Connected but Not Authenticated", std::nullopt, false},
        {"disconnected still counts", "Status: disconnected", std::nullopt, true},
        {"nothing", "", std::nullopt, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(trustedClaudeVornMCPURL(row.output, "", kConstants), row.endpoint) << row.name;
        EXPECT_EQ(claudeMCPIsConnected(row.output), row.connected) << row.name;
    }
}

TEST(AgentSetupOutputTest, CodexEndpointAndApproval) {
    struct Row {
        const char* name;
        const char* output;
        std::optional<std::string> endpoint;
        bool approves;
    };
    // The endpoint needs an "enabled: true" line as well as a trusted address. The key must be
    // lower case here, while Claude's output is read with either "url" or "URL". The approval
    // value is compared whole, so "approve always" does not pass for "approve".
    const Row rows[] = {
        {"enabled with approval", "vorn\n  enabled: true\n  url: https://vorn.example/mcp\n  "
                                  "default_tools_approval_mode: approve\n",
         "https://vorn.example/mcp", true},
        {"not enabled", "enabled: false\nurl: https://vorn.example/mcp", std::nullopt, false},
        {"URL in capitals is not read", "enabled: true\nURL: https://vorn.example/mcp", std::nullopt, false},
        {"approval must be exact", "enabled: true\ndefault_tools_approval_mode: approve always", std::nullopt, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(trustedCodexVornMCPURL(row.output, "", kConstants), row.endpoint) << row.name;
        EXPECT_EQ(codexMCPUsesTrustedApproval(row.output), row.approves) << row.name;
    }
}

TEST(AgentSetupOutputTest, CodexPluginIsCurrent) {
    // The entry is found by its id wherever it stands in the list, and then the version and both
    // flags must hold. A flag must be a real boolean: the text "true" or a missing field counts as
    // no. Input of another shape, or that is not JSON at all, gives false and not an error.
    const std::pair<const char*, bool> rows[] = {
        {R"({"installed":[{"pluginId":"vorn@vorn","version":"0.2.28","installed":true,"enabled":true}]})", true},
        {R"({"installed":[{"pluginId":"other"},{"pluginId":"vorn@vorn","version":"0.2.28","installed":true,"enabled":true}]})",
         true},
        {R"({"installed":[{"pluginId":"vorn@vorn","version":"0.2.27","installed":true,"enabled":true}]})", false},
        {R"({"installed":[{"pluginId":"vorn@vorn","version":"0.2.28","installed":true,"enabled":false}]})", false},
        {R"({"installed":[{"pluginId":"vorn@vorn","version":"0.2.28","installed":"true","enabled":true}]})", false},
        {R"({"installed":[{"pluginId":"vorn@vorn","version":"0.2.28","enabled":true}]})", false},
        {R"({"installed":{}})", false},
        {R"([])", false},
        {"not json", false},
    };
    // The JSON itself is printed on a failure, since these rows have no names.
    for (const auto& [json, current] : rows) EXPECT_EQ(codexVornPluginIsCurrent(json), current) << json;
}

}  // namespace
}  // namespace tovel::editor
