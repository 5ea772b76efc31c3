// The viewport pane over a real model: its layers in order, picks and pins
// reaching the model's stores, a store change reaching only its layer, and
// a rebuilt pane finding the same viewport session.

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>

#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"
#include "apps/usd_editor/viewport/game_view_pane.hpp"
#include "apps/usd_editor/viewport/runtime_viewport_container_view.hpp"
#include "apps/usd_editor/viewport/tests/host_view_fixture.hpp"

namespace tovel::editor::test {
namespace {

// The fixture keeps a model, a pane and a recording viewport on one manual clock, so the tests can
// drive the real model and pane with no renderer and no waiting. Input goes in as client output
// lines or store changes; results are read from the model's stores or from the command lines in
// record_. SetUp builds only the model. Each test makes its own pane, so it can change the model
// or its configuration first.
class ViewportPane : public ::testing::Test {
protected:
    void SetUp() override {
        // The application has to exist before any widget is made, and the later tests reuse the
        // same one.
        ensureApplication();
        defaults_ = std::make_unique<UserDefaults>(folder_.path() / "settings.json");
        EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder_.path().string());
        // With no server URL and client paths that do not exist, the model works on the temporary
        // folder alone. The hosted test below sets a URL of its own.
        configuration.projectServerURL = "";
        configuration.editClientPath = "/nonexistent/tovel_edit_client";
        configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
        configuration.projectPath = folder_.path().string();
        configuration.scenePath = "Scenes/Main.usda";
        model_ = makeModel(configuration);
    }
    // The model gets references to defaults_, scheduler_ and clock_, so these have to outlive it.
    // It is separate from SetUp so that a test can swap in a model with another configuration.
    std::unique_ptr<EditorModel> makeModel(const EditorConfiguration& configuration) {
        return std::make_unique<EditorModel>(
            configuration, testModelServices(*defaults_, scheduler_, clock_, [](const std::string&) {}));
    }
    // The pane was built on a reference to the model, so it goes first. Resetting a pointer that a
    // test has already emptied does nothing.
    void TearDown() override {
        pane_.reset();
        model_.reset();
    }

    RuntimeViewportHostServices paneServices() {
        RuntimeViewportHostServices services;
        services.scheduler = &scheduler_;
        services.clock = &clock_;
        services.log = [](const std::string&) {};
        services.makeInProcessViewport = [record = record_] { return std::make_unique<RecordingViewport>(record); };
        return services;
    }
    // Builds the pane on the current model and shows it at 400 x 300, so layout and visibility are
    // real by the time it returns. The pane is kept in pane_; a test that rebuilds it resets pane_
    // first, so that the old pane is gone before the new one is made.
    GameViewPane& showPane() {
        RuntimeViewportHostServices services;
        services.scheduler = &scheduler_;
        services.clock = &clock_;
        services.log = [](const std::string&) {};
        // The lambda holds its own share of the record, so viewports made through it write to the
        // same list, and the lines stay readable after a viewport is destroyed.
        services.makeInProcessViewport = [record = record_] { return std::make_unique<RecordingViewport>(record); };
        pane_ = std::make_unique<GameViewPane>(*model_, services);
        pane_->resize(400, 300);
        pane_->show();
        return *pane_;
    }
    // Reaches the host view through the model's session and not through the pane, so it still
    // finds the view when the pane has been rebuilt. The cast result is dereferenced unchecked:
    // call it only after a pane has been made.
    RuntimeViewportHostView& host() {
        return *dynamic_cast<RuntimeViewportHostView*>(model_->session().runtimeViewportHost().hostView());
    }

