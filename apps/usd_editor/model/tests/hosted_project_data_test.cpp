// The model against the real project server over a copy of HelloWorld with
// no local project path: the project document and the stage arrive over
// HTTP, the document is revalidated with its tag, a forced reload asks
// unconditionally, a reply for an older project context is kept but not
// applied, and a refusal for a token replaced meanwhile keeps the new token.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <QSignalSpy>
#include <QTest>

#include "apps/usd_editor/model/catalog/asset_classes.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/captured_log.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Milliseconds, so 60 s. A wait returns as soon as its condition holds, so the size of this cap
// costs time only when a test is failing.
constexpr int kWaitCap = 60'000;
// Goes into the editor's configuration and is expected back from the model once the project
// document has been applied.
constexpr const char* kProjectId = "hello-world-sample-0001";

// Each test works on its own copy of the project. The server is started by the test and not by
// SetUp, so a test can first write layers, extend the scene or make a token file. The models are
// locals of the tests and are destroyed before the members here, which they reach through the
// token callback.
class HostedProjectDataTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        project_ = folder_.path() / "HelloWorld.tovelproject";
        // Without the recursive option fs::copy takes only the files directly in the folder, and
        // Scenes/Main.usda would be missing from the copy.
        fs::copy(TOVEL_EDITOR_HELLO_WORLD, project_, fs::copy_options::recursive);
    }
    // With a token file the server checks every caller's bearer against it.
    void startServer(const fs::path& tokenFile = {}) {
        RunningProjectServer running =
            startProjectServer(TOVEL_EDITOR_PROJECT_SERVER, project_, folder_.path(), tokenFile);
        // Only the process is moved out of the result, so the address can still be read from it on
        // the next line. The fixture owns the process until the test ends.
        server_ = std::move(running.process);
        address_ = running.address;
        ASSERT_FALSE(address_.empty());
    }
    std::unique_ptr<EditorModel> makeModel() {
        // Needs startServer first: address_ is written into the server URL here, once, and carries
        // no scheme of its own.
        EditorConfiguration configuration =
            hostedTestConfiguration(folder_.path().string(), "http://" + address_, kProjectId);
        configuration.clientId = "c1";
        // The tests follow requests and cache hits through the timing lines in the log, so timing
        // has to be on.
        configuration.projectTimingEnabled = true;
        EditorModelServices services = testModelServices(*defaults_, scheduler_, clock_, log_.sink());
        // Reads token_ when the model asks, for whichever server URL, so a test sets token_ before
        // it makes the model.
        services.loadSessionToken = [this](const std::string&) { return token_; };
        auto model = std::make_unique<EditorModel>(configuration, services);
        model->configureRuntimeForProjectServerIfNeeded();
        return model;
    }
    // Counts since the log was last cleared, not since the previous call.
    std::size_t lines(const std::string& prefix) { return log_.linesStartingWith(prefix).size(); }
    // Runs the event loop while it waits, which is what lets replies be delivered; false means the
    // cap ran out.
    static bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitCap); }
    // The response cache is keyed by this URL. The result is dereferenced unchecked, so the model
    // must have a server URL that an API address can be built from.
    std::string projectURL(EditorModel& model) { return *model.projectServerAPIURL("/api/project"); }

    fs::path project_;
    std::unique_ptr<ChildProcess> server_;
    std::string address_;
    std::string token_;
};

