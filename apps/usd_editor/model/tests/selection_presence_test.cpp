// The local selection presence: the tool client's arguments, the 70 ms
// debounce on the manual scheduler, no token for the tool client; and the
// per-layer presence lists the layer pane shows.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "apps/usd_editor/model/tests/event_wait.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

// Runs the presence publisher against a helper program that records its process id, arguments and
// token in a file, so the tests see what a real child process was given. Two kinds of time are
// involved: the debounce moves only when scheduler_ is advanced, while the child runs in real time
// and is awaited with waitUntil. A test therefore changes the selection, advances the scheduler,
// waits for the process and then counts "pid:" lines. The final test needs none of this and calls
// layerPresenceSnapshot on plain values.
const std::string kStandin = TOVEL_EDITOR_HELPER_STANDIN;

class SelectionPresenceTest : public ModelFixture {
protected:
    // The helper is steered through the environment, so the variables must be set before a run
    // starts. The token is set on purpose: only then does a recorded "<unset>" prove that it was
    // withheld from the child.
    void SetUp() override {
        ModelFixture::SetUp();
        record_ = (folder_.path() / "presence.txt").string();
        ::setenv("EDITOR_STANDIN_RECORD", record_.c_str(), 1);
        ::setenv("EDITOR_STANDIN_MODE", "record", 1);
        ::setenv("TOVEL_AUTH_TOKEN", "the-editors-own-token", 1);
    }
    // Removes just the token. The two helper variables stay set until the next SetUp writes them
    // again, so a test that switches the mode to "hold" need not switch it back.
    void TearDown() override { ::unsetenv("TOVEL_AUTH_TOKEN"); }
    std::unique_ptr<EditorModel> presenceModel() {
        // The new variable hides the member function of the same name even inside its own
        // initialiser, hence the this->.
        EditorConfiguration configuration = this->configuration();
        configuration.toolClientPath = kStandin;
        configuration.address = "grpc://127.0.0.1:1";
        configuration.clientId = "editor-1";
        return makeModel(configuration);
    }
    // Reads the record anew on each call, so it can be polled, and gives the lines without their
    // prefix. The result spans all runs so far, not just the latest.
    std::vector<std::string> recorded(const std::string& prefix) const { return recordedLines(record_, prefix); }

    std::string record_;
};

TEST_F(SelectionPresenceTest, ArgumentsCarryIdentityScopeLayerAndTheSelection) {
    auto model = presenceModel();
    model->setUserIdentity("Ann", "ann", "#3D8BFD");
    // The colour was set as "#3D8BFD" and is expected in lower case. Whole lists are compared, so
    // the order of the arguments counts too.
    const std::vector<std::string> head{"--address", "grpc://127.0.0.1:1", "--client-id", "editor-1",
                                        "--display-name", "Ann", "--color", "#3d8bfd", "--scene",
                                        "/work/Garden/Scenes/Main.usda", "--workspace", "main", "--json-lines"};
    // The first row drops the empty path and the second /World/A and keeps the order of first
    // appearance. An empty active layer leaves out --active-layer altogether instead of passing an
    // empty value, and an empty selection adds no --select.
    const struct {
        std::string activeLayer;
        std::vector<std::string> paths;
        std::vector<std::string> tail;
    } rows[] = {
        {"", {"/World/A", "", "/World/A", "/World/B"}, {"--select", "/World/A", "--select", "/World/B"}},
        {"", {}, {}},
        {"Props.usda", {"/World/A"}, {"--active-layer", "Props.usda", "--select", "/World/A"}},
    };
    for (const auto& row : rows) {
        model->stageStore().setActiveLayerIdentifier(row.activeLayer);
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), row.tail.begin(), row.tail.end());
        EXPECT_EQ(model->selectionPresencePublisher().presenceArguments(row.paths), expected);
    }
}

// The changes come at 0, 30 and 60 ms, and each restarts the wait, so the run is due at 130 ms.
// The check at 129 ms finds nothing; a delay counted from the first change would have run at 70
// ms.
TEST_F(SelectionPresenceTest, ThreeChangesWithin70MsRunTheToolClientOnceWithoutAToken) {
    auto model = presenceModel();
    model->publishLocalSelectionPresence({"/World/A"});
    scheduler_.advance(30'000'000);
    model->publishLocalSelectionPresence({"/World/B"});
    scheduler_.advance(30'000'000);
    model->publishLocalSelectionPresence({"/World/C"});
    scheduler_.advance(69'000'000);
    EXPECT_TRUE(recorded("pid:").empty());  // still inside the last change's 70 ms
    scheduler_.advance(1'000'000);
    // The child runs in real time, so the test polls for its token line before reading the
    // arguments.
    waitUntil([&] { return !recorded("token:").empty(); });
    const std::vector<std::string> arguments = recorded("arg:");
    // An assertion that stops the test, because end() - 2 below needs two elements.
    ASSERT_GE(arguments.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(arguments.end() - 2, arguments.end()),
              (std::vector<std::string>{"--select", "/World/C"}));
    // Comparing the whole list shows that one run was recorded as well as that the token was
    // missing from it.
    EXPECT_EQ(recorded("token:"), std::vector<std::string>{"<unset>"});
    EXPECT_EQ(recorded("pid:").size(), 1u);
}

