// The real window pointed only at the real project server, which serves
// copies of both samples from a temporary projects folder: the start-up
// choice of a project, switching through the toolbar's project menu,
// creating and deleting projects there, links, and the browser sign-in of a
// server that wants a token (a stand-in browser follows the sign-in with a
// real HTTP client).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include "apps/usd_editor/app/editor_commands.hpp"
#include "apps/usd_editor/app/editor_dialogs.hpp"
#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/app/editor_window.hpp"
#include "apps/usd_editor/app/link_handler.hpp"
#include "apps/usd_editor/app/tests/spinner_speed.hpp"
#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/connection/hosted_project_controls.hpp"
#include "apps/usd_editor/connection/project_connection_browser_sheet.hpp"
#include "apps/usd_editor/connection/project_connection_row.hpp"
#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/captured_log.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"
#include "apps/usd_editor/model/updater/editor_updater.hpp"
#include "client/client_target.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// A cap on waiting for a child's result, never a margin.
constexpr int kWaitCap = 60000;
constexpr const char* kGardenId = "garden-sample-0001";
constexpr const char* kHelloId = "hello-world-sample-0001";
constexpr const char* kServerToken = "orchard-access-token";

// Answers the window's questions as a test sets them.
class ScriptedDialogs final : public EditorDialogs {
public:
    std::optional<std::string> name;
    bool confirmAnswer = true;
    bool confirm(const ConfirmRequest&) override { return confirmAnswer; }
    std::optional<std::string> promptText(const TextPromptRequest&) override { return name; }
    std::vector<std::string> chooseFiles(const FileChooserRequest&) override { return {}; }
};

struct HttpAnswer {
    int status = 0;
    std::string location;
    std::string body;
};

// One request with a real HTTP client, redirects not followed (the stand-in
// browser follows them itself).
HttpAnswer httpRequest(const std::string& url, const std::optional<std::string>& formBody = std::nullopt) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = nullptr;
    if (formBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        reply = manager.post(request, QByteArray::fromStdString(*formBody));
    } else {
        reply = manager.get(request);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.location = reply->rawHeader("Location").toStdString();
    answer.body = reply->readAll().toStdString();
    reply->deleteLater();
    return answer;
}

std::string queryItem(const std::string& url, const char* name) {
    return QUrlQuery(QUrl(QString::fromStdString(url)))
        .queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded)
        .toStdString();
}

class HostedSession : public ::testing::Test {
protected:
    void SetUp() override { widgetTestApplication(); }
    void TearDown() override {
        window_.reset();
        model_.reset();
        if (server_) {
            EXPECT_EQ(server_->stop(), 0);
        }
    }

    // The server over a projects folder holding both samples; with a token
    // file when `token` is given.
    void startServer(const std::string& token = "") {
        root_ = folder_.path() / "projects";
        fs::create_directories(root_);
        fs::copy(TOVEL_EDITOR_SAMPLE, root_ / "Garden.tovelproject", fs::copy_options::recursive);
        fs::copy(TOVEL_EDITOR_HELLO_WORLD, root_ / "HelloWorld.tovelproject", fs::copy_options::recursive);
        SpawnRequest request;
        request.program = TOVEL_EDITOR_PROJECT_SERVER;
        request.arguments = {"--address", "127.0.0.1:0", "--projects-root", root_.string()};
        if (!token.empty()) {
            const fs::path file = folder_.path() / "token";
            std::ofstream(file) << token << "\n";
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
            request.arguments.insert(request.arguments.end(), {"--token-file", file.string()});
        }
        request.environment = childEnvironment("");
        request.pipeInput = false;
        server_ = ChildProcess::spawn(request);
        address_ = waitForProjectServerListening(*server_);
        ASSERT_FALSE(address_.empty()) << server_->standardError();
        serverURL_ = "http://" + address_;
        if (!defaults_) defaults_ = std::make_unique<UserDefaults>(folder_.path() / "settings.json");
    }

    // A window that knows only the server's address (and `more` arguments).
    void openWindow(const std::vector<std::string>& more = {}) {
        window_.reset();
        model_.reset();
        std::vector<std::string> arguments = {"editor", "--project-server-url", serverURL_};
        arguments.insert(arguments.end(), more.begin(), more.end());
        EditorConfiguration configuration = parseEditorConfiguration(arguments, folder_.path().string());
        configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
        configuration.editClientPath = TOVEL_EDITOR_EDIT_CLIENT;
        configuration.projectTimingEnabled = projectTiming_;
        configuration.projectSwitchProfileTarget = profileTarget_;
        openWindowWith(configuration);
    }
    void openWindowWith(const EditorConfiguration& configuration) {
        window_.reset();
        model_.reset();
        if (!defaults_) defaults_ = std::make_unique<UserDefaults>(folder_.path() / "settings.json");
        EditorModelServices services = testModelServices(*defaults_, scheduler_, clock_, log_.sink());
        services.loadSessionToken = [this](const std::string& server) {
            const auto found = tokens_.find(server);
            return found == tokens_.end() ? std::string() : found->second;
        };
        services.forgetSessionToken = [this](const std::string& server) { tokens_.erase(server); };
        services.saveSessionToken = [this](const std::string& server, const std::string& token) {
            tokens_[server] = token;
        };
        services.openURL = [this](const std::string& url) {
            openedURLs_.push_back(url);
            return browserStarts_;
        };
        services.randomSeed = 5;
        model_ = std::make_unique<EditorModel>(configuration, services);
        window_ = std::make_unique<EditorWindow>(*model_);
        auto dialogs = std::make_unique<ScriptedDialogs>();
        dialogs_ = dialogs.get();
        window_->setDialogs(std::move(dialogs));
        new VornEditorCommands(*model_, updater_, *window_);
        window_->resize(1280, 800);
    }

