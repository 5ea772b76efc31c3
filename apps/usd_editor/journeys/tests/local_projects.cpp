// Local mode as a person developing the editor uses it: the projects are
// packages under the working folder's .derived/projects, a project server
// serves that folder for the edits, and the editor runs with an empty
// project server URL. Picking another package in the project sheet opens
// it: its prims are listed, its scene is drawn, and an edit made there is
// saved in that package's own layer, not in the one left. A package made
// with File > New Project... opens the same way.

#include <gtest/gtest.h>

#include <filesystem>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"

namespace tovel::editor::journeys {
namespace {

namespace fs = std::filesystem;

bool isObject(const ProbeNode& node, const char* object) { return node.object == QString::fromUtf8(object); }

bool isHierarchyRow(const ProbeNode& node, const char* name) { return isItem(node) && node.name == name; }

EditorOptions localMode(const JourneyServer& server, const fs::path& work, const fs::path& project) {
    EditorOptions options;
    options.arguments = {"--project-server-url", "",
                         "--address", server.address(),
                         "--project", project.string(),
                         "--scene", (project / kMainScene).string()};
    options.workingDirectory = work;
    return options;
}

TEST(Journey, AnotherLocalProjectPickedInTheSheetOpensAndTakesItsEdits) {
    JourneySession session("local-projects");
    const fs::path work = session.scratch() / "work";
    const fs::path root = work / ".derived" / "projects";
    const JourneyServer& server =
        session.startServer(ServerOptions{"", {"Garden", "HelloWorld"}, "127.0.0.1:0", root});
    const fs::path garden = root / "Garden.tovelproject";
    const fs::path hello = root / "HelloWorld.tovelproject";
    session.startEditor(localMode(server, work, garden));
    session.waitForNode([](const ProbeNode& node) { return isHierarchyRow(node, "Crate"); }, "Garden's Crate listed",
                        kStartCap);
    const QImage gardenPicture = session.leaveAlone();
    session.pictures().save("garden", gardenPicture);

    // File > Open Project... lists the packages of the working folder.
    session.chooseMenuItem("File", "Open Project...");
    session.openListedProject("HelloWorld");

    // HelloWorld is open: its prims are listed, Garden's are gone, and its
    // scene is drawn in place of Garden's.
    session.waitForNode([](const ProbeNode& node) { return isHierarchyRow(node, "RedCube"); },
                        "HelloWorld's RedCube listed", kStartCap);
    session.waitForNoNode([](const ProbeNode& node) { return isHierarchyRow(node, "Crate"); }, "Garden's Crate gone");
    session.waitForNoNode([](const ProbeNode& node) { return isObject(node, "projectConnectionBrowserSheet"); },
                          "the project sheet closed");
    const QImage helloPicture = session.waitForViewportWhere(
        [&gardenPicture](const QImage& shown) {
            return differsByMore(shown, gardenPicture, gardenPicture.width() * gardenPicture.height() / 4, 8);
        },
        "HelloWorld's scene drawn in place of Garden's", kStartCap);
    session.pictures().save("hello-world", helloPicture);

    // An edit there goes to HelloWorld's own layer through the server
    // serving the working folder; Garden's layer is left as it was.
    const std::string gardenLayer = readWhole(garden / kMainScene);
    session.selectInHierarchy("/World/RedCube");
    session.typeIntoField("translation Y", "1.75");
    session.x().key("Return");
    const auto [saved, text] = session.waitForFileAt(hello / kMainScene, [](const std::string& layer) {
        return layer.find("xformOp:translate = (-2.2, 1.75, 0)") != std::string::npos;
    });
    EXPECT_TRUE(saved) << "HelloWorld's layer never held the typed value:\n" << text;
    EXPECT_EQ(readWhole(garden / kMainScene), gardenLayer);
    session.pictures().save("edited", session.x().grab(session.windowRect()));
}

TEST(Journey, ANewLocalProjectOpensThroughTheServerServingTheWorkingFolder) {
    JourneySession session("local-new-project");
    const fs::path work = session.scratch() / "work";
    const fs::path root = work / ".derived" / "projects";
    const JourneyServer& server = session.startServer(ServerOptions{"", {"Garden"}, "127.0.0.1:0", root});
    EditorOptions options = localMode(server, work, root / "Garden.tovelproject");
    options.arguments.insert(options.arguments.end(),
                             {"--template-scene", (sampleProject("HelloWorld") / kMainScene).string()});
    session.startEditor(options);
    session.waitForNode([](const ProbeNode& node) { return isHierarchyRow(node, "Crate"); }, "Garden's Crate listed",
                        kStartCap);
    const QImage gardenPicture = session.leaveAlone();

    // File > New Project..., a name typed over the proposed one, Create.
    session.chooseMenuItem("File", "New Project...");
    session.createProjectNamed("Orchard");

    // The package is made in the working folder and opened from there, the
    // server serving it although it started before the package existed.
    session.waitForNode([](const ProbeNode& node) { return isHierarchyRow(node, "RedCube"); },
                        "the new project's RedCube listed", kStartCap);
    session.waitForNoNode([](const ProbeNode& node) { return isHierarchyRow(node, "Crate"); }, "Garden's Crate gone");
    const QImage orchardPicture = session.waitForViewportWhere(
        [&gardenPicture](const QImage& shown) {
            return differsByMore(shown, gardenPicture, gardenPicture.width() * gardenPicture.height() / 4, 8);
        },
        "the new project's scene drawn", kStartCap);
    session.pictures().save("new-project-open", orchardPicture);
    EXPECT_TRUE(fs::is_regular_file(root / "Orchard.tovelproject" / "project.json"));
}

bool tellsOfAFailedOpen(const QString& status) {
    return status.startsWith("Open scene rejected: ") || status.startsWith("Open scene failed: ");
}

// A package of the working folder that the server was never told to serve:
// opening it fails, and once the window has settled again the status line
// still says why, over the project left, which is drawn as before.
TEST(Journey, ALocalPackageTheServerDoesNotServeFailsAndTheStatusLineSaysWhy) {
    JourneySession session("local-project-refused");
    const fs::path work = session.scratch() / "work";
    const fs::path root = work / ".derived" / "projects";
    fs::create_directories(root);
    fs::copy(sampleProject("HelloWorld"), root / "HelloWorld.tovelproject", fs::copy_options::recursive);
    // The server serves its one copy of Garden, and nothing of the working folder.
    const JourneyServer& server = session.startServer(ServerOptions{"Garden", {}, "127.0.0.1:0"});
    session.startEditor(localMode(server, work, server.project()));
    session.waitForNode([](const ProbeNode& node) { return isHierarchyRow(node, "Crate"); }, "Garden's Crate listed",
                        kStartCap);
    const QImage gardenPicture = session.leaveAlone();
    session.pictures().save("garden", gardenPicture);

    session.chooseMenuItem("File", "Open Project...");
    session.openListedProject("HelloWorld");
    const QRect window = session.windowRect();
    session.waitForNode(
        [&window](const ProbeNode& node) { return isStatusLine(node, window) && tellsOfAFailedOpen(node.name); },
        "the status line telling why HelloWorld did not open", kStartCap);
    session.waitForNode([](const ProbeNode& node) { return isHierarchyRow(node, "Crate"); },
                        "Garden's Crate listed again", kStartCap);
    const QImage settled = session.leaveAlone();
    session.pictures().save("after-failure", settled);
    EXPECT_FALSE(differsByMore(settled, gardenPicture, gardenPicture.width() * gardenPicture.height() / 20, 8))
        << "Garden is not drawn as it was before the failed open";
    const ProbeTree after = session.probe();
    bool told = false;
    QString shown;
    for (const ProbeNode& node : after.nodes()) {
        if (!isStatusLine(node, window)) continue;
        shown = node.name;
        told = told || tellsOfAFailedOpen(node.name);
    }
    EXPECT_TRUE(told) << "the status line reads \"" << shown.toStdString() << "\" once the window settled";
}

}  // namespace
}  // namespace tovel::editor::journeys
