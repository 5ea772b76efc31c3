// The editor's viewport against the real tovel_project_server serving a
// copy of the Garden sample on 127.0.0.1.
// - In-process, in this test's own process: the pane's grab shows the scene
//   and a click on the crate selects its prim.
// - Out-of-process, the editor program with the real viewport programs:
//   frames keep coming, a SIGKILLed runtime is relaunched and shows frames
//   again, the screenshot is written, and quitting leaves no child.
// Waits are on events and output lines, each under a generous deadline.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <QApplication>
#include <QtTest/QtTest>

#include "apps/usd_editor/app/editor_window.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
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
    return folder;
}

// The crate's colour is warm and light; the sky and ground are not.
bool looksLikeTheCrate(QRgb pixel) { return qRed(pixel) > 180 && qGreen(pixel) > 160 && qBlue(pixel) < 190; }

TEST(ViewportServed, InProcessThePaneShowsTheSceneAndAClickSelectsTheCrate) {
    const fs::path folder = copyOfGarden("viewport-served-inprocess");
    const fs::path project = folder / "Garden.tovelproject";
    RunningProjectServer server = tovel::viewport::test::start_project_server(TOVEL_PROJECT_SERVER_PROGRAM, project);
    ASSERT_FALSE(server.address.empty()) << server.child->err();

    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tovel_editor_viewport_served_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // kept to the end of the process

    UserDefaults defaults(folder / "settings.json");
    SteadyMonotonicClock clock;
    QObject schedulerContext;
    QtScheduler scheduler(&schedulerContext);
    EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder.string());
    configuration.localMode = true;
    configuration.projectServerURL = "";
    configuration.address = server.address;
    configuration.projectPath = project.string();
    configuration.scenePath = (project / "Scenes/Main.usda").string();
    configuration.editClientPath = "/nonexistent/tovel_edit_client";
    configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
    EditorModelServices services;
    services.defaults = &defaults;
    services.scheduler = &scheduler;
    services.clock = &clock;
    services.log = [](const std::string&) {};
    services.loadSessionToken = [](const std::string&) { return std::string(); };
    services.forgetSessionToken = [](const std::string&) {};
    auto model = std::make_unique<EditorModel>(configuration, services);
    auto pane = std::unique_ptr<GameViewPane>(gameViewPane(*model));
    pane->resize(640, 400);
    pane->show();

    auto* host = dynamic_cast<RuntimeViewportHostView*>(model->session().runtimeViewportHost().hostView());
    ASSERT_NE(host, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(host->isConnected(), kDeadlineMs);
    // The crate is the one warm, light object: found in the pane's grab,
    // wherever the camera put it.
    QPoint crate;
    const auto findCrate = [&] {
        const QImage image = pane->grab().toImage();
        long sumX = 0, sumY = 0, count = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                if (!looksLikeTheCrate(image.pixel(x, y))) continue;
                sumX += x;
                sumY += y;
                ++count;
            }
        }
        if (count < 200) return false;
        crate = QPoint(static_cast<int>(sumX / count), static_cast<int>(sumY / count));
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(findCrate(), kDeadlineMs);
    QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, crate);
    QTRY_VERIFY_WITH_TIMEOUT(!model->session().sceneSelection().paths().empty(), kDeadlineMs);
    EXPECT_EQ(model->session().sceneSelection().primaryPath(), "/World/Crate");

    pane.reset();
    model.reset();  // the host view goes with the session: the renderer is shut down
    server.child->kill_now();
    fs::remove_all(folder);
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
    const std::string viewportAddress = tovel::viewport::test::unused_loopback_address();
    const fs::path screenshots = folder / "shots";
    fs::create_directories(folder / "runtime");
    fs::permissions(folder / "runtime", fs::perms::owner_all);

    // The viewport programs come from their default paths: the build tree.
    ViewportChild editor(
        {TOVEL_EDITOR_PROGRAM, "--project-server-url", "", "--local-mode", "--address", server.address, "--project",
         project.string(), "--scene", "Scenes/Main.usda", "--edit-client", "/nonexistent/tovel_edit_client",
         "--inspector", "/nonexistent/tovel_usd_inspector", "--viewport-backend", "iosurface", "--viewport-address",
         viewportAddress},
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
        return err.find("TovelUsdEditor: viewport runtime exited status=137") != std::string::npos &&
               occurrences(err, firstFrame) >= 2;
    })) << editor.err();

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
