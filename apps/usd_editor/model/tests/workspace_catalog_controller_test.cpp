// The workspace list against a scripted server: the local one-summary list,
// "No project is open." without a request, every outcome of a load (the
// server's current flags replaced, refusals with and without a reason, 304,
// a 404 through its connection issue, an undecodable body), an overtaken
// load that never shows, and a failure shown after a workspace switch.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/scripted_http_peer.hpp"

namespace tovel::editor {
namespace {

// In milliseconds. qWaitFor returns as soon as its condition holds, so the full minute is spent
// only when a test is failing.
constexpr int kWaitCap = 60'000;

// Sets just the id and the name; the other fields, the `current` flag among them, keep their
// defaults.
ProjectWorkspaceSummary summary(const char* id, const char* name) {
    ProjectWorkspaceSummary made;
    made.id = id;
    made.name = name;
    return made;
}

class WorkspaceCatalog : public ModelFixture {
protected:
    // The fixture's configuration pointed at the scripted peer, with a project id. Tests that need
    // a different scope overwrite fields of the returned copy.
    EditorConfiguration hosted() const {
        EditorConfiguration configuration = this->configuration();
        configuration.projectServerURL = peer_.url();
        configuration.projectId = "p1";
        return configuration;
    }
    // The peer records whatever the model sends, so other requests are left out here. The targets
    // still carry their query, which is why the path is matched by its beginning.
    std::vector<std::string> catalogRequests() const {
        std::vector<std::string> out;
        for (const PeerRequest& request : peer_.requests) {
            if (request.target.starts_with("/api/workspaces")) out.push_back(request.target);
        }
        return out;
    }
    // Waiting runs the event loop, which lets the requests and replies move. If no load is running
    // this returns true at once, so it belongs after `refreshWorkspaceCatalog`; false means the
    // time ran out.
    bool settled(EditorModel& model) const {
        return QTest::qWaitFor([&] { return !model.workspaceCatalogLoading(); }, kWaitCap);
    }
    // Keeps the list's order and its repeated ids, so comparisons notice both.
    static std::vector<std::string> ids(const EditorModel& model) {
        std::vector<std::string> out;
        for (const ProjectWorkspaceSummary& entry : model.workspaces()) out.push_back(entry.id);
        return out;
    }