    HostedProjectControls& controls() const {
        auto* controls = window_->findChild<HostedProjectControls*>(QStringLiteral("hostedProjectControls"));
        EXPECT_NE(controls, nullptr);
        return *controls;
    }
    QAction* menuEntry(const QString& text) const {
        for (QAction* action : controls().projectMenu().actions()) {
            if (action->text() == text) return action;
        }
        return nullptr;
    }
    bool waitFor(const std::function<bool()>& done) const { return QTest::qWaitFor(done, kWaitCap); }
    // Waits until `id` is open and its own stage has been applied (a prim
    // only that sample has: Garden's crate, HelloWorld's red cube).
    ::testing::AssertionResult waitForOpenProject(const std::string& id) {
        const std::string prim = id == kGardenId ? "/World/Crate" : "/World/RedCube";
        const bool opened = waitFor([&] {
            return model_->projectId() == id && model_->primsByPath().count(prim) > 0 &&
                   !model_->stageRefreshInFlight() && !model_->initialStageLoadInFlight();
        });
        if (opened) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "project " << model_->projectId() << " status " << model_->status();
    }
    // The window on the server's start-up project, Garden, both samples listed.
    void openGardenWithBothListed() {
        startServer();
        openWindow();
        window_->show();
        ASSERT_TRUE(waitForOpenProject(kGardenId));
        ASSERT_TRUE(waitFor([&] { return model_->hostedProjects().size() == 2; }));
    }
    // Types `name` on the creation page the toolbar's "New Project…" opens,
    // then presses Create.
    void createThroughTheToolbar(const std::string& name) {
        QAction* create = menuEntry(QStringLiteral("New Project…"));
        ASSERT_NE(create, nullptr);
        create->trigger();
        ProjectConnectionBrowserSheet* sheet = controls().projectSheet();
        ASSERT_NE(sheet, nullptr);
        auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("newProjectName"));
        auto* button = sheet->findChild<QPushButton*>(QStringLiteral("createProjectButton"));
        ASSERT_NE(field, nullptr);
        ASSERT_NE(button, nullptr);
        field->selectAll();
        QTest::keyClicks(field, QString::fromStdString(name));
        ASSERT_EQ(model_->projectBrowser().newHostedProjectName(), name);
        button->click();
    }
    bool hostedListHas(const std::string& name) const {
        for (const HostedProject& project : model_->hostedProjects()) {
            if (project.name == name) return true;
        }
        return false;
    }

    TemporaryFolder folder_;
    fs::path root_;
    std::unique_ptr<ChildProcess> server_;
    std::string address_;
    std::string serverURL_;
    std::unique_ptr<UserDefaults> defaults_;
    std::map<std::string, std::string> tokens_;
    std::vector<std::string> openedURLs_;
    bool browserStarts_ = true;
    QObject schedulerContext_;
    QtScheduler scheduler_{&schedulerContext_};
    SteadyMonotonicClock clock_;
    CapturedLog log_;
    bool projectTiming_ = false;
    std::string profileTarget_;
    EditorUpdater updater_;
    std::unique_ptr<EditorModel> model_;
    std::unique_ptr<EditorWindow> window_;
    ScriptedDialogs* dialogs_ = nullptr;
};

TEST_F(HostedSession, StartUpAdoptsTheFirstProjectWithASceneThenTheMenuSwitchesAndTheNextStartRemembers) {
    startServer();
    openWindow();
    ASSERT_TRUE(model_->hostedSession().needsProjectChoice());
    window_->show();
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    ASSERT_TRUE(waitFor([&] { return model_->hostedProjects().size() == 2; }));
    // The choice is remembered for this server.
    const auto remembered = HostedProjectLaunchScopeStore(*defaults_).load(serverURL_);
    ASSERT_TRUE(remembered.has_value());
    EXPECT_EQ(remembered->projectId, kGardenId);

    // The toolbar and the window's title name the open project; its row says
    // it is the current one.
    ASSERT_TRUE(waitFor([&] { return controls().projectMenuButton().text() == QStringLiteral("Garden"); }));
    EXPECT_TRUE(waitFor([&] { return window_->windowTitle() == QStringLiteral("Garden"); }))
        << window_->windowTitle().toStdString();
    ASSERT_NE(controls().connectionRow(), nullptr);
    EXPECT_EQ(controls().connectionRow()->connectButton().text(), QStringLiteral("Current"));
    EXPECT_FALSE(controls().connectionRow()->connectButton().isEnabled());
    QAction* garden = menuEntry(QStringLiteral("Garden"));
    QAction* hello = menuEntry(QStringLiteral("HelloWorld"));
    ASSERT_NE(garden, nullptr);
    ASSERT_NE(hello, nullptr);
    EXPECT_TRUE(garden->isChecked());
    EXPECT_FALSE(hello->isChecked());
    saveEditorScreenshot(window_->contentView().toolbar(), "project-toolbar.png");

    // Switching through the menu opens the other project's stage.
    hello->trigger();
    ASSERT_TRUE(waitForOpenProject(kHelloId));
    EXPECT_EQ(model_->primsByPath().count("/World/Crate"), 0u);
    EXPECT_EQ(model_->currentWorkspace(), "main");
    EXPECT_EQ(HostedProjectLaunchScopeStore(*defaults_).load(serverURL_)->projectId, kHelloId);
    ASSERT_TRUE(waitFor([&] { return controls().projectMenuButton().text() == QStringLiteral("HelloWorld"); }));
    auto* project = window_->findChild<QLabel*>(QStringLiteral("projectTitle"));
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->text(), QStringLiteral("HelloWorld"));
    EXPECT_TRUE(waitFor([&] { return window_->windowTitle() == QStringLiteral("HelloWorld"); }))
        << window_->windowTitle().toStdString();

    // The next start skips the list and opens the remembered project.
    openWindow();
    EXPECT_FALSE(model_->hostedSession().needsProjectChoice());
    EXPECT_EQ(model_->projectId(), kHelloId);
    window_->show();
    ASSERT_TRUE(waitForOpenProject(kHelloId));
}