TEST_F(SelectionPresenceTest, SelectAllAgainWithNothingChangedPublishesNothing) {
    auto model = presenceModel();
    StageInspection stage;
    for (const char* path : {"/World/A", "/World/B"}) {
        UsdPrimDetail prim;
        prim.path = path;
        // The prims are given no entity path; the badge is what marks them as entities.
        prim.badges = {"entity"};
        stage.prims.push_back(prim);
    }
    model->setStage(stage);
    const auto& publisher = model->selectionPresencePublisher();
    // Lets the debounce pass, then waits for the run to be recorded and to end, so that the next
    // selection does not queue behind a live process. The wait accepts more runs than expected, so
    // a surplus run fails the exact comparison at once instead of using up the wait.
    const auto publishedRuns = [&](std::size_t runs) {
        scheduler_.advance(kSelectionPresenceDebounce);
        waitUntil([&] { return recorded("pid:").size() >= runs && !publisher.toolClientRunning(); });
        EXPECT_EQ(recorded("pid:").size(), runs);
    };
    model->selectAllScenePrims();
    publishedRuns(1);
    EXPECT_EQ(model->session().sceneSelection().paths(), (std::vector<std::string>{"/World/A", "/World/B"}));

    // Again, twice, then a different selection: only that one is published.
    model->selectAllScenePrims();
    model->selectAllScenePrims();
    // A whole debounce passes after the two repeats. Had they been published, a run would start
    // here and the count below would be 3 instead of 2.
    scheduler_.advance(kSelectionPresenceDebounce);
    model->select(std::vector<std::string>{"/World/B"}, false);
    publishedRuns(2);
    std::vector<std::string> selected;
    // The record holds the arguments of both runs: A and B from the first, B from the second. The
    // scene path begins with "/work/" and so does not pass the case-sensitive prefix test.
    for (const std::string& argument : recorded("arg:")) {
        if (argument.rfind("/World/", 0) == 0) selected.push_back(argument);
    }
    EXPECT_EQ(selected, (std::vector<std::string>{"/World/A", "/World/B", "/World/B"}));

    // Select All over that smaller selection selects everything again.
    model->selectAllScenePrims();
    // Select All makes the first prim primary again; it does not stay on /World/B.
    EXPECT_EQ(model->session().sceneSelection().primaryPath(), "/World/A");
    publishedRuns(3);

    // A project asset shown in the inspector gives way to the selected prims
    // when Select All finds them already selected, still with nothing
    // published.
    model->selectProjectAsset(ProjectAssetSelectionKind::project, "Assets/Rock.usda");
    ASSERT_TRUE(model->session().inspector().target().projectAsset);
    model->selectAllScenePrims();
    EXPECT_FALSE(model->session().inspector().target().projectAsset);
    EXPECT_FALSE(model->presentation().selectedAsset());
    EXPECT_EQ(model->presentation().selectedPrimPaths(), (std::vector<std::string>{"/World/A", "/World/B"}));
    scheduler_.advance(kSelectionPresenceDebounce);
    // There is no new record to wait for when nothing should happen, so the test waits until no
    // process is running and then checks that the count has not moved.
    waitUntil([&] { return !publisher.toolClientRunning(); });
    EXPECT_EQ(recorded("pid:").size(), 3u);
}