    // The application before the peer: a socket made before it has no event
    // loop, and the fixture makes it only in SetUp (a test run alone, as
    // CTest runs it, would otherwise never see a request arrive).
    struct Application {
        Application() { qtTestApplication(); }
    } application_;
    ScriptedHttpPeer peer_;
};

TEST_F(WorkspaceCatalog, WithoutAServerTheListIsTheCurrentWorkspaceAlone) {
    for (const char* current : {"", "feature"}) {
        SCOPED_TRACE(current);
        auto model = makeModel();
        model->workspaceStore().setCurrentWorkspace(current);
        // An error is planted first, so the empty text expected at the end proves that the refresh
        // cleared it.
        model->projectStore().setWorkspaceCatalogError("stale");
        model->refreshWorkspaceCatalog();
        // An empty workspace name stands for "main". Its summary is shown as "Main", while
        // "feature" keeps its id as its name.
        const std::string expected = *current ? current : "main";
        EXPECT_EQ(model->currentWorkspace(), expected);
        EXPECT_EQ(model->workspaces(), fallbackWorkspaceList(expected));
        EXPECT_EQ(model->workspaces().front().name, *current ? "feature" : "Main");
        EXPECT_FALSE(model->workspaceCatalogLoading());
        EXPECT_EQ(model->projectStore().workspaceCatalogError(), "");
    }
}

TEST_F(WorkspaceCatalog, WithoutAnOpenProjectNothingIsAsked) {
    EditorConfiguration configuration = hosted();
    configuration.projectId = "";
    // A path of nothing but blanks counts as no path, so with the other two parts empty there is
    // no scope to ask for.
    configuration.projectPath = " \n";
    configuration.scenePath = "";
    auto model = makeModel(configuration);
    model->refreshWorkspaceCatalog();
    EXPECT_EQ(model->projectStore().workspaceCatalogError(), "No project is open.");
    EXPECT_FALSE(model->workspaceCatalogLoading());
    // The error is already set without waiting. Running the events gives a request sent by mistake
    // the chance to arrive before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(catalogRequests().empty());
}

// Any one of project, project root or scene is enough to ask: a hosted scope
// often has no local root, and a local one no project id.
TEST_F(WorkspaceCatalog, AnyOnePartOfTheScopeIsEnoughToAsk) {
    const struct {
        const char* name;
        const char* projectId;
        const char* projectPath;
        const char* scenePath;
    } rows[] = {
        {"id and scene, no root", "p1", "", "Scenes/Main.usda"},
        {"root alone", "", "/work/Garden", ""},
        {"scene alone", "", "", "/work/Garden/Scenes/Main.usda"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EditorConfiguration configuration = hosted();
        configuration.projectId = row.projectId;
        configuration.projectPath = row.projectPath;
        configuration.scenePath = row.scenePath;
        auto model = makeModel(configuration);
        // The peer is shared by all rows and a model is made for each one. Clearing here, after
        // the model exists, leaves only what the refresh and the wait after it bring.
        peer_.requests.clear();
        model->refreshWorkspaceCatalog();
        EXPECT_EQ(model->projectStore().workspaceCatalogError(), "");
        // The reply is queued after the refresh has begun, so the check before it sees the state
        // while the load is still running.
        peer_.queue({200, "application/json", R"({"accepted":true,"workspaces":[{"id":"main","name":"Main"}]})"});
        ASSERT_TRUE(settled(*model));
        EXPECT_EQ(catalogRequests().size(), 1u);
        EXPECT_EQ(ids(*model), std::vector<std::string>{"main"});
        EXPECT_EQ(model->projectStore().workspaceCatalogError(), "");
    }
}

TEST_F(WorkspaceCatalog, EveryOutcomeOfALoad) {
    // `current` is compared for as many entries as the row lists, so an empty vector leaves the
    // flags unchecked. In the second row the server marks "b" as current, but the model is in
    // "main": the flags become true, false, true, and the repeated "main" stays in the list.
    const struct {
        const char* name;
        PeerReply reply;
        std::vector<std::string> ids;  // the list afterwards
        std::vector<bool> current;
        std::string error;  // "*": any non-empty text
    } rows[] = {
        {"no keys: an empty list", {200, "application/json", "{}"}, {}, {}, ""},
        {"the server's current flags replaced",
         {200, "application/json",
          R"({"accepted":true,"workspace":"b","workspaces":[{"id":"main","name":"Main","current":false},)"
          R"({"id":"b","name":"B","current":true},{"id":"main","name":"Again"}]})"},
         {"main", "b", "main"},
         {true, false, true},
         ""},
        {"refused without a reason", {200, "application/json", R"({"accepted":false})"}, {"old"}, {}, "Vorn could not load the workspace list."},
        {"refused with one", {200, "application/json", R"({"accepted":false,"message":"  Denied \n"})"}, {"old"}, {}, "Denied"},
        {"not modified", {304, "application/json", ""}, {"old"}, {}, "Workspace list returned HTTP 304"},
        {"undecodable", {200, "application/json", "[1,"}, {"old"}, {}, "*"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = makeModel(hosted());
        // A known list is put in place first, so a reply that must keep it ("old" remains) differs
        // visibly from one that replaces it. The body "{}" counts as accepted although it has no
        // `accepted` key, and it empties the list.
        model->setWorkspaceState("main", {summary("old", "Old")}, true);
        peer_.requests.clear();
        model->refreshWorkspaceCatalog();
        // Checked before any reply is queued: loading is switched on by the call itself, not by
        // the first answer.
        EXPECT_TRUE(model->workspaceCatalogLoading());
        EXPECT_EQ(model->projectStore().workspaceCatalogError(), "");
        peer_.queue(row.reply);
        ASSERT_TRUE(settled(*model));
        ASSERT_EQ(catalogRequests().size(), 1u);
        // The scope goes along as the query every API request carries.
        EXPECT_NE(catalogRequests()[0].find("w=main"), std::string::npos) << catalogRequests()[0];
        EXPECT_EQ(ids(*model), row.ids);
        for (std::size_t at = 0; at < row.current.size(); ++at) {
            EXPECT_EQ(model->workspaces()[at].current, row.current[at]) << at;
        }
        if (row.error == "*") {
            EXPECT_FALSE(model->projectStore().workspaceCatalogError().empty());
        } else {
            EXPECT_EQ(model->projectStore().workspaceCatalogError(), row.error);
        }
    }
}

TEST_F(WorkspaceCatalog, ANotFoundFailsWithItsConnectionIssueAndKeepsTheList) {
    auto model = makeModel(hosted());
    model->setWorkspaceState("main", {summary("old", "Old")}, true);
    model->refreshWorkspaceCatalog();
    // The reply has a message of its own, but the catalog error is compared with the connection
    // issue's message, so the two places must tell the user the same thing.
    peer_.queue(PeerReply{404, "application/json", R"({"accepted":false,"message":"no such project"})"});
    ASSERT_TRUE(settled(*model));
    // Has to be an ASSERT because the next line dereferences the issue.
    ASSERT_TRUE(model->connectionIssues().connectionIssue());
    EXPECT_EQ(model->projectStore().workspaceCatalogError(), model->connectionIssues().connectionIssue()->message);
    EXPECT_FALSE(model->projectStore().workspaceCatalogError().empty());
    EXPECT_EQ(ids(*model), std::vector<std::string>{"old"});
}

TEST_F(WorkspaceCatalog, AnOvertakenLoadNeverShows) {
    auto model = makeModel(hosted());
    std::vector<std::vector<ProjectWorkspaceSummary>> shown;
    // Records each list that is published, so the first load's result would be caught even if the
    // second replaced it a moment later.
    QObject::connect(&model->workspacePresentation(), &WorkspacePresentationState::snapshotChanged, model.get(),
                     [&] { shown.push_back(model->workspacePresentation().snapshot().workspaces); });
    model->refreshWorkspaceCatalog();
    model->refreshWorkspaceCatalog();
    // The peer holds requests until a reply is queued. Waiting for both makes sure that the first
    // load is still unanswered when the second overtakes it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return catalogRequests().size() == 2; }, kWaitCap));
    peer_.queueJson(R"({"workspaces":[{"id":"first","name":"First"}]})");
    peer_.queueJson(R"({"workspaces":[{"id":"second","name":"Second"}]})");
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(ids(*model), std::vector<std::string>{"second"});
    for (const auto& list : shown) {
        for (const ProjectWorkspaceSummary& entry : list) EXPECT_NE(entry.id, "first");
    }
}

TEST_F(WorkspaceCatalog, AnOvertakenLoadsConnectionProblemIsStillPublished) {
    // The request itself reports what went wrong with the connection; only
    // its list, or its catalog error, is dropped for a newer load's.
    auto model = makeModel(hosted());
    model->refreshWorkspaceCatalog();
    model->refreshWorkspaceCatalog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return catalogRequests().size() == 2; }, kWaitCap));
    // The first reply queued answers the overtaken load with a 404; the second gives the newer
    // load its list.
    peer_.queue(PeerReply{404, "application/json", R"({"accepted":false,"message":"no such project"})"});
    peer_.queueJson(R"({"workspaces":[{"id":"second","name":"Second"}]})");
    ASSERT_TRUE(settled(*model));
    // The load counts as settled by the newer request alone, so the issue from the older one gets
    // a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->connectionIssues().connectionIssue().has_value(); }, kWaitCap));
    EXPECT_EQ(ids(*model), std::vector<std::string>{"second"});
    // The older load's failure must not appear as the catalog's error, since the newer load
    // succeeded.
    EXPECT_EQ(model->projectStore().workspaceCatalogError(), "");
}

TEST_F(WorkspaceCatalog, AFailureAfterAWorkspaceSwitchIsStillShown) {
    auto model = makeModel(hosted());
    model->setWorkspaceState("main", {summary("main", "Main"), summary("b", "B")}, true);
    model->refreshWorkspaceCatalog();
    // The request has to be on its way under "main" before the switch, otherwise the test would
    // not cover a reply that arrives in a different workspace.
    ASSERT_TRUE(QTest::qWaitFor([&] { return catalogRequests().size() == 1; }, kWaitCap));
    // The editor moved on; a failure of the current load still says why.
    model->setWorkspaceState("b", model->workspaces(), true);
    peer_.queueJson(R"({"accepted":false,"message":"Denied"})");
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->projectStore().workspaceCatalogError(), "Denied");
    EXPECT_EQ(model->currentWorkspace(), "b");
    // The refusal brings no list, so the one passed along with the switch remains.
    EXPECT_EQ(ids(*model), (std::vector<std::string>{"main", "b"}));
}

}  // namespace
}  // namespace tovel::editor
