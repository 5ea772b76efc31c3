// The trust rule for MCP endpoint addresses.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/agent/agent_trusted_endpoint.hpp"

namespace tovel::editor {
namespace {

// Runs trustedAgentMCPURL over a table. A row holds the query items, the configured server address
// and the expected endpoint, where nullopt means that the address is refused. The rows also fix
// the order of the sources: an mcp item with text in it is judged first, then server, then the
// configured address.
TEST(TrustedAgentMCPURLTest, Rows) {
    // Both hosts occur in accepted https rows, the second one with a port, so each constant is
    // shown to count.
    const AgentServiceConstants constants{"vorn.example", "other.example"};
    using Items = std::optional<AgentQueryItems>;
    struct Row {
        const char* name;
        // Nullopt and an empty list are different inputs; the first two rows check that both fall
        // through to the configured address.
        Items items;
        std::string configured;
        std::optional<std::string> trusted;
    };
    const Row rows[] = {
        {"no items: the configured server's endpoint", AgentQueryItems{}, "https://vorn.example/api?x=1#f",
         "https://vorn.example/mcp"},
        {"no components at all", std::nullopt, "http://127.0.0.1:8080", "http://127.0.0.1:8080/mcp"},
        {"blank mcp falls to server", AgentQueryItems{{"mcp", "  \n"}, {"server", "http://localhost:9/x"}},
         "", "http://localhost:9/mcp"},
        {"mcp without a value falls to server", AgentQueryItems{{"mcp", std::nullopt}, {"server", "http://localhost"}},
         "", "http://localhost/mcp"},
        {"mcp exactly the endpoint", AgentQueryItems{{"mcp", "https://vorn.example/mcp"}}, "",
         "https://vorn.example/mcp"},
        {"mcp with a trailing slash", AgentQueryItems{{"mcp", "https://vorn.example/mcp/"}}, "", std::nullopt},
        {"mcp with a query", AgentQueryItems{{"mcp", "https://vorn.example/mcp?a=b"}}, "", std::nullopt},
        {"mcp with a fragment", AgentQueryItems{{"mcp", "https://vorn.example/mcp#x"}}, "", std::nullopt},
        {"the same as server is trusted", AgentQueryItems{{"server", "https://vorn.example/mcp/?a=b"}}, "",
         "https://vorn.example/mcp"},
        {"http on localhost", AgentQueryItems{{"mcp", "http://localhost:7000/mcp"}}, "", "http://localhost:7000/mcp"},
        {"http on 127.0.0.1", AgentQueryItems{{"mcp", "http://127.0.0.1/mcp"}}, "", "http://127.0.0.1/mcp"},
        {"https on localhost", AgentQueryItems{{"mcp", "https://localhost/mcp"}}, "", std::nullopt},
        {"http on a hosted host", AgentQueryItems{{"mcp", "http://vorn.example/mcp"}}, "", std::nullopt},
        {"the other hosted host, a port", AgentQueryItems{{"mcp", "https://other.example:8443/mcp"}}, "",
         "https://other.example:8443/mcp"},
        {"host case kept as written", AgentQueryItems{{"mcp", "HTTPS://Vorn.Example/mcp"}}, "",
         "HTTPS://Vorn.Example/mcp"},
        {"another host", AgentQueryItems{{"mcp", "https://evil.example/mcp"}}, "", std::nullopt},
        {"a host that only ends like one", AgentQueryItems{{"mcp", "https://evilvorn.example/mcp"}}, "", std::nullopt},
        {"user info naming a trusted host", AgentQueryItems{{"mcp", "https://vorn.example@evil.example/mcp"}}, "",
         std::nullopt},
        {"a backslash before user info naming a trusted host",
         AgentQueryItems{{"mcp", "https://evil.example\\@vorn.example/mcp"}}, "", std::nullopt},
        {"the backslash given as server", AgentQueryItems{{"server", "https://evil.example\\@vorn.example/api"}}, "",
         std::nullopt},
        {"white space in the host", AgentQueryItems{{"mcp", "https://evil.example @vorn.example/mcp"}}, "",
         std::nullopt},
        {"a line feed after the address", AgentQueryItems{{"server", "https://vorn.example/api\n"}}, "",
         std::nullopt},
        {"a byte outside ASCII", AgentQueryItems{{"mcp", "https://vorn.example\xC2\xA0/mcp"}}, "", std::nullopt},
        {"another scheme", AgentQueryItems{{"mcp", "ftp://localhost/mcp"}}, "", std::nullopt},
        {"not an address", AgentQueryItems{{"server", "localhost:80"}}, "", std::nullopt},
        {"no host", AgentQueryItems{{"server", "http:///mcp"}}, "", std::nullopt},
        {"nothing configured", AgentQueryItems{}, "", std::nullopt},
    };
    // EXPECT_EQ lets the loop go on after a failing row, and the name printed with the failure
    // tells which row it was.
    for (const Row& row : rows) EXPECT_EQ(trustedAgentMCPURL(row.items, row.configured, constants), row.trusted) << row.name;
}

TEST(TrustedAgentMCPURLTest, EmptyConstantsTrustOnlyThisMachine) {
    const AgentServiceConstants none;
    // The host is empty here and must not count as equal to a host constant that was left unset.
    EXPECT_EQ(trustedAgentMCPURL(AgentQueryItems{{"mcp", "https:///mcp"}}, "", none), std::nullopt);
    EXPECT_EQ(trustedAgentMCPURL(std::nullopt, "https://vorn.example", none), std::nullopt);
    // The port is kept and the path api gives way to mcp.
    EXPECT_EQ(trustedAgentMCPURL(std::nullopt, "http://localhost:4000/api", none), "http://localhost:4000/mcp");
    // The permanent endpoint comes from the first host and does not need the second.
    const AgentServiceConstants hosted{"vorn.example", ""};
    EXPECT_EQ(hosted.permanentEndpoint(), "https://vorn.example/mcp");
}

}  // namespace
}  // namespace tovel::editor