// Leaving a project through the menu leaves nothing of it on show: its
// selection, drafts, stage and catalog go at once, and the destination opens
// with none of them. Coming back loads the first project's own again.
TEST_F(HostedSession, SwitchingToAnotherProjectLeavesNothingOfTheOldOneOnShow) {
    startServer();
    openWindow();
    window_->show();
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    ASSERT_TRUE(waitFor([&] { return model_->hostedProjects().size() == 2 && !model_->projectAssets().empty(); }));
    model_->select(std::vector<std::string>{"/World/Crate"}, false);
    model_->updateDraftSnapshot({"/World/Crate"}, "RenderShape", "color", "1 0 0");
    ASSERT_FALSE(model_->session().sceneSelection().paths().empty());
    ASSERT_FALSE(model_->drafts().empty());

    menuEntry(QStringLiteral("HelloWorld"))->trigger();
    EXPECT_TRUE(model_->session().sceneSelection().paths().empty());
    EXPECT_TRUE(model_->session().inspector().sceneSnapshot().entityPaths.empty());
    EXPECT_TRUE(model_->drafts().empty());
    EXPECT_TRUE(model_->stage().prims.empty());
    EXPECT_TRUE(model_->projectAssets().empty());
    EXPECT_TRUE(model_->workspaces().empty());
    ASSERT_TRUE(waitForOpenProject(kHelloId));
    const std::vector<std::string>& selected = model_->session().sceneSelection().paths();
    EXPECT_EQ(std::count(selected.begin(), selected.end(), "/World/Crate"), 0);
    EXPECT_EQ(model_->drafts().count("/World/Crate"), 0u);
    EXPECT_EQ(model_->primsByPath().count("/World/Crate"), 0u);
    EXPECT_TRUE(waitFor([&] { return !model_->workspaces().empty() && !model_->projectAssets().empty(); }));

    menuEntry(QStringLiteral("Garden"))->trigger();
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    EXPECT_EQ(model_->primsByPath().count("/World/RedCube"), 0u);
}

bool loggedPart(CapturedLog& log, const std::string& prefix, const std::string& part) {
    for (const std::string& line : log.linesStartingWith(prefix)) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// A past revision shown goes before the editor leaves for another project:
// the destination opens as it is now, not read-only.
TEST_F(HostedSession, ASwitchClosesAHistoryPreviewFirst) {
    ASSERT_NO_FATAL_FAILURE(openGardenWithBothListed());
    model_->setWorkspaceHistoryPreview(WorkspaceHistoryPreviewState{});
    ASSERT_TRUE(model_->workspaceHistoryPreview().has_value());
    menuEntry(QStringLiteral("HelloWorld"))->trigger();
    EXPECT_FALSE(model_->workspaceHistoryPreview().has_value());
    ASSERT_TRUE(waitForOpenProject(kHelloId));
    EXPECT_FALSE(model_->workspaceHistoryPreview().has_value());
}

// Choosing the project that is open starts no switch: a past revision shown
// goes back to the workspace as it is now, the sheet closes and the line says
// where the editor is.
TEST_F(HostedSession, ChoosingTheOpenProjectOnlySaysTheEditorIsConnectedToIt) {
    ASSERT_NO_FATAL_FAILURE(openGardenWithBothListed());
    model_->setWorkspaceHistoryPreview(WorkspaceHistoryPreviewState{});
    model_->projectBrowser().setShowProjectBrowser(true);
    menuEntry(QStringLiteral("Garden"))->trigger();
    EXPECT_FALSE(model_->workspaceHistoryPreview().has_value());
    EXPECT_EQ(model_->status(), "Already connected to Garden");
    EXPECT_FALSE(model_->projectBrowser().showProjectBrowser());
    EXPECT_FALSE(model_->transitions().projectConnectionInFlight());
    EXPECT_FALSE(model_->hostedSession().projectOpenInFlight());
    EXPECT_EQ(model_->projectId(), kGardenId);
    ASSERT_TRUE(waitForOpenProject(kGardenId));
}

// The toolbar's "New Project…" is the File menu's: the sheet opens on its
// creation page with the first name no listed project has.
TEST_F(HostedSession, TheToolbarsNewProjectOpensTheCreationPageWithAFreeName) {
    ASSERT_NO_FATAL_FAILURE(openGardenWithBothListed());
    std::vector<HostedProject> projects = model_->hostedProjects();
    HostedProject untitled = projects.front();
    untitled.name = "Untitled";
    untitled.stableId = "untitled-1";
    projects.push_back(untitled);
    model_->hostedProjectsStore().applyList(projects);
    QAction* create = menuEntry(QStringLiteral("New Project…"));
    ASSERT_NE(create, nullptr);
    create->trigger();
    ProjectBrowserStore& sheet = model_->projectBrowser();
    EXPECT_TRUE(sheet.showProjectBrowser());
    EXPECT_EQ(sheet.projectBrowserMode(), ProjectConnectionMode::create);
    EXPECT_EQ(sheet.newHostedProjectName(), "Untitled 2");
    EXPECT_EQ(model_->projectId(), kGardenId);
}

// The project-switch timing run: started with a target, the editor opens
// the other project whose name holds it once the start-up project answers,
// once, and says so in its timing lines; a target no project holds is said.
TEST_F(HostedSession, AProjectSwitchProfileOpensItsTargetOnceTheStartUpProjectAnswers) {
    projectTiming_ = true;
    profileTarget_ = " hello ";
    startServer();
    openWindow();
    window_->show();
    ASSERT_TRUE(waitForOpenProject(kHelloId));
    EXPECT_TRUE(loggedPart(log_, "Vorn project timing", "profile auto-open firing target=HelloWorld path="));
    // Back on Garden, the run does not fire again.
    log_.clear();
    menuEntry(QStringLiteral("Garden"))->trigger();
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    ASSERT_TRUE(waitFor([&] { return model_->hostedProjects().size() == 2 && !model_->hostedProjectsLoading(); }));
    EXPECT_FALSE(loggedPart(log_, "Vorn project timing", "profile auto-open firing"));
    EXPECT_EQ(model_->projectId(), kGardenId);

    profileTarget_ = "orchard";
    log_.clear();
    openWindow();
    window_->show();
    ASSERT_TRUE(waitFor([&] {
        return loggedPart(log_, "Vorn project timing", "profile target 'orchard' not found in hosted projects");
    }));
}

// Coming back to a project whose stage the editor holds: the server confirms
// the held stage's tag and the stage shows without being downloaded. An open
// the server refuses puts the project that was open back as it was.
TEST_F(HostedSession, AnOpenConfirmingTheHeldStageSkipsTheDownloadAndARefusedOpenChangesNothing) {
    projectTiming_ = true;
    ASSERT_NO_FATAL_FAILURE(openGardenWithBothListed());
    menuEntry(QStringLiteral("HelloWorld"))->trigger();
    ASSERT_TRUE(waitForOpenProject(kHelloId));
    // HelloWorld's stage came from the server: nothing was held for it.
    EXPECT_FALSE(loggedPart(log_, "Vorn project timing", "using workspace-open envelope"));
    // The stage is held under its scope with the layer active in it, which
    // the first load of a project learns only after its stage arrived.
    menuEntry(QStringLiteral("Garden"))->trigger();
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    menuEntry(QStringLiteral("HelloWorld"))->trigger();
    ASSERT_TRUE(waitForOpenProject(kHelloId));
    log_.clear();
    menuEntry(QStringLiteral("Garden"))->trigger();
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    EXPECT_TRUE(loggedPart(log_, "Vorn project timing t=", "post /api/projects/open response accepted=true"));
    EXPECT_TRUE(loggedPart(log_, "Vorn project timing", "using workspace-open envelope")) << [&] {
        std::string all;
        for (const std::string& line : log_.linesStartingWith("")) all += line + "\n";
        return all;
    }();

    const std::string scene = model_->configuration().scenePath;
    const std::string folder = model_->configuration().projectPath;
    const std::size_t prims = model_->primsByPath().size();
    ASSERT_TRUE(waitFor([&] { return !model_->stage().prims.empty() && !model_->projectAssets().empty(); }));
    const std::size_t stagePrims = model_->stage().prims.size();
    HostedProject nowhere;
    nowhere.stableId = "nowhere-0001";
    nowhere.name = "Nowhere";
    nowhere.path = (root_ / "Nowhere.tovelproject").string();
    nowhere.scenePath = "Scenes/Main.usda";
    model_->openHostedProject(nowhere);
    EXPECT_EQ(model_->projectId(), "nowhere-0001");  // shown at once, until the server decides
    ASSERT_TRUE(waitFor([&] { return model_->projectId() == kGardenId; })) << model_->status();
    EXPECT_EQ(model_->status().rfind("Open project failed: ", 0), 0u) << model_->status();
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    EXPECT_EQ(model_->configuration().scenePath, scene);
    EXPECT_EQ(model_->configuration().projectPath, folder);
    EXPECT_EQ(model_->currentWorkspace(), "main");
    EXPECT_EQ(model_->primsByPath().size(), prims);
    EXPECT_TRUE(menuEntry(QStringLiteral("Garden"))->isChecked());
    // What the switch cleared of Garden comes back: its stage, catalog and
    // workspace list show again.
    EXPECT_TRUE(waitFor([&] {
        return model_->stage().prims.size() == stagePrims && !model_->projectAssets().empty() &&
               !model_->workspaces().empty();
    })) << model_->status() << " prims " << model_->stage().prims.size() << " assets "
        << model_->projectAssets().size() << " workspaces " << model_->workspaces().size();
}

// Without a project server the same menu works on this computer: "New
// Project…" runs the real project tool (the window answers meanwhile) and
// opens the package's scene through the edit helper (a stand-in that
// accepts every open), the list is the local projects folder, and only a
// project that is not open can be deleted; nothing of a server is offered.
TEST_F(HostedSession, WithoutAServerTheMenuCreatesAndDeletesLocalPackages) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder_.path());
    EditorConfiguration configuration = parseEditorConfiguration({"editor"}, folder_.path().string());
    configuration.projectServerURL = "";
    configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
    configuration.editClientPath = TOVEL_EDITOR_HELPER_STANDIN;
    configuration.projectToolPath = TOVEL_EDITOR_PROJECT_TOOL;
    configuration.templateScenePath = std::string(TOVEL_EDITOR_HELLO_WORLD) + "/Scenes/Main.usda";
    openWindowWith(configuration);
    window_->show();
    EXPECT_EQ(menuEntry(QStringLiteral("Sign In…")), nullptr);
    const fs::path root = folder_.path() / ".derived" / "projects";
    for (const char* name : {"Orchard", "Plum"}) {
        createThroughTheToolbar(name);
        EXPECT_TRUE(model_->hostedSession().operationInFlight());
        ASSERT_TRUE(waitFor([&] { return !model_->hostedSession().operationInFlight(); })) << model_->status();
        const fs::path package = root / (std::string(name) + ".tovelproject");
        ASSERT_TRUE(fs::is_regular_file(package / "project.json")) << model_->status();
        // The helper's answer moves the editor into the package.
        ASSERT_TRUE(waitFor([&] { return model_->configuration().projectPath == package.string(); }))
            << model_->status();
    }
    model_->hostedSession().loadHostedProjects(false);
    ASSERT_TRUE(waitFor([&] { return menuEntry(QStringLiteral("Plum")) != nullptr; }));
    EXPECT_TRUE(menuEntry(QStringLiteral("Plum"))->isChecked());
    EXPECT_FALSE(menuEntry(QStringLiteral("Orchard"))->isChecked());
    // The open project is not offered for deletion; the other one is.
    QAction* deleteOrchard = nullptr;
    for (QAction* action : controls().deleteMenu().actions()) {
        EXPECT_NE(action->text(), QStringLiteral("Plum…"));
        if (action->text() == QStringLiteral("Orchard…")) deleteOrchard = action;
    }
    ASSERT_NE(deleteOrchard, nullptr);
    dialogs_->confirmAnswer = false;
    deleteOrchard->trigger();
    EXPECT_TRUE(fs::exists(root / "Orchard.tovelproject"));
    dialogs_->confirmAnswer = true;
    deleteOrchard->trigger();
    EXPECT_EQ(model_->status(), "Deleted Orchard");
    EXPECT_FALSE(fs::exists(root / "Orchard.tovelproject"));
    EXPECT_TRUE(fs::exists(root / "Plum.tovelproject"));
    window_.reset();
    model_.reset();
    fs::current_path(previous);
}

