// Restoring an earlier revision as a person does it: History, the row's
// Restore, the question answered; the overlay covers the window until the
// restored scene is drawn, then goes, and the window takes clicks again.
// The Cube added after the earlier revision is drawn, and where it was drawn
// the restored picture is the earlier one again.
// The new revision is listed under the person's name. Before that, the
// earlier revision is previewed and left, the viewport showing each.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <QAccessible>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

// The project tool run once on the served project, as a person would from a
// shell; its exit status.
int projectTool(const std::string& arguments) {
    return std::system((std::string("'") + TOVEL_JOURNEY_PROJECT_TOOL + "' " + arguments + " >&2").c_str());
}

TEST(Journey, ARestoredRevisionHandsTheWindowBack) {
    JourneySession session("history-restore");
    // The history's remote: a folder of the journey's own, for the server
    // and the tool alike.
    ::setenv("TOVEL_SKERRY_REMOTE_URL", ("file://" + (session.scratch() / "remote").string()).c_str(), 1);
    session.start();
    XDisplay& x = session.x();
    const std::string project = "'" + session.project().string() + "'";
    ASSERT_EQ(projectTool("initialize-history " + project), 0);
    const QImage original = session.settledViewport();
    // Add prim > Cube, committed as a second revision.
    session.addPrim("Cube");
    ASSERT_TRUE(session.waitForFile(kAllLayers, [](const std::string& text) {
        return text.find("\"Cube\"") != std::string::npos;
    }).first);
    ASSERT_EQ(projectTool("commit-workspace " + project + " main Scenes/Main.usda Scenes/Lighting.usda"), 0);
    // The Cube is drawn: with its selection (gizmo and outline) cleared, the
    // picture differs from the one before it in one place, the Cube's.
    session.deselectInHierarchy("/World/Cube");
    const QImage withCube = session.settledViewport();
    session.pictures().save("with-cube", withCube);
    const QRect cubeArea = differingArea(original, withCube, 8);
    const long cubePixels = differingPixels(original.copy(cubeArea), withCube.copy(cubeArea), 8);
    ASSERT_GT(cubePixels, 400) << "the added Cube is not drawn";
    EXPECT_LT(cubeArea.width() * cubeArea.height(), original.width() * original.height() / 3)
        << "the picture changed all over, not where one cube is drawn";

    // History > the earlier revision's row: the viewport shows that revision
    // (no Cube) under the read-only banner; Exit Preview brings the live
    // workspace back (the Cube again).
    x.click(session.rectOf([](const ProbeNode& node) { return node.object == "workspaceHistoryButton"; }, "History")
                .center());
    x.click(session.rectOf([](const ProbeNode& node) { return node.object == "HistoryRevisionRow"; },
                           "the earlier revision's row")
                .center());
    session.waitForNode([](const ProbeNode& node) { return node.object == "historyExitPreview"; },
                        "the preview's Exit Preview");
    // The banner covers the viewport's foot: the rows above it are compared.
    const QRect aboveBanner(0, 0, original.width(), original.height() * 3 / 4);
    const QImage preview = session.waitForViewportWhere(
        [&](const QImage& shown) {
            return shown.size() == original.size() &&
                   differingPixels(shown.copy(aboveBanner), original.copy(aboveBanner), 8) <= 400;
        },
        "the earlier revision (no Cube) in the preview");
    session.pictures().save("preview", preview);
    x.click(session.rectOf([](const ProbeNode& node) { return node.object == "historyExitPreview"; }, "Exit Preview")
                .center());
    session.waitForNoNode([](const ProbeNode& node) { return node.object == "historyExitPreview"; },
                          "the preview's banner gone");
    const auto [live, liveShown] = session.waitForViewportLike(withCube, 400, 8);
    session.pictures().save("live-again", liveShown);
    EXPECT_TRUE(live) << "the viewport does not show the live workspace after the preview";

    // History > the earlier revision's Restore > "Restore as New Revision".
    x.click(session.rectOf([](const ProbeNode& node) { return node.object == "workspaceHistoryButton"; }, "History")
                .center());
    x.click(session.rectOf([](const ProbeNode& node) { return node.object == "historyRowRestore"; }, "Restore").center());
    x.click(session.rectOf([](const ProbeNode& node) { return node.name == "Restore as New Revision"; },
                           "the question's Restore as New Revision")
                .center());
    session.waitForNode([](const ProbeNode& node) { return node.object == "historyRestoreProgressOverlay"; },
                        "the restore's overlay");

    // The restored files, then the window handed back with the status.
    EXPECT_TRUE(session.waitForFile(kAllLayers, [](const std::string& text) {
        return text.find("\"Cube\"") == std::string::npos;
    }).first);
    session.waitForNoNode([](const ProbeNode& node) { return node.object == "historyRestoreProgressOverlay"; },
                          "the restore's overlay gone");
    const QRect window = session.windowRect();
    session.waitForNode(
        [&window](const ProbeNode& node) {
            return node.className == "QLabel" && node.rect.bottom() >= window.bottom() - 4 &&
                   node.name == "Restored workspace as a new revision";
        },
        "the status \"Restored workspace as a new revision\"");
    const auto [restored, shown] = session.waitForViewportLike(original, 400, 8);
    session.pictures().save("restored", shown);
    EXPECT_TRUE(restored) << "the viewport does not show the restored scene";
    // The Cube is gone from where it was drawn: that part of the picture is
    // the one before the Cube again, not the one with it.
    const long leftOfCube = differingPixels(shown.copy(cubeArea), original.copy(cubeArea), 8);
    EXPECT_LT(leftOfCube, cubePixels / 4) << "the restored viewport still draws the Cube (" << leftOfCube << " of its "
                                          << cubePixels << " pixels differ from the scene before it)";

    // The window takes clicks again: a hierarchy row selects (the inspector
    // names the prim).
    session.selectInHierarchy("/World/Crate");

    // The restore is authored by the person, not by an editor's client id.
    x.click(session.rectOf([](const ProbeNode& node) { return node.object == "workspaceHistoryButton"; }, "History")
                .center());
    const ProbeTree history = session.waitForNode(
        [](const ProbeNode& node) { return node.object == "historyRowTitle" && node.name.startsWith("Restored"); },
        "the restored revision's row");
    const ProbeNode* metadata = history.find([](const ProbeNode& node) { return node.object == "historyRowMetadata"; });
    ASSERT_NE(metadata, nullptr);
    // The editor takes the person's name from their account (the full name
    // of the user it runs as).
    const passwd* account = ::getpwuid(::getuid());
    const std::string gecos = account != nullptr && account->pw_gecos != nullptr ? account->pw_gecos : "";
    const std::string name = gecos.substr(0, gecos.find(','));
    const std::string listed = metadata->name.toStdString();
    EXPECT_EQ(listed.find("user-"), std::string::npos) << listed;
    if (!name.empty()) {
        EXPECT_TRUE(listed.ends_with("\u00b7 " + name)) << listed;
    }

    // The viewport only ever asked for scenes the server serves.
    EXPECT_EQ(session.log().find("project not found"), std::string::npos)
        << "the viewport asked for a scene the server does not serve (see editor.log)";
}

}  // namespace
}  // namespace tovel::editor::journeys