TEST_F(HostedProjectDataTest, TheDocumentIsCachedRevalidatedAndReloaded) {
    startServer();
    auto model = makeModel();
    ProjectMetadataController& metadata = model->projectMetadata();
    model->refreshProjectData(false);
    scheduler_.advance(0);  // the request starts on the next turn
    ASSERT_TRUE(waitUntil([&] { return !model->projectAssets().empty(); }));
    // HelloWorld: its scene and the scene's cooked side file.
    EXPECT_EQ(model->projectAssets().size(), 2u);
    EXPECT_EQ(model->projectAssets()[0].path, "Scenes/Main.usda");
    EXPECT_EQ(model->projectAssets()[0].kind, "USD");
    EXPECT_EQ(model->projectId(), kProjectId);
    EXPECT_FALSE(model->projectAssetCatalogLoading());
    const std::string key = projectURL(*model);
    EXPECT_TRUE(metadata.projectResponseCache().contains(key));
    EXPECT_EQ(lines("Vorn project timing: project metadata request generation="), 1u);

    // Unchanged: a 304 and the cached reply applied again.
    model->setWorkspaces({});
    // The workspaces were emptied just above and a 304 carries no body, so the one workspace found
    // below can only come from the cached document.
    model->refreshRemoteProjectDataOnce(std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return lines("Vorn project timing: project metadata cache hit generation=") == 1; }));
    // The newest request line is compared whole: its ending tells whether the request carried the
    // tag ("conditional") or was forced.
    EXPECT_EQ(log_.linesStartingWith("Vorn project timing: project metadata request generation=").back(),
              "Vorn project timing: project metadata request generation=" +
                  std::to_string(model->projectDataGeneration()) + " conditional");
    EXPECT_EQ(model->workspaces().size(), 1u);  // the cached document, applied

    // A forced reload asks without the tag and gets the body again.
    const std::uint64_t clock = metadata.projectResponseCache().clock();
    model->refreshRemoteProjectDataOnce(std::nullopt, true);
    // The key is already cached and the assets are already shown, so neither would reveal a second
    // body. The cache's clock moving past the value read before the reload does.
    ASSERT_TRUE(waitUntil([&] { return metadata.projectResponseCache().clock() > clock; }));
    EXPECT_EQ(log_.linesStartingWith("Vorn project timing: project metadata request generation=").back(),
              "Vorn project timing: project metadata request generation=" +
                  std::to_string(model->projectDataGeneration()) + " forceReload");
    // Still the one hit from the step before: the forced request was not answered from the cache.
    EXPECT_EQ(lines("Vorn project timing: project metadata cache hit generation="), 1u);
}

TEST_F(HostedProjectDataTest, AReplyForAnOlderContextIsCachedNotApplied) {
    startServer();
    auto model = makeModel();
    ProjectMetadataController& metadata = model->projectMetadata();
    model->refreshRemoteProjectDataOnce(std::nullopt, false);
    // No event loop has run since the request was made, so its reply cannot have been handled yet
    // and is sure to arrive after the drop.
    metadata.dropResultsInFlight();  // a switch while the request is out
    const std::string key = projectURL(*model);
    // Waits on the cache because the assets are expected to stay empty and could not signal the
    // reply's arrival.
    ASSERT_TRUE(waitUntil([&] { return metadata.projectResponseCache().contains(key); }));
    EXPECT_TRUE(model->projectAssets().empty());
    // The configuration already names this project, so either value fits a reply that was not
    // applied; the empty asset list is the real evidence.
    EXPECT_TRUE(model->projectId().empty() || model->projectId() == kProjectId);
    EXPECT_TRUE(model->workspaces().empty() || model->workspaces().front().id == "main");
    // The next refresh of the same URL revalidates it.
    model->refreshRemoteProjectDataOnce(std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return lines("Vorn project timing: project metadata cache hit generation=") == 1; }));
    EXPECT_EQ(model->projectAssets().size(), 2u);
}

TEST_F(HostedProjectDataTest, AClassLayerArrivesWithItsDescriptorAndClassType) {
    fs::create_directories(project_ / "Assets");
    // The temporary stream closes at the end of this statement, so the layer is complete on disk
    // before the server starts.
    std::ofstream(project_ / "Assets" / "Chair.usda")
        << "#usda 1.0\n(\n    customLayerData = {\n        string \"tovel:schema\" = \"assetClass\"\n"
           "        int \"tovel:schemaVersion\" = 1\n    }\n    defaultPrim = \"Chair\"\n)\n\n"
           "def Xform \"Chair\" (\n    assetInfo = {\n        asset identifier = @Chair.usda@\n"
           "        string name = \"Chair\"\n    }\n)\n{\n    token tovel:assetType = \"mesh\"\n}\n";
    startServer();
    auto model = makeModel();
    model->refreshRemoteProjectDataOnce(std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return !model->projectAssets().empty(); }));
    const auto chair = std::find_if(model->projectAssets().begin(), model->projectAssets().end(),
                                    [](const ProjectAssetItem& item) { return item.path == "Assets/Chair.usda"; });
    // Fatal, because the iterator is dereferenced next; the descriptor check after it guards its
    // own dereference in the same way.
    ASSERT_NE(chair, model->projectAssets().end());
    ASSERT_TRUE(chair->descriptor);
    EXPECT_EQ(chair->descriptor->assetType, "mesh");
    EXPECT_EQ(projectAssetClassType(*chair), ProjectAssetClassType::mesh);
    const auto meshes = projectAssets(ProjectAssetClassType::mesh, model->projectAssets(), {});
    ASSERT_FALSE(meshes.empty());
    EXPECT_EQ(meshes.front().path, "Assets/Chair.usda");
}

