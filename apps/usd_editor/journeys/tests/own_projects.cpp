// Editing a project of your own, as a newcomer does it from the README:
// a new project made from an empty projects root on the sheet the editor
// opens by itself; File > Open Project... picking another project of the server;
// `--project <folder>` opening the folder the server serves; an editor
// started before any server, whose start-up sheet names the address and the
// server to start, and whose Retry opens the project once that server runs;
// a project link on the clipboard to a second server, and one to the open
// project followed from outside; a link on the command line choosing the
// project the editor starts on; and the History of a project served
// without one, saying why and what to run.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

bool isObject(const ProbeNode& node, const char* object) { return node.object == QString::fromUtf8(object); }

// The toolbar's project menu names the project the editor has open.
void waitForOpenProject(JourneySession& session, const QString& name) {
    session.waitForNode(
        [&name](const ProbeNode& node) { return isObject(node, "hostedProjectMenu") && node.name == name; },
        "the project " + name.toStdString() + " open", kStartCap);
    session.waitForNode([](const ProbeNode& node) { return isItem(node) && node.name == "World"; },
                        "the scene's prims in the hierarchy", kStartCap);
    session.waitForScene(kStartCap);
}

// A new project's scene is an empty World, selected when it opens: the
// viewport shows the dark background and World's gizmo, its red, green and
// blue handles, and nothing else (too little for waitForScene).
bool showsWorldGizmo(const QImage& viewport) {
    const QImage pixels = viewport.convertToFormat(QImage::Format_RGB32);
    long red = 0, green = 0, blue = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            red += r > 160 && g < 100 && b < 100;
            green += g > 160 && r < 160 && b < 100;
            blue += b > 160 && r < 120 && g < 180;
        }
    }
    return red > 100 && green > 100 && blue > 100;
}

EditorOptions onServer(const JourneyServer& server, std::vector<std::string> more = {}) {
    EditorOptions options;
    options.arguments = {"--project-server-url", server.url(), "--address", server.address()};
    options.arguments.insert(options.arguments.end(), more.begin(), more.end());
    return options;
}