// Selecting checks the paths against the stage, builds the inspector's
// snapshot a moment later, publishes presence and reveals;
// the same selection again publishes and rebuilds nothing but still reveals.
TEST_F(SelectionPresenceTest, SelectionsAreCheckedAgainstTheStageAndARepeatIsCheap) {
    auto model = presenceModel();
    StageInspection stage;
    TextMap<UsdPrimDetail> byPath;
    for (const char* path : {"/World/A", "/World/B"}) {
        UsdPrimDetail prim;
        // Path and entity path are the same text, which lets one table serve as both indexes in
        // setIndex below.
        prim.path = prim.entityPath = path;
        stage.prims.push_back(prim);
        byPath.emplace(path, prim);
    }
    model->setStage(stage);
    model->stageStore().setIndex(byPath, byPath);
    // A reference, so the later checks read the current selection and not a copy from this point.
    const SceneSelectionState& selection = model->session().sceneSelection();
    // An unknown path is dropped when another asked path is on the stage: {/Missing, /World/A}
    // gives {/World/A}. When none is known, the list is kept as asked. The last row also drops the
    // empty path and the repeated B, and the first path left becomes primary.
    const struct {
        std::vector<std::string> asked;
        std::vector<std::string> selected;
    } lists[] = {
        {{"/Missing", "/World/A"}, {"/World/A"}},
        {{"/New"}, {"/New"}},  // named by no prim of the stage yet: kept
        {{"/World/B", "", "/World/A", "/World/B"}, {"/World/B", "/World/A"}},
    };
    for (const auto& list : lists) {
        model->select(list.asked, false);
        EXPECT_EQ(selection.paths(), list.selected);
        EXPECT_EQ(selection.primaryPath(), list.selected.front());
        EXPECT_EQ(model->presentation().selectedPrimPaths(), list.selected);
    }
    model->select("/World/A", false);
    // The selection itself changes at once, but the inspector's snapshot is built only after this
    // delay, so it cannot be checked earlier.
    scheduler_.advance(SceneSelectionController::kSnapshotDelayNanoseconds);
    EXPECT_EQ(model->session().inspector().sceneSnapshot().entityPath, "/World/A");

    const auto& publisher = model->selectionPresencePublisher();
    // Flushes whatever is waiting and returns the total number of runs, which makes two results
    // comparable as before and after.
    const auto published = [&] {
        scheduler_.advance(kSelectionPresenceDebounce);
        waitUntil([&] { return !publisher.toolClientRunning(); });
        return recorded("pid:").size();
    };
    // Takes a baseline. The selections above may have been merged by the debounce, so only a lower
    // bound is checked and the later counts are relative to this one.
    const std::size_t runs = published();
    EXPECT_GE(runs, 1u);
    const std::uint64_t serial = selection.serial();
    const std::uint64_t reveal = model->hierarchyRevealRequest().serial;
    // Puts an asset into the inspector first, so the repeated selection has something to displace
    // even though the selection does not change.
    model->selectProjectAsset(ProjectAssetSelectionKind::project, "Assets/Rock.usda");
    // Two rounds over both overloads of select make four repeats. The selection serial stays the
    // same, while the reveal serial rises by four, once for each call.
    for (int again = 0; again < 2; ++again) {
        model->select("/World/A", true);
        model->select(std::vector<std::string>{"/World/A"}, true);
    }
    EXPECT_EQ(selection.serial(), serial);
    EXPECT_FALSE(model->session().inspector().target().projectAsset);  // the prim is shown again
    EXPECT_EQ(model->hierarchyRevealRequest().path, "/World/A");
    EXPECT_EQ(model->hierarchyRevealRequest().serial, reveal + 4);
    EXPECT_EQ(published(), runs);

    // An empty path clears everywhere, and is published.
    model->select("", false);
    EXPECT_TRUE(selection.paths().empty());
    EXPECT_TRUE(model->presentation().selectedPrimPaths().empty());
    // Clearing counts as a change: one more run goes out although there is no path to send.
    EXPECT_EQ(published(), runs + 1);
}

TEST_F(SelectionPresenceTest, OneRunAtATimeAndOnlyTheNewestWaits) {
    ::setenv("EDITOR_STANDIN_MODE", "hold", 1);
    auto model = presenceModel();
    auto& publisher = model->selectionPresencePublisher();
    model->publishLocalSelectionPresence({"/World/A"});
    scheduler_.advance(kSelectionPresenceDebounce);
    // The first process must really be running before the next change, or B would not have to wait
    // behind it.
    waitUntil([&] { return recorded("pid:").size() == 1; });
    model->publishLocalSelectionPresence({"/World/B"});
    scheduler_.advance(kSelectionPresenceDebounce);
    // B is already due and waiting when C falls due. There is one waiting place, so C replaces B
    // and B is never sent.
    model->publishLocalSelectionPresence({"/World/C"});
    scheduler_.advance(kSelectionPresenceDebounce);
    EXPECT_EQ(recorded("pid:").size(), 1u);  // both fell due while the first ran
    // The temporary stream is closed at the end of the statement, so the release file is complete
    // on disk before the wait below begins.
    std::ofstream(record_ + ".release") << "go\n";
    waitUntil([&] { return recorded("pid:").size() == 2 && !publisher.toolClientRunning(); });
    std::vector<std::string> selected;
    for (const std::string& argument : recorded("arg:")) {
        if (argument.rfind("/World/", 0) == 0) selected.push_back(argument);
    }
    // A from the held run and C from the one after it; a B here would mean that waiting runs were
    // queued instead of replaced.
    EXPECT_EQ(selected, (std::vector<std::string>{"/World/A", "/World/C"}));
}

