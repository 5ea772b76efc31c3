// Collaborator badges, agent output lines and the UI layout preset menu.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/view_text/agent_output_lines.hpp"
#include "apps/usd_editor/model/view_text/collaborator_initials.hpp"
#include "apps/usd_editor/model/view_text/ui_layout_preset_menu.hpp"

namespace tovel::editor {
namespace {

struct InitialCase {
    const char* name;
    std::string clientName;
    std::optional<std::string> kind;
    std::string initial;
};

TEST(CollaboratorInitials, Table) {
    const std::vector<InitialCase> cases = {
        {"first letter upper-cased", "alice", std::nullopt, "A"},
        {"emoji before letters", "\U0001F600bob", std::nullopt, "B"},
        {"punctuation only", "-- !?", std::nullopt, "?"},
        {"empty name", "", std::nullopt, "?"},
        {"digit first", "42nd", std::nullopt, "4"},
        {"agent whatever its name", "alice", "ai", "\u2605"},
        {"agent without a name", "", "ai", "\u2605"},
        {"another kind is no agent", "carol", "human", "C"},
        {"kind compared exactly", "dave", "AI", "D"},
        {"non-ASCII letter", "\u00e9mile", std::nullopt, "\u00c9"},
        {"upper case may be longer", "\u00dfa", std::nullopt, "SS"},
        {"letter outside the basic plane", "\U00010428x", std::nullopt, "\U00010400"},
        {"a combining mark counts", "\u0301a", std::nullopt, "\u0301"},
        {"leading spaces passed over", "  zed", std::nullopt, "Z"},
    };
    for (const auto& c : cases) {
        SceneClientSummary client;
        client.name = c.clientName;
        client.kind = c.kind;
        EXPECT_EQ(sceneClientInitial(client), c.initial) << c.name;
        RemoteSelectionPresence presence;
        presence.name = c.clientName;
        // A presence has no optional kind, so a missing one is passed as an empty string, which
        // must not count as an agent either.
        presence.kind = c.kind.value_or("");
        EXPECT_EQ(remotePresenceInitial(presence), c.initial) << c.name;
    }
}

struct LinesCase {
    const char* name;
    std::string output;
    std::vector<std::string> lines;
};

TEST(AgentOutputLines, Table) {
    // Blank lines are dropped, so CR LF gives the same result whether it is read as one break or
    // as two with an empty line between. Spaces, including the no-break space, neither split a
    // line nor get trimmed.
    const std::vector<LinesCase> cases = {
        {"line feeds", "a\nb\n", {"a", "b"}},
        {"CR LF gives the same lines", "a\r\nb\r\n", {"a", "b"}},
        {"blank lines dropped", "\n\na\n\n\nb", {"a", "b"}},
        {"old Mac endings", "a\rb", {"a", "b"}},
        {"vertical tab and form feed", "a\vb\fc", {"a", "b", "c"}},
        {"next line", "a\u0085b", {"a", "b"}},
        {"line and paragraph separators", "a\u2028b\u2029c", {"a", "b", "c"}},
        {"spaces are kept", "  mcp server  \n", {"  mcp server  "}},
        {"other non-ASCII is no break", "caf\u00e9\u00a0x", {"caf\u00e9\u00a0x"}},
        {"empty", "", {}},
        {"only breaks", "\r\n\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(agentOutputLines(c.output), c.lines) << c.name;
}

TEST(UiLayoutPresetMenu, ItemsInOrder) {
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& item : uiLayoutPresetMenu()) {
        // Separators are shown as "-" while their preset is kept, so the expected pair of "-" and
        // an empty text also checks that a separator carries no preset.
        items.emplace_back(item.separator() ? "-" : std::string(item.title), std::string(item.preset));
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Scale bounds with screen", "scale"}, {"-", ""},
        {"Anchor top left", "topLeft"},        {"Anchor top right", "topRight"},
        {"Anchor bottom left", "bottomLeft"},  {"Anchor bottom right", "bottomRight"},
        {"-", ""},                             {"Stretch inside safe area", "fill"},
    };
    EXPECT_EQ(items, expected);
}

}  // namespace
}  // namespace tovel::editor