TEST(Journey, ANewProjectFromAnEmptyProjectsRootOpensItsScene) {
    JourneySession session("new-project");
    JourneyServer& server = session.startServer(ServerOptions{"", {}, "127.0.0.1:0"});
    EditorOptions options = onServer(server);
    options.ready = EditorReady::window;
    session.startEditor(options);
    // Nothing to open: the editor shows its project sheet by itself.
    const auto newProjectButton = [](const ProbeNode& node) {
        return node.object == "header.create" && !node.disabled;
    };
    session.waitForNode(newProjectButton, "the project sheet's New Project button", kStartCap);
    session.pictures().save("empty-root", session.x().grab(session.windowRect()));
    session.x().click(session.rectOf(newProjectButton, "the New Project button").center());

    // The sheet proposes a name; the person types their own over it.
    session.createProjectNamed("My Garden");
    session.waitForNode(
        [](const ProbeNode& node) { return isObject(node, "hostedProjectMenu") && node.name == "My Garden"; },
        "the new project open", kStartCap);
    session.waitForNode([](const ProbeNode& node) { return isItem(node) && node.name == "World"; },
                        "the new scene's World in the hierarchy", kStartCap);
    session.waitForNoNode([](const ProbeNode& node) { return isObject(node, "projectConnectionBrowserSheet"); },
                          "the project sheet closed");
    for (const auto deadline = Clock::now() + kStartCap; !showsWorldGizmo(session.grabViewport());) {
        ASSERT_LT(Clock::now(), deadline) << "the viewport never showed the new scene's World";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    session.pictures().save("new-project-open", session.x().grab(session.windowRect()));

    // The project is a package in the root, with a scene of its own.
    bool made = false;
    for (const auto& entry : std::filesystem::directory_iterator(server.projectsRoot())) {
        made = made || (entry.path().extension() == ".tovelproject" &&
                        std::filesystem::exists(entry.path() / "project.json"));
    }
    EXPECT_TRUE(made) << "no project package in " << server.projectsRoot();

    // The sheet that opened by itself let go of the window: its menus answer.
    // Its creation page proposes a free name; taking it as it stands makes
    // that project, and the page after proposes the next free name.
    const auto proposing = [](const char* name) {
        return [name](const ProbeNode& node) { return isObject(node, "newProjectName") && node.value == name; };
    };
    session.chooseMenuItem("File", "New Project...");
    session.waitForNode(proposing("Untitled"), "the creation page from the File menu proposing \"Untitled\"");
    session.x().click(session.rectOf([](const ProbeNode& node) {
                                         return node.object == "createProjectButton" && !node.disabled;
                                     }, "the Create button").center());
    session.waitForNode(
        [](const ProbeNode& node) { return isObject(node, "hostedProjectMenu") && node.name == "Untitled"; },
        "the project made with the proposed name open", kStartCap);
    session.waitForNoNode([](const ProbeNode& node) { return isObject(node, "projectConnectionBrowserSheet"); },
                          "the project sheet closed after the second create");
    session.chooseMenuItem("File", "New Project...");
    session.waitForNode(proposing("Untitled 2"), "the next creation page proposing \"Untitled 2\"");
    session.pictures().save("next-name-proposed", session.x().grab(session.windowRect()));
}

TEST(Journey, OpenProjectPicksAnotherProjectOfTheServer) {
    JourneySession session("open-project");
    JourneyServer& server = session.startServer(ServerOptions{"HelloWorld", {"Garden"}, "127.0.0.1:0"});
    EditorOptions options;
    options.arguments = session.hostedArguments(server);
    session.startEditor(options);
    waitForOpenProject(session, "HelloWorld");

    session.chooseMenuItem("File", "Open Project...");
    session.openListedProject("Garden");
    waitForOpenProject(session, "Garden");
    session.pictures().save("garden-open", session.x().grab(session.windowRect()));
}

// The folder named as a path, and by its name alone from the folder that
// holds it (a person in their projects folder typing the package's name).
TEST(Journey, AProjectFolderOnTheCommandLineOpensThatProject) {
    for (const bool relative : {false, true}) {
        JourneySession session(relative ? "project-folder-relative" : "project-folder");
        JourneyServer& server = session.startServer(ServerOptions{"Garden", {"HelloWorld"}, "127.0.0.1:0"});
        EditorOptions options =
            onServer(server, {"--project", relative ? server.project().filename().string() : server.project().string()});
        if (relative) options.workingDirectory = server.project().parent_path();
        session.startEditor(options);
        waitForOpenProject(session, "Garden");
        session.pictures().save("folder-open", session.x().grab(session.windowRect()));
    }
}

TEST(Journey, WithNoServerTheSheetSaysWhatToStartAndRetryOpensTheProject) {
    JourneySession session("no-server-then-retry");
    const std::string address = freeLoopbackAddress();
    EditorOptions options;
    options.arguments = {"--project-server-url", "http://" + address, "--address", address};
    options.ready = EditorReady::window;
    session.startEditor(options);
    const QString expected = QString::fromStdString("Nothing answered at http://" + address +
                                                    ". Start the project server there: tovel_project_server "
                                                    "--address " + address + " <Project.tovelproject>, then Retry.");
    session.waitForNode([&expected](const ProbeNode& node) { return isObject(node, "startupHint") && node.name == expected; },
                        "the sheet naming the address and the server to start", kStartCap);
    session.pictures().save("no-server", session.x().grab(session.windowRect()));

    session.startServer(ServerOptions{"Garden", {}, address});
    session.x().click(
        session.rectOf([](const ProbeNode& node) { return isObject(node, "startupPrimary") && node.name == "Retry"; },
                       "the Retry button")
            .center());
    waitForOpenProject(session, "Garden");
    session.pictures().save("after-retry", session.x().grab(session.windowRect()));
}

// What the status line reads now.
QString statusLine(JourneySession& session) {
    const QRect window = session.windowRect();
    const ProbeTree tree = session.probe();
    for (const ProbeNode& node : tree.nodes()) {
        if (isStatusLine(node, window)) return node.name;
    }
    return {};
}

// A link on the clipboard to a project of a second server switches there
// and says the link is open once that project is drawn. A link to the
// project now open, followed from outside (a browser starting the editor
// with it) while the project sheet is up, opens nothing again: the sheet
// goes and the line says the link is open.
TEST(Journey, AProjectLinkOnTheClipboardOpensItsProjectOnItsOwnServer) {
    JourneySession session("project-link");
    session.start();
    waitForOpenProject(session, "Garden");
    // A second server, and the link its invites give to its project.
    const JourneyServer& other = session.startServer(ServerOptions{"HelloWorld", {}, "127.0.0.1:0"});
    session.setClipboardText(other.url() + "/api/deep-link?p=" + other.projectId());
    session.chooseMenuItem("File", "Open URL From Clipboard");
    waitForOpenProject(session, "HelloWorld");
    EXPECT_EQ(statusLine(session).toStdString(), "Opened project link");
    session.pictures().save("linked-project-open", session.x().grab(session.windowRect()));

    session.chooseMenuItem("File", "Open Project...");
    const auto sheet = [](const ProbeNode& node) { return isObject(node, "projectConnectionBrowserSheet"); };
    session.waitForNode(sheet, "the project sheet");
    session.pictures().save("sheet-before-link", session.x().grab(session.windowRect()));
    session.openLinkFromOutside("vorn-editor://open?server=" + other.url() + "&p=" + other.projectId());
    session.waitForNoNode(sheet, "the project sheet gone after the link to the open project");
    const QRect window = session.windowRect();
    session.waitForNode(
        [&window](const ProbeNode& node) { return isStatusLine(node, window) && node.name == "Opened project link"; },
        "the status line saying the link is open");
    waitForOpenProject(session, "HelloWorld");
    session.pictures().save("link-to-open-project", session.x().grab(session.windowRect()));
}

// A link on the command line chooses the project the editor starts on,
// whichever of the link's answer and the server's project list comes first;
// the editor remembers it as where to start next time. A link to a project
// the server does not have says so, and the line still says it once the
// project the editor opens instead is drawn: the server's own when the
// start-up chooses, or the one the editor was told to open (as a second
// start opens the one it remembers).
TEST(Journey, ALinkOnTheCommandLineChoosesTheProjectTheEditorStartsOn) {
    struct Start {
        const char* name;
        const char* linked;
        bool namesItsProject;
        const char* opens;
        const char* status;
    };
    const Start starts[] = {
        {"startup-link", "hello-world-sample-0001", false, "HelloWorld", "Opened project link"},
        {"startup-link-missing", "no-such-project", false, "Garden",
         "Could not open project link: Vorn returned HTTP 404"},
        {"startup-link-missing-named", "no-such-project", true, "Garden",
         "Could not open project link: Vorn returned HTTP 404"},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        JourneySession session(start.name);
        JourneyServer& server = session.startServer(ServerOptions{"Garden", {"HelloWorld"}, "127.0.0.1:0"});
        const std::string link = "vorn-editor://open?server=" + server.url() + "&p=" + start.linked + "&w=main";
        EditorOptions options = onServer(server, {link});
        if (start.namesItsProject) {
            options.arguments = session.hostedArguments(server);
            options.arguments.insert(options.arguments.end(), {"--project", server.project().string(), link});
        }
        session.startEditor(options);
        waitForOpenProject(session, start.opens);
        session.pictures().save("started-on", session.x().grab(session.windowRect()));
        EXPECT_EQ(statusLine(session).toStdString(), start.status);
        if (std::string_view(start.opens) != "HelloWorld") continue;
        const auto remembered = session.waitForFileAt(
            session.scratch() / "config" / "vorn" / "TovelUsdEditor.json",
            [&start](const std::string& text) { return text.find(start.linked) != std::string::npos; });
        EXPECT_TRUE(remembered.first) << remembered.second;
    }
}

TEST(Journey, TheHistoryOfAProjectWithoutOneSaysWhyAndWhatToRun) {
    JourneySession session("history-less");
    session.start();
    session.x().click(session.rectOf([](const ProbeNode& node) { return isObject(node, "workspaceHistoryButton"); },
                                     "the History button")
                          .center());
    const QString command =
        QString::fromStdString("Start its history with: tovel_project_tool initialize-history " +
                               session.project().string() + ", then open History again.");
    session.waitForNode([&command](const ProbeNode& node) { return node.name.endsWith(command); },
                        "the reason and the command in the History popover");
    session.pictures().save("history-reason", session.x().grab(session.windowRect()));
}

}  // namespace
}  // namespace tovel::editor::journeys