// The kind is fixed to "human" so the test can tell these entries from agents, which are listed as
// "ai".
RemoteSelectionPresence remote(std::string clientId, std::string name, std::string color) {
    RemoteSelectionPresence presence;
    presence.clientId = std::move(clientId);
    presence.name = std::move(name);
    presence.color = std::move(color);
    presence.kind = "human";
    return presence;
}

// Layer and colour are optional so that a missing value and an empty one can both be tried; the
// snapshot leaves the agent out in either case of the layer.
SceneClientSummary agent(std::string id, std::optional<std::string> layer, std::optional<std::string> color) {
    SceneClientSummary summary;
    summary.id = std::move(id);
    summary.name = "Agent " + summary.id;
    summary.activeLayer = std::move(layer);
    summary.color = std::move(color);
    summary.kind = "human";  // listed as "ai" whatever it says
    summary.model = "m1";
    return summary;
}

// A layer lists remote clients first, then the local user, then agents. Entries lacking a usable
// name, colour or layer are left out, and an agent is hidden by a remote client with its id.
TEST(LayerPresenceSnapshot, OrderFiltersAndIdentities) {
    // Passed in instead of read inside the function, so updatedAt can be compared exactly.
    const auto now = std::chrono::system_clock::now();
    // The two equal "Bo" entries without a client id become one. The blank name and the unusable
    // colour drop c2 and c3, and the empty name drops c4, the sole entry of Gone.usda.
    const PresencesByKey remoteLayers{
        {"A.usda",
         {remote("", "Bo", "#112233"), remote("", "Bo", "#112233"), remote("c9", "Cy", "#445566"),
          remote("c2", " ", "#445566"), remote("c3", "Di", "not a colour")}},
        {"Gone.usda", {remote("c4", "", "#000000")}},
        {"B.usda", {remote("agent-1", "Shadow", "#abcdef")}},
    };
    const LocalLayerPresence local{"editor-1", "Ann", "#3d8bfd", "A.usda"};
    // Just agent-2 ends up listed as an agent: agent-1 is hidden by the remote entry, agent-3 has
    // an empty layer, agent-4 has none, and agent-5 has an empty colour.
    const std::vector<SceneClientSummary> agents{agent("agent-1", "B.usda", "#010203"), agent("agent-2", "A.usda", "#0a0b0c"),
                                                 agent("agent-3", "", "#0a0b0c"), agent("agent-4", std::nullopt, "#0a0b0c"),
                                                 agent("agent-5", "A.usda", "")};
    const PresencesByKey snapshot = layerPresenceSnapshot(remoteLayers, local, agents, now);

    std::map<std::string, std::vector<std::string>> names;
    for (const auto& [layer, presences] : snapshot) {
        for (const auto& presence : presences) names[layer].push_back(presence.clientId + ":" + presence.name);
    }
    const std::map<std::string, std::vector<std::string>> expected{
        {"A.usda", {":Bo", "c9:Cy", "editor-1:Ann", "agent-2:Agent agent-2"}},
        {"B.usda", {"agent-1:Shadow"}},  // the other client of the same id hides the agent
    };
    EXPECT_EQ(names, expected);
    // Agents come last in a layer, so back() is agent-2; index 2 below is the local user, after Bo
    // and Cy.
    const RemoteSelectionPresence& listedAgent = snapshot.at("A.usda").back();
    EXPECT_EQ(listedAgent.kind, "ai");
    EXPECT_EQ(listedAgent.model, "m1");
    EXPECT_EQ(listedAgent.updatedAt, now);
    EXPECT_EQ(snapshot.at("A.usda")[2].kind, "human");

    // A local user without an active layer belongs to no list, and no entry with an empty key is
    // made for it.
    const PresencesByKey withoutLayer =
        layerPresenceSnapshot({}, LocalLayerPresence{"editor-1", "Ann", "#3d8bfd", ""}, {}, now);
    EXPECT_TRUE(withoutLayer.empty());
}

}  // namespace
}  // namespace tovel::editor