    // Members are destroyed in reverse order, so what others refer to is declared first: the
    // folder before the defaults stored in it, the clock before its scheduler, and all of these
    // before the model and the pane.
    TemporaryFolder folder_;
    std::unique_ptr<UserDefaults> defaults_;
    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
    std::unique_ptr<EditorModel> model_;
    std::shared_ptr<RecordedLines> record_ = std::make_shared<RecordedLines>();
    std::unique_ptr<GameViewPane> pane_;
};

TEST_F(ViewportPane, LayersStackInTheirDeclaredOrder) {
    GameViewPane& pane = showPane();
    std::vector<QString> names;
    // Qt keeps child widgets in stacking order, bottom first, and raising or lowering one moves it
    // in this list. Comparing names in order therefore checks what covers what, not just which
    // layers exist.
    for (QObject* child : pane.children()) {
        if (child->isWidgetType()) names.push_back(child->objectName());
    }
    EXPECT_EQ(names, (std::vector<QString>{"viewportLayer", "commentOverlayLayer", "dropHighlightLayer",
                                           "storeOverlayLayer", "agentPromptLayer", "spinnerLayer",
                                           "historyBannerLayer"}));
    EXPECT_TRUE(pane.viewportLayer()->isVisible());
    EXPECT_FALSE(pane.spinnerLayer()->isVisible());
    EXPECT_FALSE(pane.historyBannerLayer()->isVisible());
    EXPECT_FALSE(pane.dropHighlightLayer()->isVisible());
    EXPECT_EQ(pane.viewportLayer()->geometry(), pane.rect());
}

TEST_F(ViewportPane, PicksSelectAndPinsAreStoredOnlyWhenTheyChange) {
    showPane();
    ASSERT_TRUE(host().hasSentOpen());
    // The trailing newline ends the message: the host view takes client output as text lines, one
    // JSON object each.
    host().handleClientOutput("{\"type\":\"selection\",\"entityPaths\":[\"/World/Tree\"]}\n");
    EXPECT_EQ(model_->session().sceneSelection().paths(), std::vector<std::string>{"/World/Tree"});
    EXPECT_EQ(model_->session().sceneSelection().primaryPath(), "/World/Tree");

    // The spy is attached before the first report, so it counts both. The second line is identical
    // to the first and has to leave the store silent, which gives one signal for two reports.
    QSignalSpy markers(&model_->session().viewportCommentMarkers(), &ViewportCommentMarkerState::markersChanged);
    const std::string line = "{\"type\":\"reviewCommentMarkers\",\"markers\":\"/World/Tree|0.5|0.5|1|1\"}\n";
    host().handleClientOutput(line);
    host().handleClientOutput(line);
    EXPECT_EQ(markers.count(), 1);
    EXPECT_EQ(model_->session().viewportCommentMarkers().markers().size(), 1u);
}

// What is dragged over the viewport is previewed with the bounds the
// window's drops give for it (a model's own size, a material's target).
TEST_F(ViewportPane, ADragHoverCarriesTheBoundsOfWhatIsDragged) {
    GameViewPane& pane = showPane();
    // The first callback maps the dragged text to bounds, here only for "crate"; other text gets
    // default bounds. The second is left empty because this test hovers and never drops.
    pane.setPayloadDrops(ViewportPayloadDrops{[](const std::string& payload) {
                                                  EditorViewportDropBounds bounds;
                                                  if (payload == "crate") {
                                                      bounds.center = {1, 2, 3};
                                                      bounds.dimensions = {2, 4, 6};
                                                      bounds.assetId = 7;
                                                  }
                                                  return bounds;
                                              },
                                              {}});
    // Lines from opening the viewport are dropped here, so the last line after the event comes
    // from the hover.
    record_->lines.clear();
    QMimeData data;
    data.setText(QStringLiteral("crate"));
    // The event is sent straight to the host view. sendEvent returns after the handler has run, so
    // the line can be read at once, and the mime data on the stack lives long enough.
    QDragEnterEvent enter(QPoint(10, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&host(), &enter);
    ASSERT_FALSE(record_->lines.empty());
    // This is a prefix test: rfind from position 0 can match only at the start. The fields are the
    // position 10, 20, the centre 1, 2, 3, the dimensions 2, 4, 6, an empty field and then the
    // asset id 7. What follows is left open.
    EXPECT_EQ(record_->lines.back().rfind("drop-hover|10.0|20.0|1.0|2.0|3.0|2.0|4.0|6.0||7|", 0), 0u)
        << record_->lines.back();
}

TEST_F(ViewportPane, AControlsChangeReachesTheViewportAtOnce) {
    showPane();
    record_->lines.clear();
    model_->session().viewport().setSelectedPaths({"/World/Bench"});
    // Comparing the whole list also proves that nothing else was sent for the change. No time is
    // advanced in between, so a delayed line would fail the test.
    EXPECT_EQ(record_->lines, std::vector<std::string>{"selection|/World/Bench"});
    record_->lines.clear();
    model_->session().viewport().frameViewport(EditorViewportFrameTarget::all);
    EXPECT_EQ(record_->lines, std::vector<std::string>{"frame|all"});
}

TEST_F(ViewportPane, APublishedStageTellsTheViewportItsInstancedPrimsSorted) {
    showPane();
    record_->lines.clear();
    StageInspection stage;
    // The input is out of order and has one prim that is not instanceable. The expected line
    // leaves out Plain, puts A before Z, and turns the bar in "A|b" into a space, because a bar
    // separates the fields of a command line.
    for (const auto& [path, instanceable] : std::vector<std::pair<std::string, bool>>{
             {"/World/Z", true}, {"/World/Plain", false}, {"/World/A|b", true}}) {
        UsdPrimDetail prim;
        prim.path = path;
        prim.instanceable = instanceable;
        stage.prims.push_back(prim);
    }
    model_->setStage(stage);
    // Publishing a stage may send other lines too, so the test looks for this one anywhere in the
    // record.
    EXPECT_NE(std::find(record_->lines.begin(), record_->lines.end(), "instanced-prims|/World/A b|/World/Z"),
              record_->lines.end());
}

TEST_F(ViewportPane, TheHistoryBannerShowsTheRevisionRead) {
    GameViewPane& pane = showPane();
    WorkspaceHistoryPreviewState preview;
    preview.item.summary = "Workspace revision";
    preview.item.changedFileCount = 3;
    preview.item.author = "ann";
    model_->historyPreview().setPreview(preview);
    ASSERT_TRUE(pane.historyBannerLayer()->isVisible());
    // The title is built from the changed file count: the summary "Workspace revision" does not
    // appear in it, and 3 files give "Updated 3 project files".
    EXPECT_EQ(pane.historyBannerLayer()->findChild<QLabel*>("historyTitle")->text(), "Viewing Updated 3 project files");
    EXPECT_EQ(pane.historyBannerLayer()->findChild<QLabel*>("historyMetadata")->text(),
              QString::fromUtf8("ann \u00B7 Read-only"));
    EXPECT_LE(pane.historyBannerLayer()->width(), 620);
}

TEST_F(ViewportPane, ARebuiltPaneFindsTheSameViewportSession) {
    showPane();
    RuntimeViewportHostView* first = &host();
    first->handleClientOutput("{\"type\":\"resizeAck\"}\n");
    ASSERT_TRUE(first->isConnected());
    pane_.reset();
    // The pane has to let go of the host view before it dies. Qt deletes a widget's children with
    // it, so a host view still parented there would take the connected session down too.
    EXPECT_EQ(first->parentWidget(), nullptr);
    record_->lines.clear();
    showPane();
    EXPECT_EQ(&host(), first);
    EXPECT_EQ(host().parentWidget(), pane_->viewportLayer());
    EXPECT_TRUE(host().isConnected());
}

TEST_F(ViewportPane, AViewportSessionThatOutlivesItsPaneReachesOnlyTheModel) {
    // The pane lives in storage the test wipes after destroying it, as a
    // reused allocation would: anything still pointing into the dead pane
    // reads zeros.
    alignas(GameViewPane) unsigned char storage[sizeof(GameViewPane)];
    // Placement new leaves pane_ empty, so TearDown does not destroy this pane a second time. The
    // destructor has to be called by hand before the storage is wiped.
    auto* pane = new (storage) GameViewPane(*model_, paneServices());
    pane->resize(400, 300);
    pane->show();
    RuntimeViewportHostView* session = &host();
    ASSERT_TRUE(session->hasSentOpen());
    session->handleClientOutput("{\"type\":\"resizeAck\"}\n");  // connected: the 2 s settle is scheduled
    pane->~GameViewPane();
    std::memset(storage, 0, sizeof storage);

    // Output still on its way when the window went reaches the model.
    session->handleClientOutput("{\"type\":\"selection\",\"entityPaths\":[\"/World/Tree\"]}\n");
    EXPECT_EQ(model_->session().sceneSelection().paths(), std::vector<std::string>{"/World/Tree"});
    // Three seconds in nanoseconds, past the two second settle, so the scheduled callback runs
    // while the pane is already gone.
    scheduler_.advance(3'000'000'000);  // the settle, with no pane to tell
    // The model goes with the viewport still connected: the session's end
    // reports the disconnect while the model is still whole.
    ASSERT_TRUE(session->isConnected());
    model_.reset();
}

TEST_F(ViewportPane, APaneThatOutlivesItsSessionLetsGoOfTheHostView) {
    GameViewPane& pane = showPane();
    RuntimeViewportContainerView* container = pane.viewportLayer();
    ASSERT_EQ(host().parentWidget(), container);
    model_->session().runtimeViewportHost().reset();  // the session ends first
    // The host view has to leave the container when the session ends, or the resize and the
    // teardown below would work on a destroyed widget.
    EXPECT_TRUE(container->children().isEmpty());
    pane.resize(500, 400);  // lays the container out with no host in it
    pane_.reset();          // and takes it down
}

// A history preview re-opens the running viewport on the preview's workspace
// and its exit on the live one: one open each (the model's forced one), or
// the runtime reconnects twice for one step and the picture blinks.
TEST_F(ViewportPane, AHistoryPreviewAndItsExitOpenTheViewportOnceEach) {
    model_->projectStore().setProjectId("garden-1");
    showPane();
    ASSERT_TRUE(host().hasSentOpen());
    // Returns the open lines sent since the last call and empties the record, so each call counts
    // one step. The first call throws away the open from showing the pane.
    const auto opens = [this] {
        std::vector<std::string> sent;
        for (const std::string& line : record_->lines) {
            if (line.starts_with("open|")) sent.push_back(line);
        }
        record_->lines.clear();
        return sent;
    };
    const auto workspaceOf = [](const std::string& open) {
        // open|scene|address|client|width|height|scale|1|playing|||workspace|...
        std::vector<std::string> fields;
        // An end of string found as npos closes the last field and ends the loop. Empty fields are
        // kept, which is what puts the workspace at index 11.
        for (std::size_t start = 0, bar = 0; bar != std::string::npos; start = bar + 1) {
            bar = open.find('|', start);
            fields.push_back(open.substr(start, bar == std::string::npos ? bar : bar - start));
        }
        return fields.size() > 11 ? fields[11] : std::string();
    };
    (void)opens();

    ProjectWorkspaceRevision earlier;
    earlier.key = "r1";
    earlier.current = false;
    const WorkspaceHistoryScope scope{model_->projectId(), model_->workspaceHistory().historyScene(), "main", "r2"};
    model_->workspaceHistory().previewWorkspaceRevision(earlier, scope);
    ASSERT_TRUE(model_->historyPreview().preview()) << model_->status();
    scheduler_.advance(0);  // whatever the pane leaves for after the model's turn
    std::vector<std::string> sent = opens();
    ASSERT_EQ(sent.size(), 1u) << "the preview opened the viewport " << sent.size() << " times";
    // The preview workspace's name joins the scope's "main" and the revision's key "r1".
    EXPECT_EQ(workspaceOf(sent[0]), "history-preview--main--r1") << sent[0];
    EXPECT_TRUE(sent[0].ends_with("|1")) << "the preview's open does not force a reload: " << sent[0];

    model_->workspaceHistory().closeWorkspaceHistoryPreview(true, true);
    scheduler_.advance(0);
    sent = opens();
    ASSERT_EQ(sent.size(), 1u) << "leaving the preview opened the viewport " << sent.size() << " times";
    EXPECT_EQ(workspaceOf(sent[0]), "main") << sent[0];
    EXPECT_TRUE(sent[0].ends_with("|1")) << "the return's open does not force a reload: " << sent[0];
}

// Hosted with no project folder, the relative scene is opened only once the
// project description names the folder the server serves, and then as a path
// inside that folder (what the server's viewport stream accepts).
TEST_F(ViewportPane, AHostedRelativeSceneOpensInTheServedFolderOnceNamed) {
    // This is a copy, so it stays valid when the assignment below destroys the model it came from.
    // No pane exists yet that could refer to that model.
    EditorConfiguration configuration = model_->configuration();
    configuration.projectServerURL = "http://127.0.0.1:9";
    configuration.projectPath = "";
    configuration.scenePath = "Scenes/Main.usda";
    model_ = makeModel(configuration);
    showPane();
    // A server URL with an empty project path gives no folder to resolve the relative scene
    // against, so nothing may be opened yet.
    EXPECT_FALSE(host().hasSentOpen());

    ProjectResponse described;
    described.id = "demo";
    described.path = "/srv/projects/Demo.tovelproject";
    model_->applyRemoteProjectResponse(described);
    EXPECT_TRUE(host().hasSentOpen());
    // The served folder and the relative scene are joined with a slash into one absolute path.
    EXPECT_EQ(host().viewportSceneURI(), "/srv/projects/Demo.tovelproject/Scenes/Main.usda");
}

}  // namespace
}  // namespace tovel::editor::test