TEST_F(HostedSession, TheMenuCreatesAndDeletesProjectsInTheServersFolderAndRefusalsChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(openGardenWithBothListed());

    // "New Project…" asks for a name; the new project opens and is listed.
    createThroughTheToolbar("Orchard");
    ASSERT_TRUE(waitFor([&] { return hostedListHas("Orchard") && model_->projectId() != kGardenId; }))
        << model_->status() << " project " << model_->projectId() << " listed " << model_->hostedProjects().size()
        << " loading " << model_->hostedProjectsLoading();
    const std::string orchardId = model_->projectId();
    // Its stage arrives on its own and says so; the refusals below come after.
    ASSERT_TRUE(waitFor([&] { return !model_->stageRefreshInFlight() && !model_->stage().prims.empty(); }))
        << model_->status();
    EXPECT_TRUE(fs::is_regular_file(root_ / "Orchard.tovelproject" / "project.json"));
    // The project menu as a newcomer sees it, three projects and the actions.
    controls().projectMenu().popup(controls().projectMenuButton().mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(waitFor([&] { return controls().projectMenu().isVisible(); }));
    saveEditorScreenshot(controls().projectMenu(), "project-menu.png");
    controls().projectMenu().hide();

    // The same name again is refused by the server; nothing changes.
    const std::size_t listed = model_->hostedProjects().size();
    model_->createHostedProject("Orchard");
    ASSERT_TRUE(waitFor([&] { return !model_->hostedSession().operationInFlight(); }));
    // The refused create's transition emptied the window and Orchard loads
    // again; once it is back, the line still says why nothing was created.
    ASSERT_TRUE(waitFor([&] { return !model_->stageRefreshInFlight() && !model_->stage().prims.empty(); }))
        << model_->status();
    EXPECT_EQ(model_->status(), "Create project rejected: a project named Orchard exists already");
    EXPECT_EQ(model_->projectId(), orchardId);
    EXPECT_EQ(model_->hostedProjects().size(), listed);

    // A name that is not one plain file name is refused.
    for (const std::string name : {"../Escape", ".hidden", "a/b"}) {
        model_->setStatus("");
        model_->createHostedProject(name);
        ASSERT_TRUE(waitFor([&] { return !model_->hostedSession().operationInFlight(); }));
        ASSERT_TRUE(waitFor([&] { return !model_->stageRefreshInFlight() && !model_->stage().prims.empty(); }))
            << model_->status();
        EXPECT_EQ(model_->status(), "Create project rejected: the project name must be one plain file name") << name;
    }
    EXPECT_FALSE(fs::exists(folder_.path() / "Escape.tovelproject"));
    EXPECT_FALSE(fs::exists(root_ / ".hidden.tovelproject"));
    EXPECT_EQ(model_->hostedProjects().size(), listed);

    // Back to Garden, then delete Orchard from the menu's delete list.
    menuEntry(QStringLiteral("Garden"))->trigger();
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    // A wrong name is refused and the folder stays.
    HostedProject misnamed;
    for (const HostedProject& project : model_->hostedProjects()) {
        if (project.stableId == orchardId) misnamed = project;
    }
    ASSERT_FALSE(misnamed.stableId.empty());
    misnamed.name = "Orchard2";
    model_->deleteHostedProject(misnamed);
    ASSERT_TRUE(waitFor([&] { return !model_->hostedSession().operationInFlight(); }));
    EXPECT_EQ(model_->status(), "Delete project rejected: the name does not match the project");
    EXPECT_TRUE(fs::exists(root_ / "Orchard.tovelproject"));
    // A refusal is the user's to fix: no connection issue is raised for it.
    EXPECT_FALSE(model_->connectionIssue().has_value());

    // The open project is never deleted; nothing is sent.
    HostedProject open;
    for (const HostedProject& project : model_->hostedProjects()) {
        if (project.stableId == kGardenId) open = project;
    }
    model_->deleteHostedProject(open);
    EXPECT_FALSE(model_->hostedSession().operationInFlight());
    EXPECT_EQ(model_->status(), "Open another project before deleting Garden");
    EXPECT_TRUE(fs::is_regular_file(root_ / "Garden.tovelproject" / "project.json"));

    // Declining the confirmation sends nothing.
    const auto orchardEntry = [&]() -> QAction* {
        for (QAction* action : controls().deleteMenu().actions()) {
            if (action->text() == QStringLiteral("Orchard…")) return action;
        }
        return nullptr;
    };
    ASSERT_NE(orchardEntry(), nullptr);
    dialogs_->confirmAnswer = false;
    orchardEntry()->trigger();
    EXPECT_FALSE(model_->hostedSession().operationInFlight());
    EXPECT_TRUE(fs::exists(root_ / "Orchard.tovelproject"));
    dialogs_->confirmAnswer = true;
    orchardEntry()->trigger();
    ASSERT_TRUE(waitFor([&] { return !hostedListHas("Orchard") && !model_->hostedSession().operationInFlight(); }))
        << model_->status();
    EXPECT_FALSE(fs::exists(root_ / "Orchard.tovelproject"));
    EXPECT_EQ(model_->projectId(), kGardenId);
    EXPECT_TRUE(fs::exists(root_ / "HelloWorld.tovelproject"));
}

TEST_F(HostedSession, LinksFromTheReceiverAndTheClipboardOpenTheirProjectAndSignInLinksAreIgnored) {
    startServer();
    openWindow();
    window_->show();
    ASSERT_TRUE(waitForOpenProject(kGardenId));

    // A link from another editor start, through the link receiver.
    const std::string link = client::project_deep_link(serverURL_, kHelloId, "", "");
    VornEditorURLHandler::shared().receive(QString::fromStdString(link));
    ASSERT_TRUE(waitForOpenProject(kHelloId));
    // The line tells what the link did, also once the project's stage is in.
    EXPECT_EQ(model_->status(), kOpenedProjectLinkStatus);

    // A link copied to the clipboard opens the same way; an empty clipboard says so.
    QGuiApplication::clipboard()->setText(
        QString::fromStdString(client::project_deep_link(serverURL_, kGardenId, "", "")));
    model_->openURLFromClipboard();
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    QGuiApplication::clipboard()->setText(QStringLiteral("  "));
    model_->openURLFromClipboard();
    EXPECT_EQ(model_->status(), "The clipboard does not contain a URL");
    EXPECT_EQ(model_->projectId(), kGardenId);
    VornEditorURLHandler::shared().receive(QString::fromStdString(link));
    ASSERT_TRUE(waitForOpenProject(kHelloId));

    // A link is resolved on the server it names: one that does not answer
    // opens nothing, and the editor stays on its own server.
    model_->handleIncomingURL(client::project_deep_link("http://127.0.0.1:9", kGardenId, "", ""));
    ASSERT_TRUE(waitFor([&] { return model_->status().rfind("Could not open project link: ", 0) == 0; }))
        << model_->status();
    EXPECT_EQ(model_->projectId(), kHelloId);
    EXPECT_EQ(model_->configuration().projectServerURL, serverURL_);

    // A sign-in callback this editor did not start is ignored.
    model_->handleIncomingURL("vorn://auth-callback?token=forged&state=abc&server=" + serverURL_);
    EXPECT_EQ(model_->status(), kIgnoredSignInLinkStatus);
    EXPECT_TRUE(tokens_.empty());
    EXPECT_EQ(model_->vornSessionToken(), "");
}

// A link to where the editor already is opens nothing again and says the
// link is open, with or without the workspace named; the project sheet
// shown meanwhile goes, as it does for a link to another project.
TEST_F(HostedSession, ALinkToTheOpenProjectAndWorkspaceOnlySaysItIsOpen) {
    startServer();
    openWindow();
    window_->show();
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    for (const char* workspace : {"", "main"}) {
        SCOPED_TRACE(workspace);
        model_->openProject();
        ASSERT_TRUE(model_->projectBrowser().showProjectBrowser());
        model_->handleIncomingURL(client::project_deep_link(serverURL_, kGardenId, "", workspace));
        EXPECT_EQ(model_->status(), "Opening project link");
        ASSERT_TRUE(waitFor([&] { return model_->status() == kOpenedProjectLinkStatus; })) << model_->status();
        EXPECT_FALSE(model_->projectBrowser().showProjectBrowser());
        EXPECT_EQ(model_->projectId(), kGardenId);
        EXPECT_EQ(model_->currentWorkspace(), "main");
        EXPECT_FALSE(model_->hostedSession().projectOpenInFlight());
    }
}

TEST_F(HostedSession, SignInIsRefusedForAPlainHttpServerOffThisMachine) {
    // No request is made: the address only has to be one.
    serverURL_ = "http://projects.example.invalid:8080";
    defaults_ = std::make_unique<UserDefaults>(folder_.path() / "settings.json");
    openWindow();
    model_->signInToVorn();
    EXPECT_EQ(model_->status(), kSignInNeedsHTTPSStatus);
    EXPECT_FALSE(model_->hostedSession().signInRunning());
    EXPECT_TRUE(openedURLs_.empty());
}

TEST_F(HostedSession, SignInToAnAddressThatIsNoServerURLSaysSo) {
    serverURL_ = "not a server";
    defaults_ = std::make_unique<UserDefaults>(folder_.path() / "settings.json");
    openWindow();
    model_->signInToVorn();
    EXPECT_EQ(model_->status(), kInvalidSignInServerStatus);
    EXPECT_FALSE(model_->hostedSession().signInRunning());
    EXPECT_TRUE(openedURLs_.empty());
}

TEST_F(HostedSession, ALinkOnTheCommandLineChoosesTheStartUpProject) {
    startServer();
    openWindow();
    // Only the editor's own schemes are links on a command line.
    const std::string link = "vorn-editor://open?server=" + serverURL_ + "&p=" + kHelloId + "&w=main";
    window_->contentView().setLaunchArguments({QStringLiteral("editor"), QString::fromStdString(link)});
    window_->show();
    ASSERT_TRUE(waitForOpenProject(kHelloId));
    EXPECT_EQ(HostedProjectLaunchScopeStore(*defaults_).load(serverURL_)->projectId, kHelloId);
}

// Started on a project named by id with a scene relative to it, as the
// sample runner starts the editor: the title follows the project once open.
TEST_F(HostedSession, TheWindowTitleNamesAProjectOpenedByItsIdAndItsWorkspace) {
    startServer();
    openWindow({"--project-id", kHelloId, "--scene", "Scenes/Main.usda"});
    window_->show();
    ASSERT_TRUE(waitForOpenProject(kHelloId));
    ASSERT_TRUE(waitFor([&] { return controls().projectMenuButton().text() == QStringLiteral("HelloWorld"); }));
    EXPECT_TRUE(waitFor([&] { return window_->windowTitle() == QStringLiteral("HelloWorld"); }))
        << window_->windowTitle().toStdString();
    auto* project = window_->findChild<QLabel*>(QStringLiteral("projectTitle"));
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->text(), QStringLiteral("HelloWorld"));
    // The workspace button names the open workspace once the list names it.
    model_->refreshWorkspaceCatalog();
    EXPECT_TRUE(waitFor([&] {
        auto* workspace = window_->findChild<QLabel*>(QStringLiteral("workspaceTitle"));
        return workspace != nullptr && workspace->text() == QStringLiteral("Main");
    }));
}

