// The real window hosted by the real project server with no project folder:
// once the stage and the project document have arrived the start-up sheet is
// gone, and the viewport asks for the scene by its path in the folder the
// server serves (the only form the server's viewport stream accepts); the
// hierarchy's picture shows the rows that arrived before the window settled.
// Also the project sheet against a scripted server: a project created from
// it is entered with one request for the list, not one more from the sheet
// as it closes.

#include <cstdlib>

#include <QImage>
#include <QWidget>

#include "apps/usd_editor/app/overlay/startup_blocking_overlay.hpp"
#include "apps/usd_editor/app/tests/editor_window_fixture.hpp"
#include "apps/usd_editor/model/tests/fake_project_server.hpp"
#include "apps/usd_editor/viewport/runtime_viewport_host_view.hpp"

namespace tovel::editor {
namespace {

class HostedEditorWindow : public EditorWindowFixture {
protected:
    // The window of the fixture, replaced by one that knows the project only
    // by the server's address, the project id and the scene's relative path.
    void openHosted() { reopen(hostedConfiguration()); }
};

TEST_F(HostedEditorWindow, TheStartUpSheetLiftsAndTheViewportAsksForTheServedScene) {
    // The hierarchy's picture is saved once its first document shows.
    const std::filesystem::path shots = folder_.path() / "shots";
    ::setenv("TOVEL_EDITOR_SCREENSHOTS", shots.c_str(), 1);
    const std::unique_ptr<const char, void (*)(const char*)> unset(
        "", [](const char*) { ::unsetenv("TOVEL_EDITOR_SCREENSHOTS"); });
    openHosted();
    ASSERT_TRUE(model_->configuration().projectPath.empty());
    window_->resize(1280, 800);
    window_->show();
    auto* overlay = window_->findChild<QWidget*>(QStringLiteral("startupBlockingOverlay"));
    ASSERT_NE(overlay, nullptr);
    // Showing starts the first refresh, which reads the stage from the server.
    ASSERT_FALSE(model_->configuration().remoteStageURL.empty());
    EXPECT_TRUE(isStartupBlocking(*model_));

    // Until settled, or until a start-up failure puts its text on the sheet.
    QSignalSpy startUp(model_.get(), &EditorModel::initialProjectStateChanged);
    while (!model_->initialProjectResolved() && model_->initialProjectError().empty() &&
           startUp.wait(kChildWaitCap)) {
    }
    ASSERT_TRUE(model_->initialProjectResolved()) << model_->status();
    EXPECT_FALSE(isStartupBlocking(*model_));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(model_->stage().rootPrims.empty());
    EXPECT_FALSE(model_->projectAssets().empty());
    EXPECT_EQ(model_->initialProjectError(), "");

    // The viewport's scene is the one in the folder the server serves, not
    // one in this program's working folder.
    auto* host = dynamic_cast<RuntimeViewportHostView*>(model_->session().runtimeViewportHost().hostView());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->viewportSceneURI(), (project_ / "Scenes" / "Main.usda").lexically_normal().string());

    // The hierarchy's picture shows its rows: dark text in the lower part,
    // where the list of prims is, not an empty white list.
    const std::string saved = "Tovel editor screenshot: saved hierarchy.png";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log_.linesStartingWith(saved).empty(); }, kChildWaitCap));
    const QImage hierarchy(QString::fromStdString((shots / "hierarchy.png").string()));
    ASSERT_FALSE(hierarchy.isNull());
    int dark = 0;
    for (int y = hierarchy.height() / 2; y < hierarchy.height(); ++y) {
        for (int x = 0; x < hierarchy.width(); ++x) dark += qGray(hierarchy.pixel(x, y)) < 100 ? 1 : 0;
    }
    EXPECT_GT(dark, 50);
}

TEST(ProjectSheetRequests, AProjectCreatedFromTheSheetIsEnteredWithOneRequestForTheList) {
    widgetTestApplication();
    TemporaryFolder folder;
    FakeProjectServer server;
    server.holdGets = true;
    UserDefaults defaults(folder.path() / "settings.json");
    QObject schedulerContext;
    QtScheduler scheduler{&schedulerContext};
    SteadyMonotonicClock clock;
    CapturedLog log;
    EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder.path().string());
    configuration.projectServerURL = server.url();
    configuration.projectPath = "/projects/Garden.tovelproject";
    configuration.scenePath = "/projects/Garden.tovelproject/Scenes/Main.usda";
    configuration.editClientPath = "/nonexistent/tovel_edit_client";
    configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
    EditorModel model(configuration, testModelServices(defaults, scheduler, clock, log.sink()));
    EditorWindow window(model);

    model.newProject();
    ASSERT_TRUE(model.projectBrowser().showProjectBrowser());
    ASSERT_NE(window.findChild<QWidget*>(QStringLiteral("projectConnectionBrowserSheet")), nullptr);
    model.hostedSession().createHostedProject("Orchard");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("POST /api/projects/create"); }, kChildWaitCap));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("GET /api/projects"); }, kChildWaitCap));
    const std::size_t lists = server.requestsStartingWith("GET /api/projects");
    server.answerRequest("POST /api/projects/create",
                         R"({"accepted":true,"revision":2,"message":"Created Orchard","projectId":"orchard-1",)"
                         R"("projectPath":"/projects/Orchard.tovelproject","scene":"Scenes/Main.usda"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.projectId() == "orchard-1"; }, kChildWaitCap)) << model.status();
    EXPECT_FALSE(model.projectBrowser().showProjectBrowser());
    EXPECT_EQ(model.projectBrowser().projectBrowserMode(), ProjectConnectionMode::open);
    // What the apply asks for arrives; the sheet's page change asked nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("GET /api/workspaces"); }, kChildWaitCap));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestsStartingWith("GET /api/projects") > lists; },
                                kChildWaitCap));
    EXPECT_EQ(server.requestsStartingWith("GET /api/projects"), lists + 1);
}

}  // namespace
}  // namespace tovel::editor