TEST_F(HostedProjectDataTest, TheStageArrivesAsAnEnvelope) {
    startServer();
    auto model = makeModel();
    // Connected before the refresh so that the signal cannot be missed.
    QSignalSpy applied(model.get(), &EditorModel::stageApplied);
    model->refresh(false);
    ASSERT_TRUE(applied.wait(kWaitCap));
    EXPECT_EQ(model->revision(), 1u);
    ASSERT_FALSE(model->stage().rootPrims.empty());
    EXPECT_EQ(model->stage().rootPrims[0].path, "/World");
}

// A stage of real size: its reply is far past 10 MiB of repetitive JSON,
// which the server codes and the editor asks for in every coding it reads.
// It arrives whole, every prim of it.
TEST_F(HostedProjectDataTest, AStageOfRealSizeArrivesWhole) {
    constexpr int kCrowd = 6000;
    {
        // Appends to the scene already there. The enclosing block closes the file, and so flushes
        // it, before the server reads it.
        std::ofstream scene(project_ / "Scenes" / "Main.usda", std::ios::app);
        scene << "\ndef Xform \"Crowd\"\n{\n";
        for (int at = 0; at < kCrowd; ++at) {
            // Each walker differs in name and position: number 5 is Walker_5 at (5, 0, 0).
            scene << "    def Xform \"Walker_" << at << "\"\n    {\n        custom bool tovel:entity = true\n"
                  << "        double3 xformOp:translate = (" << at << ", 0, 0)\n"
                  << "        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n    }\n";
        }
        scene << "}\n";
    }
    startServer();
    auto model = makeModel();
    QSignalSpy applied(model.get(), &EditorModel::stageApplied);
    model->refresh(false);
    ASSERT_TRUE(applied.wait(kWaitCap)) << model->status();
    const auto& roots = model->stage().rootPrims;
    const auto crowd = std::find_if(roots.begin(), roots.end(), [](const UsdPrimNode& prim) { return prim.path == "/Crowd"; });
    ASSERT_NE(crowd, roots.end());
    // The count shows that no prim was lost and makes back() valid; the last path,
    // /Crowd/Walker_5999, shows that the end of the reply arrived too.
    ASSERT_EQ(crowd->children.size(), std::size_t{kCrowd});
    EXPECT_EQ(crowd->children.back().path, "/Crowd/Walker_" + std::to_string(kCrowd - 1));
}

TEST_F(HostedProjectDataTest, ARefusalForAReplacedTokenKeepsTheNewOne) {
    std::ofstream(folder_.path() / "token") << "right-token\n";
    startServer(folder_.path() / "token");
    // Generation 0 fits both rounds because each makes a new model and this is its first request.
    const std::string refused = "Vorn project timing: project metadata reply generation=0 status=401";
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced meanwhile" : "still the sent token");
        // Otherwise the refusal logged in the first round would satisfy the second round's wait at
        // once.
        log_.clear();
        token_ = "stale-token";
        auto model = makeModel();
        model->refreshRemoteProjectDataOnce(std::nullopt, false);
        // Set before the event loop runs again, so the 401 for stale-token finds a different token
        // in place.
        if (replaced) model->identityStore().setSessionToken("right-token");  // signed in again meanwhile
        ASSERT_TRUE(waitUntil([&] { return lines(refused) == 1; }));
        // A refusal counts only against the token it was sent with. Replaced meanwhile,
        // right-token stays and no sign-in is asked for; still stale-token, it is cleared and the
        // model needs a sign-in.
        EXPECT_EQ(model->vornSessionToken(), replaced ? "right-token" : "");
        EXPECT_EQ(model->initialProjectNeedsSignIn(), !replaced);
    }
}

}  // namespace
}  // namespace tovel::editor