// A link that arrives while the start-up list is still on its way replaces
// that request; the start-up must still end with a project open when the link
// names one this server does not have.
TEST_F(HostedSession, ALinkArrivingDuringTheStartUpListStillEndsWithAProjectOpen) {
    startServer();
    openWindow();
    window_->show();
    ASSERT_TRUE(model_->hostedProjectsLoading());
    ASSERT_TRUE(model_->projectId().empty());
    model_->handleIncomingURL(client::project_deep_link(serverURL_, "no-such-project-0001", "", ""));
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    EXPECT_EQ(HostedProjectLaunchScopeStore(*defaults_).load(serverURL_)->projectId, kGardenId);
}

TEST_F(HostedSession, AServerWithATokenSendsTheUserThroughTheBrowserAndTheTokenIsStoredAndUsed) {
    startServer(kServerToken);
    openWindow();
    window_->show();
    // The list is refused without a token: the browser is asked to open the start page.
    ASSERT_TRUE(waitFor([&] { return !openedURLs_.empty(); })) << model_->status();
    const std::string start = openedURLs_.front();
    EXPECT_EQ(start.rfind(serverURL_ + "/auth/native/start?", 0), 0u) << start;
    EXPECT_EQ(model_->status(), kOpeningSignInStatus);
    ASSERT_TRUE(model_->hostedSession().signInRunning());
    // A second sign-in while one waits says so and starts nothing.
    model_->signInToVorn();
    EXPECT_EQ(model_->status(), kSignInAlreadyOpenStatus);
    EXPECT_EQ(openedURLs_.size(), 1u);
    const std::string callback = queryItem(start, "callback");
    const std::string state = queryItem(start, "state");
    EXPECT_EQ(callback, model_->hostedSession().signInCallbackURL());
    EXPECT_EQ(state.size(), 32u);

    // The stand-in browser: the start page, then a wrong state at the
    // listener, which changes nothing.
    const HttpAnswer page = httpRequest(start);
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_NE(page.body.find("name=\"token\""), std::string::npos);
    const HttpAnswer wrong = httpRequest(callback + "?token=stolen&state=0123456789abcdef0123456789abcdef");
    EXPECT_EQ(wrong.status, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tokens_.empty());
    EXPECT_TRUE(model_->hostedSession().signInRunning());

    // The token form, and the redirect it answers with, to the editor's listener.
    const std::string form = "callback=" + QUrl::toPercentEncoding(QString::fromStdString(callback)).toStdString() +
                             "&state=" + state + "&token=" + kServerToken;
    const HttpAnswer posted = httpRequest(serverURL_ + "/auth/native/start", form);
    ASSERT_EQ(posted.status, 302) << posted.body;
    ASSERT_EQ(posted.location.rfind(callback, 0), 0u) << posted.location;
    const HttpAnswer arrived = httpRequest(posted.location);
    EXPECT_EQ(arrived.status, 200) << arrived.body;

    ASSERT_TRUE(waitFor([&] { return model_->status() == kSignedInStatus || model_->projectId() == kGardenId; }));
    EXPECT_EQ(tokens_[serverURL_], kServerToken);
    EXPECT_EQ(model_->vornSessionToken(), kServerToken);
    // What the token held back runs again, carrying it.
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    EXPECT_FALSE(model_->hostedSession().signInRunning());

    // A token the server turns down signs out and is forgotten; the browser is asked again.
    openedURLs_.clear();
    tokens_[serverURL_] = "revoked-token";
    openWindow();
    EXPECT_EQ(model_->vornSessionToken(), "revoked-token");
    window_->show();
    ASSERT_TRUE(waitFor([&] { return !openedURLs_.empty(); })) << model_->status();
    EXPECT_EQ(tokens_.count(serverURL_), 0u);
    EXPECT_EQ(model_->vornSessionToken(), "");
}


