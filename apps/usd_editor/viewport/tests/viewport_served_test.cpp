// The editor's viewport against the real tovel_project_server serving a
// copy of the Garden sample on 127.0.0.1.
// - The pane in this test's own process, in-process and out-of-process: the
//   pane's grab shows the scene and a click on the crate selects its prim.
// - Out-of-process, the editor program with the real viewport programs:
//   frames keep coming, a SIGKILLed runtime is relaunched and shows frames
//   again, the screenshot is written, and quitting leaves no child.
// Waits are on events and output lines, each under a generous deadline.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>

#include <QApplication>
#include <QtTest/QtTest>

#include "apps/usd_editor/app/editor_window.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"
#include "apps/usd_editor/viewport/game_view_pane.hpp"
#include "apps/usd_editor/viewport/runtime_viewport_host_view.hpp"
#include "apps/viewport/test_support/served_box_project.hpp"
#include "apps/viewport/test_support/viewport_child.hpp"

namespace tovel::editor::test {
namespace {

namespace fs = std::filesystem;
using tovel::viewport::test::RunningProjectServer;
using tovel::viewport::test::ViewportChild;

constexpr int kDeadlineMs = 90000;

fs::path copyOfGarden(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(TOVEL_GARDEN_SAMPLE, folder / "Garden.tovelproject", fs::copy_options::recursive);
    // The sample's orange crate, lit, has the colours of the ground's light
    // checker cells; the copy's crate is red, a colour nothing else has.
    const fs::path scene = folder / "Garden.tovelproject" / "Scenes" / "Main.usda";
    std::string text;
    {
        std::ifstream in(scene);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string orange = "primvars:displayColor = [(0.8, 0.5, 0.2)]";
    if (const auto at = text.find(orange); at != std::string::npos) {
        text.replace(at, orange.size(), "primvars:displayColor = [(0.9, 0.05, 0.05)]");
    } else {
        ADD_FAILURE() << "the sample's crate colour moved: " << scene;
    }
    std::ofstream(scene, std::ios::trunc) << text;
    return folder;
}

// The copy's crate is red; the sky, the ground and the sphere are not.
bool looksLikeTheCrate(QRgb pixel) {
    return qRed(pixel) > 150 && qRed(pixel) > qGreen(pixel) + 70 && qRed(pixel) > qBlue(pixel) + 70;
}

// The model and the viewport pane in this process, on a copy of Garden
// served by the real project server, with the given backend. The process
// backend launches the real viewport programs of the build tree.
class ServedPane {
public:
    ServedPane(const std::string& name, EditorViewportBackend backend)
        : folder_(copyOfGarden(name)), project_(folder_ / "Garden.tovelproject"),
          server_(tovel::viewport::test::start_project_server(TOVEL_PROJECT_SERVER_PROGRAM, project_)),
          defaults_(folder_ / "settings.json"), scheduler_(&schedulerContext_) {
        if (server_.address.empty()) return;
        // The viewport children inherit this process's environment.
        fs::create_directories(folder_ / "runtime");
        fs::permissions(folder_ / "runtime", fs::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((folder_ / "runtime").string()));
        EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder_.string());
        configuration.localMode = true;
        configuration.projectServerURL = "";
        configuration.address = server_.address;
        configuration.projectPath = project_.string();
        configuration.scenePath = (project_ / "Scenes/Main.usda").string();
        configuration.editClientPath = "/nonexistent/tovel_edit_client";
        configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
        configuration.viewportBackend = backend;
        configuration.viewportPath = TOVEL_RUNTIME_VIEWPORT_PROGRAM;
        configuration.viewportClientPath = TOVEL_VIEWPORT_CLIENT_PROGRAM;
        model_ = std::make_unique<EditorModel>(
            configuration, testModelServices(defaults_, scheduler_, clock_, [](const std::string& line) {
                std::fprintf(stderr, "%s\n", line.c_str());
            }));
        pane_.reset(gameViewPane(*model_));
        pane_->resize(640, 400);
        pane_->show();
    }
    ~ServedPane() {
        pane_.reset();
        model_.reset();  // the host view goes with the session: renderer or children stopped
        server_.child->kill_now();
        fs::remove_all(folder_);
    }

    bool serving() const { return !server_.address.empty(); }
    std::string serverError() const { return server_.child->err(); }
    EditorModel& model() { return *model_; }
    RuntimeViewportHostView* host() {
        return dynamic_cast<RuntimeViewportHostView*>(model_->session().runtimeViewportHost().hostView());
    }

    // Where the crate is in the pane's grab: the one red object,
    // wherever the camera put it.
    std::optional<QPoint> findCrate() {
        const QImage image = pane_->grab().toImage();
        long sumX = 0, sumY = 0, count = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                if (!looksLikeTheCrate(image.pixel(x, y))) continue;
                sumX += x;
                sumY += y;
                ++count;
            }
        }
        if (count < 200) return std::nullopt;
        return QPoint(static_cast<int>(sumX / count), static_cast<int>(sumY / count));
    }

