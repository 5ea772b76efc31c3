// What a watcher line does to the model: revisions only go up, another
// client's selection is shown by path and by layer (its own is not), a new
// selection of that client replaces its old one, and lines that do not
// decode change nothing.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

class ToolLinesTest : public ModelFixture {};

std::vector<std::string> clientsAt(const PresencesByKey& presences, const std::string& key) {
    std::vector<std::string> clients;
    if (const auto found = presences.find(key); found != presences.end()) {
        for (const RemoteSelectionPresence& presence : found->second) clients.push_back(presence.clientId);
    }
    return clients;
}

TEST_F(ToolLinesTest, AnotherClientsSelectionIsShownAndReplacedAndOurOwnIsIgnored) {
    EditorConfiguration configuration = this->configuration();
    configuration.clientId = "me";
    auto model = makeModel(configuration);
    model->handleToolLine(
        R"({"type":"selection","sourceClientId":"ann","displayName":"Ann","color":"#eb5757","activeLayer":"Props.usda","entityPaths":["/World/A","/World/B","/World/A"]})");
    EXPECT_EQ(clientsAt(model->remoteSelectionPresencesByPath(), "/World/A"), std::vector<std::string>{"ann"});
    EXPECT_EQ(clientsAt(model->remoteSelectionPresencesByPath(), "/World/B"), std::vector<std::string>{"ann"});
    EXPECT_EQ(clientsAt(model->remoteLayerPresencesByIdentifier(), "Props.usda"), std::vector<std::string>{"ann"});
    EXPECT_EQ(model->remoteSelectionPresencesByPath().at("/World/A").front().name, "Ann");

    model->handleToolLine(R"({"type":"selection","sourceClientId":"ann","entityPath":"/World/C"})");
    EXPECT_EQ(model->remoteSelectionPresencesByPath().size(), 1u);
    EXPECT_EQ(clientsAt(model->remoteSelectionPresencesByPath(), "/World/C"), std::vector<std::string>{"ann"});
    EXPECT_TRUE(model->remoteLayerPresencesByIdentifier().empty());

    for (const std::string line : {R"({"type":"selection","sourceClientId":"me","entityPaths":["/World/D"]})",
                                   "not json", R"({"type":"selection","entityPaths":["/World/E"]})"}) {
        model->handleToolLine(line);
    }
    EXPECT_EQ(model->remoteSelectionPresencesByPath().size(), 1u);

    model->handleToolLine(R"({"type":"selection","sourceClientId":"ann","entityPaths":[]})");
    EXPECT_TRUE(model->remoteSelectionPresencesByPath().empty());
}

TEST_F(ToolLinesTest, StageAndProjectChangesOnlyRaiseTheRevision) {
    auto model = makeModel();
    model->setRevision(10);
    struct Case {
        std::string line;
        std::uint64_t revision;
    };
    for (const Case& row : std::vector<Case>{{R"({"type":"stageChanged","revision":12,"sourceClientId":"x"})", 12},
                                             {R"({"type":"projectChanged","revision":11})", 12},
                                             {R"({"type":"projectChanged","revision":15})", 15},
                                             {R"({"type":"selection","revision":99,"sourceClientId":"x"})", 15},
                                             {R"({"type":"somethingElse","revision":40})", 15}}) {
        SCOPED_TRACE(row.line);
        model->handleToolLine(row.line);
        EXPECT_EQ(model->revision(), row.revision);
    }
}

}  // namespace
}  // namespace tovel::editor