// The answer a stand-in browser brings to the running sign-in's listener,
// with `query` after its state.
int answerSignIn(const std::string& start, const std::string& query) {
    return httpRequest(queryItem(start, "callback") + "?state=" + queryItem(start, "state") + query).status;
}

// Signed in already, the user signs in again and the answer comes back
// without a token: the old token is not kept, and the start-up says the
// sign-in did not complete, with an issue whose diagnostic names why.
TEST_F(HostedSession, ASignInAnswerWithoutATokenSignsOutAndSaysTheSignInDidNotComplete) {
    startServer(kServerToken);
    tokens_[serverURL_] = kServerToken;
    openWindow();
    window_->show();
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    model_->signInToVorn();
    ASSERT_EQ(openedURLs_.size(), 1u) << model_->status();
    EXPECT_EQ(model_->status(), kOpeningSignInStatus);

    // What the answer left, read as it is handled: results of the project
    // still arriving may replace the start-up's texts afterwards.
    struct Seen {
        std::string status;
        std::string startupError;
        bool needsSignIn = true;
        std::string diagnostic;
    };
    std::optional<Seen> seen;
    QObject::connect(&model_->hostedSession(), &HostedSessionController::sessionChanged, window_.get(), [&] {
        if (seen || model_->hostedSession().signInRunning()) return;
        const auto& issue = model_->connectionIssue();
        seen = Seen{model_->status(), model_->initialProjectError(), model_->initialProjectNeedsSignIn(),
                    issue ? issue->diagnostic : std::string()};
    });
    // The first "token" counts, empty as it is; one appended is no token.
    ASSERT_EQ(answerSignIn(openedURLs_.front(), "&token=&token=appended&displayName=Ada"), 200);
    ASSERT_TRUE(waitFor([&] { return seen.has_value(); }));
    EXPECT_EQ(seen->status, kSignInIncompleteText);
    EXPECT_EQ(seen->startupError, kSignInIncompleteText);
    EXPECT_FALSE(seen->needsSignIn);
    EXPECT_EQ(seen->diagnostic, kSignInMissingTokenDiagnostic);
    EXPECT_EQ(model_->vornSessionToken(), "");
    EXPECT_EQ(tokens_.count(serverURL_), 0u);
}

