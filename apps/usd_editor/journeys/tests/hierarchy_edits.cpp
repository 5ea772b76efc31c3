// Adding, renaming, duplicating and deleting prims as a person does it:
// "Add prim" > Cube, the row menu's Rename... and Delete, Ctrl+D, and the
// Delete key with the hierarchy focused. Each is seen in the hierarchy and
// in the layer files, and the viewport shows the cube come and go.

#include <regex>

#include <QAccessible>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

// A hierarchy row (a list or tree item, not a menu's) of that name.
bool isRow(const ProbeNode& node, const QString& name) {
    const auto role = static_cast<QAccessible::Role>(node.role);
    return (role == QAccessible::ListItem || role == QAccessible::TreeItem) && node.name == name;
}

// Chooses `item` from the context menu of the hierarchy row of `path`.
void rowMenu(JourneySession& session, const std::string& path, const QString& item) {
    session.x().click(session.hierarchyRow(path).center(), Button::right);
    const QRect entry = session.rectOf(
        [&item](const ProbeNode& node) { return isItem(node) && node.name == item && !node.disabled; },
        "the row menu item " + item.toStdString());
    session.x().click(entry.center());
}

bool defines(const std::string& layers, const std::string& name) {
    return std::regex_search(layers, std::regex("def [A-Za-z]* *\"" + name + "\""));
}

TEST(Journey, AddRenameDuplicateAndDeletePrims) {
    JourneySession session("hierarchy-edits");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage without = session.settledViewport();

    // Add prim > Cube.
    x.click(session.rectOf([](const ProbeNode& node) { return node.object == "addPrimButton"; }, "Add prim").center());
    x.click(session.rectOf([](const ProbeNode& node) { return isItem(node) && node.name == "Cube"; }, "Cube").center());
    session.waitForNode([](const ProbeNode& node) { return isItem(node) && node.name == "Cube"; }, "the row Cube");
    EXPECT_TRUE(session.waitForFile(kAllLayers, [](const std::string& text) { return defines(text, "Cube"); }).first);
    session.deselectInHierarchy("/World/Cube");
    const auto added = session.waitForViewportChange(without, 100);
    EXPECT_TRUE(added) << "the new cube is not in the viewport";
    const QImage withCube = session.settledViewport();
    session.pictures().save("added-cube", withCube);

    // Rename... through the row menu.
    rowMenu(session, "/World/Cube", "Rename...");
    session.waitForNode([](const ProbeNode& node) { return node.className == "QLineEdit" && node.focus; },
                        "the rename field");
    x.key("a", Modifiers{true, false, false});
    x.type("Box");
    x.key("Return");
    session.waitForNode([](const ProbeNode& node) { return isItem(node) && node.name == "Box"; }, "the row Box");
    const auto [renamed, afterRename] = session.waitForFile(
        kAllLayers, [](const std::string& text) { return defines(text, "Box") && !defines(text, "Cube"); });
    EXPECT_TRUE(renamed) << afterRename;

    // Ctrl+D with the hierarchy focused duplicates the selection.
    session.selectInHierarchy("/World/Box");
    x.key("d", Modifiers{true, false, false});
    const ProbeTree duplicated = session.waitForNode(
        [](const ProbeNode& node) { return isItem(node) && node.name.startsWith("Box") && node.name != "Box"; },
        "the duplicate's row");
    const QString copy =
        duplicated.find([](const ProbeNode& node) { return isItem(node) && node.name.startsWith("Box") && node.name != "Box"; })
            ->name;
    EXPECT_TRUE(session.waitForFile(kAllLayers, [&copy](const std::string& text) {
        return defines(text, copy.toStdString());
    }).first);

    // Delete through the row menu.
    rowMenu(session, "/World/" + copy.toStdString(), "Delete");
    // Gone from the hierarchy: no row of that name, shown or scrolled away.
    session.waitForNoNode([&copy](const ProbeNode& node) { return isRow(node, copy); }, "the row " + copy.toStdString());
    EXPECT_TRUE(session.waitForFile(kAllLayers, [&copy](const std::string& text) {
        return !defines(text, copy.toStdString());
    }).first);

    // The Delete key with the hierarchy focused.
    session.selectInHierarchy("/World/Box");
    x.key("Delete");
    const auto [gone, layers] =
        session.waitForFile(kAllLayers, [](const std::string& text) { return !defines(text, "Box"); });
    EXPECT_TRUE(gone) << "the Delete key left Box in the layers:\n" << layers;
    session.waitForNoNode([](const ProbeNode& node) { return isRow(node, "Box"); }, "the row Box");
    // The box is gone: the picture is far nearer the one before the cube
    // was added than the one with it (soft shadows may differ a little).
    const long cubePixels = differingPixels(withCube, without, 8);
    const auto [empty, shown] = session.waitForViewportLike(without, cubePixels / 4, 8);
    session.pictures().save("deleted-box", shown);
    EXPECT_TRUE(empty) << "the viewport still shows the deleted box (" << differingPixels(shown, without, 8)
                       << " pixels differ from the scene before the cube, " << cubePixels << " with it)";
}

}  // namespace
}  // namespace tovel::editor::journeys
