// Which collaborators are drawn (a name that is not blank, a colour that
// parses; order kept) and the help text of one avatar, for scene clients and
// selection presences alike.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/presence_routing.hpp"

namespace tovel::editor {
namespace {

// Feeds the same rows through two record types, SceneClientSummary and RemoteSelectionPresence,
// and demands the same answer from both. The client has optional fields where the presence has
// plain strings, so an absent value becomes an empty string when the presence is filled. The
// expected names are collected in table order while the rows are loaded, so one comparison checks
// both selection and order.
struct Drawn {
  const char* name;
  std::optional<std::string> color;
  bool drawn;
};

// A drawable colour has six hex digits in either case; the leading # may be missing and
// surrounding whitespace is ignored. Three or seven digits, or a g among them, rule the row out.
const std::vector<Drawn> kDrawn{
    {"Ann", "#3d8bfd", true},     {"Bob", "3D8BFD", true},    {"Cid", " #3d8bfd \n", true},
    {" Dee ", "#AbCdEf", true},   {"Eve", "#abc", false},     {"Fay", "#1234567", false},
    {"Gus", "#12345g", false},    {"   ", "#3d8bfd", false},  {"", "#3d8bfd", false},
    {"Hal", std::nullopt, false}, {"Ivy", "", false},         {"\u00e9mile", "#000000", true},
};

TEST(PresenceRouting, KeepsTheDrawableRecordsInOrder) {
  std::vector<SceneClientSummary> clients;
  std::vector<RemoteSelectionPresence> presences;
  std::vector<std::string> expected;
  for (const Drawn& row : kDrawn) {
    SceneClientSummary client;
    client.id = row.name;
    client.name = row.name;
    client.color = row.color;
    clients.push_back(client);
    RemoteSelectionPresence presence;
    presence.clientId = row.name;
    presence.name = row.name;
    presence.color = row.color.value_or("");
    presences.push_back(presence);
    // The name is kept as given: " Dee " must come back with its spaces, even though a name of
    // spaces alone counts as blank.
    if (row.drawn) expected.push_back(row.name);
  }
  std::vector<std::string> routedClients;
  for (const SceneClientSummary& client : routedSceneClients(clients)) routedClients.push_back(client.name);
  std::vector<std::string> routedPresences;
  for (const RemoteSelectionPresence& presence : routedRemoteSelectionPresences(presences)) {
    routedPresences.push_back(presence.name);
  }
  EXPECT_EQ(routedClients, expected);
  EXPECT_EQ(routedPresences, expected);
}

TEST(PresenceRouting, HelpNamesAPersonAndSaysWhatAnAgentIsDoing) {
  struct Case {
    std::optional<std::string> kind;
    std::optional<std::string> status;
    std::optional<std::string> layer;
    std::optional<std::string> validation;
    std::string help;
  };
  // The kind must be exactly "ai"; "AI" is treated as a person, whose help is the name alone even
  // when the other fields are set. For an agent, an absent or empty status, layer or validation is
  // replaced by its own default text.
  const std::vector<Case> cases{
      {std::nullopt, "Busy", "Props.usda", "ok", "Nora"},
      {"human", "Busy", "Props.usda", "ok", "Nora"},
      {"AI", std::nullopt, std::nullopt, std::nullopt, "Nora"},
      {"ai", std::nullopt, std::nullopt, std::nullopt,
       "Nora \u00b7 Working\nLayer: No active layer\nValidation: pending"},
      {"ai", "", "", "", "Nora \u00b7 Working\nLayer: No active layer\nValidation: pending"},
      {"ai", "Placing lamps", "Props.usda", "passed",
       "Nora \u00b7 Placing lamps\nLayer: Props.usda\nValidation: passed"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.help);
    SceneClientSummary client;
    client.name = "Nora";
    client.kind = row.kind;
    client.status = row.status;
    client.activeLayer = row.layer;
    client.validationStatus = row.validation;
    EXPECT_EQ(sceneClientHelp(client), row.help);
    RemoteSelectionPresence presence;
    presence.name = "Nora";
    presence.kind = row.kind.value_or("");
    presence.status = row.status.value_or("");
    presence.activeLayer = row.layer.value_or("");
    presence.validationStatus = row.validation.value_or("");
    EXPECT_EQ(remotePresenceHelp(presence), row.help);
  }
}

}  // namespace
}  // namespace tovel::editor