// The answer names the account: its e-mail and display name, the user's
// colour and id, all kept for the next start; a colour the editor cannot
// draw, or a display name without an id, changes nothing of the user.
TEST_F(HostedSession, TheSignInAnswerNamesTheUsersColourAndIdentity) {
    startServer(kServerToken);
    openWindow();
    const std::string formerName = model_->userName();
    const std::string formerId = model_->userId();
    const std::string formerColor = model_->userColor();
    window_->show();
    ASSERT_TRUE(waitFor([&] { return !openedURLs_.empty(); })) << model_->status();
    ASSERT_EQ(answerSignIn(openedURLs_.back(), std::string("&token=") + kServerToken +
                                                   "&displayName=Ada&email=ada%40example.org&color=%2300zz00"),
              200);
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    EXPECT_EQ(model_->vornAuthDisplayName(), "Ada");
    EXPECT_EQ(model_->vornAuthEmail(), "ada@example.org");
    EXPECT_EQ(model_->userName(), formerName);
    EXPECT_EQ(model_->userId(), formerId);
    EXPECT_EQ(model_->userColor(), formerColor);

    model_->signInToVorn();
    ASSERT_TRUE(waitFor([&] { return model_->hostedSession().signInRunning(); }));
    ASSERT_EQ(answerSignIn(openedURLs_.back(), std::string("&token=") + kServerToken +
                                                   "&displayName=Ada%20Lovelace&userId=ada-1&color=%23FF8800"),
              200);
    ASSERT_TRUE(waitFor([&] { return !model_->hostedSession().signInRunning(); })) << model_->status();
    EXPECT_EQ(model_->userName(), "Ada Lovelace");
    EXPECT_EQ(model_->userId(), "ada-1");
    EXPECT_EQ(model_->userColor(), "#ff8800");
    EXPECT_EQ(defaults_->text(settings_keys::kUserId).value_or(""), "ada-1");
    EXPECT_EQ(tokens_[serverURL_], kServerToken);
}

// Each way a sign-in ends without an answer reads as what happened; the
// session stays as it was.
TEST_F(HostedSession, ASignInThatGetsNoAnswerSaysWhy) {
    serverURL_ = "http://127.0.0.1:9";
    defaults_ = std::make_unique<UserDefaults>(folder_.path() / "settings.json");
    tokens_[serverURL_] = "kept-token";
    browserStarts_ = false;
    openWindow();
    model_->signInToVorn();
    EXPECT_EQ(model_->status(), kSignInNoBrowserStatus);
    EXPECT_FALSE(model_->hostedSession().signInRunning());
    EXPECT_EQ(model_->vornSessionToken(), "kept-token");

    // An address the start page cannot be formed at.
    serverURL_ = "ftp://127.0.0.1:9";
    openWindow();
    model_->signInToVorn();
    EXPECT_EQ(model_->status(), kInvalidSignInURLStatus);
}