    // Connects, finds the crate, clicks it and waits for the model's selection.
    void clickTheCrateAndExpectItSelected() {
        RuntimeViewportHostView* view = host();
        ASSERT_NE(view, nullptr);
        // QTest::qWaitFor, not QTRY_VERIFY: a QVERIFY failure would only
        // return from here, unseen by the test.
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->isConnected(); }, kDeadlineMs));
        std::optional<QPoint> crate;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (crate = findCrate()).has_value(); }, kDeadlineMs));
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, *crate);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !model_->session().sceneSelection().paths().empty(); },
                                    kDeadlineMs));
        EXPECT_EQ(model_->session().sceneSelection().primaryPath(), "/World/Crate");
    }

private:
    fs::path folder_;
    fs::path project_;
    RunningProjectServer server_;
    UserDefaults defaults_;
    SteadyMonotonicClock clock_;
    QObject schedulerContext_;
    QtScheduler scheduler_;
    std::unique_ptr<EditorModel> model_;
    std::unique_ptr<GameViewPane> pane_;
};

void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tovel_editor_viewport_served_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // kept to the end of the process
}

TEST(ViewportServed, InProcessThePaneShowsTheSceneAndAClickSelectsTheCrate) {
    ensureApplication();
    ServedPane served("viewport-served-inprocess", EditorViewportBackend::inProcess);
    ASSERT_TRUE(served.serving()) << served.serverError();
    served.clickTheCrateAndExpectItSelected();
}

// The same click through the real viewport programs: the press and release
// go down the client's input lines, the pick comes back as a selection line.
TEST(ViewportServed, OutOfProcessAClickOnTheCrateSelectsItsPrim) {
    ensureApplication();
    ServedPane served("viewport-served-process-click", EditorViewportBackend::ioSurface);
    ASSERT_TRUE(served.serving()) << served.serverError();
    served.clickTheCrateAndExpectItSelected();
    RuntimeViewportHostView* view = served.host();
    ASSERT_NE(view, nullptr);
    EXPECT_GT(view->displayedFrameCount(), 0u);  // frames from shared memory, not the in-process renderer
}

// Every process whose parent is `pid`.
std::set<int> childrenOf(int pid) {
    std::set<int> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        if (parent == pid) children.insert(std::stoi(name));
    }
    return children;
}

std::string commandOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.substr(0, text.find('\0'));
}

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

TEST(ViewportServed, OutOfProcessFramesFlowARuntimeKilledIsRelaunchedAndQuittingLeavesNoChild) {
    const fs::path folder = copyOfGarden("viewport-served-process");
    const fs::path project = folder / "Garden.tovelproject";
    RunningProjectServer server = tovel::viewport::test::start_project_server(TOVEL_PROJECT_SERVER_PROGRAM, project);
    ASSERT_FALSE(server.address.empty()) << server.child->err();
    const fs::path screenshots = folder / "shots";
    fs::create_directories(folder / "runtime");
    fs::permissions(folder / "runtime", fs::perms::owner_all);

    // The viewport programs come from their default paths: the build tree.
    ViewportChild editor(
        {TOVEL_EDITOR_PROGRAM, "--project-server-url", "", "--local-mode", "--address", server.address, "--project",
         project.string(), "--scene", "Scenes/Main.usda", "--edit-client", "/nonexistent/tovel_edit_client",
         "--inspector", "/nonexistent/tovel_usd_inspector", "--viewport-backend", "iosurface"},
        {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless", "SDL_AUDIODRIVER=dummy",
         "TOVEL_EDITOR_SCREENSHOTS=" + screenshots.string(), "XDG_RUNTIME_DIR=" + (folder / "runtime").string(),
         "XDG_CONFIG_HOME=" + (folder / "config").string()});
    ASSERT_TRUE(editor.started());
    const std::string firstFrame = "Vorn viewport: first frame displayed scene=";
    ASSERT_TRUE(editor.read_until([&](const std::string&, const std::string& err) {
        return err.find(firstFrame) != std::string::npos;
    })) << editor.err();
    ASSERT_TRUE(editor.read_until([&](const std::string&, const std::string& err) {
        return err.find("Tovel editor screenshot: saved viewport.png") != std::string::npos;
    })) << editor.err();
    EXPECT_TRUE(fs::exists(screenshots / "viewport.png"));

    int runtime = -1;
    for (const int child : childrenOf(editor.pid())) {
        if (commandOf(child).find("tovel_runtime_viewport") != std::string::npos) runtime = child;
    }
    ASSERT_GT(runtime, 0);
    ::kill(runtime, SIGKILL);
    ASSERT_TRUE(editor.read_until([&](const std::string&, const std::string& err) {
        return err.find("TovelUsdEditor: viewport runtime exited status=9 reason=2") != std::string::npos &&
               occurrences(err, firstFrame) >= 2;
    })) << editor.err();

    // The runtimes stream from the server they were given: no failed stream
    // (a runtime dialling an address where nothing listens logs one every 5 s).
    EXPECT_EQ(editor.err().find("StreamUpdates failed"), std::string::npos) << editor.err();

    const std::set<int> children = childrenOf(editor.pid());
    EXPECT_FALSE(children.empty());
    ::kill(editor.pid(), SIGTERM);
    EXPECT_EQ(editor.wait_exit(), 0) << editor.err();
    for (const int child : children) {
        EXPECT_NE(::kill(child, 0), 0) << "child " << child << " " << commandOf(child) << " left behind";
    }
    server.child->kill_now();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tovel::editor::test