// An edit made in one project belongs to it: a switch asked for while the
// edit travels waits until the server has answered (whatever the answer),
// and only then leaves. The edit is sent before the switch is asked for, in
// the same turn of the event loop, so it is surely still in flight.
TEST_F(HostedSession, ASwitchWaitsUntilTheServerHasAnsweredTheEditsInFlight) {
    ASSERT_NO_FATAL_FAILURE(openGardenWithBothListed());
    // Whether anything was still unanswered when the open project changed.
    std::vector<bool> pendingAtSwitch;
    QObject::connect(model_.get(), &EditorModel::projectIdChanged, model_.get(),
                     [&] { pendingAtSwitch.push_back(model_->hasPendingAuthoringChanges()); });
    std::vector<std::string> statuses;
    QObject::connect(model_.get(), &EditorModel::statusChanged, model_.get(),
                     [&] { statuses.push_back(model_->status()); });

    struct Case {
        const char* label;
        ComponentAtomicOperation edit;
        const char* from;
        const char* to;
        const char* toName;
    };
    const std::vector<Case> cases{
        {"accepted", {ComponentOperationKind::set, "/World/Spinner", "Script", "speed", "30"}, kGardenId, kHelloId,
         "HelloWorld"},
        {"answered without a change",
         {ComponentOperationKind::set, "/World/NoSuchPrim", "Script", "speed", "30"},
         kHelloId,
         kGardenId,
         "Garden"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.label);
        pendingAtSwitch.clear();
        statuses.clear();
        model_->queue(entry.edit);
        model_->submitNextOperation();
        ASSERT_TRUE(model_->hasPendingAuthoringChanges());
        menuEntry(QString::fromUtf8(entry.toName))->trigger();
        // Still where the edit was made, saying why it waits.
        EXPECT_EQ(model_->projectId(), entry.from);
        EXPECT_TRUE(model_->hostedSession().projectSwitchDeferred());
        EXPECT_EQ(model_->status(), std::string("Saving changes before opening ") + entry.toName);
        ASSERT_TRUE(waitForOpenProject(entry.to));
        EXPECT_EQ(pendingAtSwitch, std::vector<bool>{false});
        EXPECT_FALSE(model_->hostedSession().projectSwitchDeferred());
        // The edit was sent and answered between the wait and the switch.
        const auto waiting = std::find(statuses.begin(), statuses.end(),
                                       std::string("Saving changes before opening ") + entry.toName);
        const auto opening = std::find(statuses.begin(), statuses.end(), std::string("Opening ") + entry.toName);
        ASSERT_NE(waiting, statuses.end());
        ASSERT_NE(opening, statuses.end());
        EXPECT_GT(std::distance(waiting, opening), 1);
    }
    // The accepted edit landed in Garden, the project it was made in.
    ASSERT_TRUE(waitFor([&] {
        const std::string speed = spinnerSpeed(*model_);
        return !speed.empty() && std::stod(speed) == 30.0;
    })) << spinnerSpeed(*model_);
}

// An edit the server refuses is not saved: the switch waiting behind it is
// dropped and the user is told why, instead of the editor leaving the project
// with the refusal scrolled away.
TEST_F(HostedSession, ASwitchWaitingBehindARefusedEditIsDroppedAndSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(openGardenWithBothListed());
    // The server refuses instancing on the Spinner.
    model_->setPrimInstanceable("/World/Spinner", true);
    ASSERT_TRUE(model_->hasPendingAuthoringChanges());
    menuEntry(QStringLiteral("HelloWorld"))->trigger();
    ASSERT_TRUE(model_->hostedSession().projectSwitchDeferred());
    ASSERT_TRUE(waitFor([&] { return !model_->hasPendingAuthoringChanges(); })) << model_->status();
    EXPECT_FALSE(model_->hostedSession().projectSwitchDeferred());
    EXPECT_EQ(model_->status().rfind("Destination switch paused because the last edit was not saved: ", 0), 0u)
        << model_->status();
    EXPECT_EQ(model_->projectId(), kGardenId);
    // Choosing again, with nothing pending, switches.
    menuEntry(QStringLiteral("HelloWorld"))->trigger();
    ASSERT_TRUE(waitForOpenProject(kHelloId));
}

// The active layer is remembered per project: a switch does not carry
// Garden's layer into HelloWorld, and coming back finds it again.
TEST_F(HostedSession, EachProjectKeepsItsOwnActiveLayerAcrossSwitches) {
    ASSERT_NO_FATAL_FAILURE(openGardenWithBothListed());
    std::optional<UsdLayerInfo> lighting;
    for (const UsdLayerInfo& layer : model_->stage().layers) {
        if (layer.identifier.find("Lighting.usda") != std::string::npos) lighting = layer;
    }
    ASSERT_TRUE(lighting.has_value());
    model_->setActiveLayer(*lighting);
    ASSERT_EQ(model_->activeLayerIdentifier(), lighting->identifier) << model_->status();

    menuEntry(QStringLiteral("HelloWorld"))->trigger();
    EXPECT_NE(model_->activeLayerIdentifier(), lighting->identifier);
    ASSERT_TRUE(waitForOpenProject(kHelloId));
    EXPECT_NE(model_->activeLayerIdentifier(), lighting->identifier);

    menuEntry(QStringLiteral("Garden"))->trigger();
    EXPECT_EQ(model_->activeLayerIdentifier(), lighting->identifier);
    ASSERT_TRUE(waitForOpenProject(kGardenId));
    EXPECT_EQ(model_->activeLayerIdentifier(), lighting->identifier);
}

// A server that takes the connection and never answers: the start-up gives
// up on its list after its own short time-out (not the minute other requests
// wait) and says the project did not load.
TEST_F(HostedSession, AStartUpListThatNeverComesEndsInAProjectLoadFailure) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection()) held.push_back(socket);
    });
    serverURL_ = "http://127.0.0.1:" + std::to_string(silent.serverPort());
    defaults_ = std::make_unique<UserDefaults>(folder_.path() / "settings.json");
    openWindow();
    ASSERT_TRUE(model_->hostedSession().needsProjectChoice());
    window_->show();
    ASSERT_TRUE(waitFor([&] { return model_->status().starts_with("Project load failed: "); })) << model_->status();
    EXPECT_FALSE(held.empty());
    EXPECT_TRUE(model_->projectId().empty());
    EXPECT_FALSE(model_->hostedProjectsLoading());
}

}  // namespace
}  // namespace tovel::editor
