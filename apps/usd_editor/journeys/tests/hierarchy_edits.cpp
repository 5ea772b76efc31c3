// Adding, renaming, duplicating and deleting prims as a person does it:
// "Add prim" > Cube, the row menu's Rename... and Delete, Ctrl+D, and the
// Delete key with the hierarchy focused. Each is seen in the hierarchy and
// in the layer files, and in the viewport: the cube comes, stays as drawn
// when renamed, its moved copy is a second box, and each goes when deleted;
// on Garden and on a copy with 50,000 prims.
// Then Delete and Backspace with the viewport focused (after a click on the
// crate there) delete the selection.

#include <algorithm>
#include <optional>
#include <regex>


#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/large_scene.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"

namespace tovel::editor::journeys {
namespace {

// Waits until the hierarchy shows the row of that name selected and World
// not: an edit's selection may arrive after its row on a busy machine.
void waitForSelectedRow(JourneySession& session, const QString& name) {
    session.waitForNode([&name](const ProbeNode& node) { return isRow(node, name) && node.selected; },
                        "the row " + name.toStdString() + " selected");
    session.waitForNoNode([](const ProbeNode& node) { return isRow(node, "World") && node.selected; },
                          "the row World selected beside " + name.toStdString());
}

// Where the copy of the box is moved to, beside the box (typed as shown).
constexpr const char* kCopyX = "1.5";

// Leaves nothing selected: a row's menu may have selected its row.
void selectNothing(JourneySession& session, const std::string& path) {
    if (session.probe().named("Select an object") != nullptr) return;
    session.deselectInHierarchy(path);
}

// The edits of the journeys below, on the scene `session` started.
void addRenameDuplicateAndDeletePrims(JourneySession& session) {
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage without = session.settledViewport();

    // Add prim > Cube.
    session.addPrim("Cube");
    session.waitForNode([](const ProbeNode& node) { return isItem(node) && node.name == "Cube"; }, "the row Cube");
    EXPECT_TRUE(session.waitForFile(kAllLayers, [](const std::string& text) { return defines(text, "Cube"); }).first);
    waitForSelectedRow(session, "Cube");
    session.deselectInHierarchy("/World/Cube");
    const auto added = session.waitForViewportChange(without, 100);
    EXPECT_TRUE(added) << "the new cube is not in the viewport";
    const QImage withCube = session.settledViewport();
    session.pictures().save("added-cube", withCube);

    // Rename... through the row menu: the row and the layers say Box, the
    // drawing stays as it was.
    session.chooseRowMenuItem("/World/Cube", "Rename...");
    session.waitForNode([](const ProbeNode& node) { return node.className == "QLineEdit" && node.focus; },
                        "the rename field");
    x.key("a", Modifiers{true, false, false});
    x.type("Box");
    x.key("Return");
    session.waitForNode([](const ProbeNode& node) { return isItem(node) && node.name == "Box"; }, "the row Box");
    const auto [renamed, afterRename] = session.waitForFile(
        kAllLayers, [](const std::string& text) { return defines(text, "Box") && !defines(text, "Cube"); });
    EXPECT_TRUE(renamed) << afterRename;
    waitForSelectedRow(session, "Box");
    selectNothing(session, "/World/Box");
    // The same drawing (soft shadows may differ a little).
    const long cubePixels = differingPixels(withCube, without, 8);
    const QImage withBox = session.settledViewport();
    session.pictures().save("renamed-box", withBox);
    EXPECT_LE(differingPixels(withBox, withCube, 8), cubePixels / 10)
        << "renaming the cube changed the drawing (" << cubePixels << " pixels are the cube)";

    // Ctrl+D with the hierarchy focused duplicates the selection; moved
    // aside, the copy is a second box in the viewport.
    session.selectInHierarchy("/World/Box");
    x.key("d", Modifiers{true, false, false});
    const auto isCopy = [](const ProbeNode& node) {
        return isItem(node) && node.name.startsWith("Box") && node.name != "Box";
    };
    const QString copy = session.waitForNode(isCopy, "the duplicate's row").find(isCopy)->name;
    const std::string copyPath = "/World/" + copy.toStdString();
    EXPECT_TRUE(session.waitForFile(kAllLayers, [&copy](const std::string& text) {
        return defines(text, copy.toStdString());
    }).first);
    waitForSelectedRow(session, copy);
    session.selectInHierarchy(copyPath);
    session.typeIntoField("translation X", kCopyX);
    x.key("Return");
    // The copy's own opinion: the sample already holds a translation with
    // this X (the Spinner's), so any layer naming one would prove nothing.
    const std::string copyName = "\"" + copy.toStdString() + "\"";
    const auto [moved, movedLayers] = session.waitForFile(kAllLayers, [&copyName](const std::string& text) {
        const auto placed = placedTranslation(text, copyName);
        return placed && (*placed)[0] == std::stod(kCopyX);
    });
    EXPECT_TRUE(moved) << "no layer holds the copy's translation X " << kCopyX << ":\n" << movedLayers;
    session.deselectInHierarchy(copyPath);
    const auto second = session.waitForViewportChange(withBox, cubePixels / 2);
    EXPECT_TRUE(second) << "the moved copy is not drawn beside the box";
    const QImage withTwo = session.settledViewport();
    session.pictures().save("duplicated-box", withTwo);

    // Delete through the row menu: the row, the copy's definition and the
    // second box go.
    session.chooseRowMenuItem(copyPath, "Delete");
    // Gone from the hierarchy: no row of that name, shown or scrolled away.
    session.waitForNoNode([&copy](const ProbeNode& node) { return isRow(node, copy); }, "the row " + copy.toStdString());
    EXPECT_TRUE(session.waitForFile(kAllLayers, [&copy](const std::string& text) {
        return !defines(text, copy.toStdString());
    }).first);
    const auto [oneBox, afterMenuDelete] = session.waitForViewportLike(withBox, cubePixels / 4, 8);
    session.pictures().save("deleted-copy", afterMenuDelete);
    EXPECT_TRUE(oneBox) << "the viewport still shows the deleted copy (" << differingPixels(afterMenuDelete, withBox, 8)
                        << " pixels differ from the one box)";

    // The Delete key with the hierarchy focused.
    session.selectInHierarchy("/World/Box");
    x.key("Delete");
    const auto [gone, layers] =
        session.waitForFile(kAllLayers, [](const std::string& text) { return !defines(text, "Box"); });
    EXPECT_TRUE(gone) << "the Delete key left Box in the layers:\n" << layers;
    session.waitForNoNode([](const ProbeNode& node) { return isRow(node, "Box"); }, "the row Box");
    // The box is gone: the picture is far nearer the one before the cube
    // was added than the one with it (soft shadows may differ a little).
    const auto [empty, shown] = session.waitForViewportLike(without, cubePixels / 4, 8);
    session.pictures().save("deleted-box", shown);
    EXPECT_TRUE(empty) << "the viewport still shows the deleted box (" << differingPixels(shown, without, 8)
                       << " pixels differ from the scene before the cube, " << cubePixels << " with it)";
}

TEST(Journey, AddRenameDuplicateAndDeletePrims) {
    JourneySession session("hierarchy-edits");
    session.start();
    addRenameDuplicateAndDeletePrims(session);
}

// The same among 50,000 prims, where the editor's lists of prims and rows
// are far longer than the runs they share between documents.
TEST(Journey, AddRenameDuplicateAndDeletePrimsAmongFiftyThousand) {
    JourneySession session("hierarchy-edits-large");
    ASSERT_GE(startAmongCrowd(session, 50000), 50000);
    addRenameDuplicateAndDeletePrims(session);
}

// Clicks the crate where the viewport draws it, below its middle (where a
// selected crate's gizmo has its centre): that selects it and puts the
// keyboard focus in the viewport.
void pickCrateInViewport(JourneySession& session) {
    const QImage shown = session.settledViewport();
    const std::optional<QPointF> crate = orangeCrateCentre(shown);
    ASSERT_TRUE(crate) << "the viewport shows no crate to click";
    QPoint at = crate->toPoint();
    int bottom = at.y();
    while (bottom + 1 < shown.height() && isCrateOrange(shown.pixel(at.x(), bottom + 1))) ++bottom;
    at.setY((at.y() + bottom) / 2);
    const QRect viewport = session.viewportRect();
    session.x().click(viewport.topLeft() + at);
    session.waitForNode([](const ProbeNode& node) { return node.name == "/World/Crate"; }, "the inspector of Crate");
    session.waitForNode([&viewport](const ProbeNode& node) { return node.focus && viewport.contains(node.rect.center()); },
                        "the keyboard focus in the viewport");
}

// Crate, defined in a weaker layer than the one edited, is deleted by an
// opinion that deactivates it.
bool crateDeleted(const std::string& layers) {
    return !defines(layers, "Crate") || std::regex_search(layers, std::regex("over \"Crate\" \\(\\s*active = false"));
}

// Waits until Crate is gone from the layers, the hierarchy and the picture.
void expectCrateDeleted(JourneySession& session, const char* key) {
    const auto [gone, layers] = session.waitForFile(kAllLayers, crateDeleted);
    EXPECT_TRUE(gone) << key << " with the viewport focused left Crate in the layers:\n" << layers;
    session.waitForNoNode([](const ProbeNode& node) { return isRow(node, "Crate"); }, "the row Crate");
    // The viewport hears of the delete after the hierarchy does.
    QImage after = session.settledViewport();
    for (const auto deadline = Clock::now() + kChangeCap; orangeCrateCentre(after) && Clock::now() < deadline;) {
        after = session.settledViewport();
    }
    session.pictures().save(std::string("deleted-by-") + key, after);
    EXPECT_FALSE(orangeCrateCentre(after)) << "the viewport still draws the crate after " << key;
    session.waitForNode([](const ProbeNode& node) { return isRow(node, "World"); }, "the row World");
}

// World is the one row selected and the inspector shows it.
void expectWorldAloneSelected(JourneySession& session, const std::string& when) {
    const ProbeTree tree = session.waitForNode(
        [](const ProbeNode& node) { return isRow(node, "World") && node.selected; }, "the row World selected " + when);
    const ProbeNode* other =
        tree.findAnywhere([](const ProbeNode& node) { return isItem(node) && node.selected && node.name != "World"; });
    EXPECT_EQ(other, nullptr) << "the row " << (other ? other->name.toStdString() : "") << " is selected beside World "
                              << when << ":\n"
                              << tree.outline();
    EXPECT_NE(tree.named("/World"), nullptr) << "the inspector does not show World " << when << ":\n" << tree.outline();
}

// The hierarchy row right below `row`, at its depth; none when there is none.
std::optional<QString> rowBelow(JourneySession& session, const QRect& row) {
    const ProbeTree tree = session.probe();
    for (const ProbeNode& node : tree.nodes()) {
        if (isItem(node) && node.rect.top() == row.top() + row.height() && node.rect.left() == row.left()) {
            return node.name;
        }
    }
    return std::nullopt;
}

// Cubes added one after another under World, each while the server may
// still be saving the last, stand in the hierarchy in the scene's order
// where a stage read afresh puts them: the lighting layer, which the edits
// go into, lists only the sun under World, and names that layer lists come
// before those of the main layer above it. So the cubes follow the sun, row
// after row, and the row that followed the sun follows the last cube. The
// layer lists them in that order, and they are drawn.
TEST(Journey, PrimsAddedOneAfterAnotherStandInTheOrderTheyCame) {
    JourneySession session("hierarchy-adds-in-order");
    session.start();
    session.chooseMenuItem("View", "Hierarchy Order");
    session.x().click(session.rectOf([](const ProbeNode& node) { return isItem(node) && node.name == "Scene Order"; },
                                     "the menu item Scene Order")
                          .center());
    session.deselectInHierarchy("/World", false);
    const QImage without = session.settledViewport();
    const QRect sun = session.hierarchyRow("/World/Sun");
    const std::optional<QString> afterSun = rowBelow(session, sun);
    ASSERT_TRUE(afterSun) << "no row below the sun's";
    const std::vector<std::string> names{"Cube", "Cube2", "Cube3"};
    for (const std::string& name : names) {
        session.addPrim("Cube");
        waitForSelectedRow(session, QString::fromStdString(name));
    }
    const auto [written, layers] = session.waitForFile(kAllLayers, [&names](const std::string& text) {
        return std::all_of(names.begin(), names.end(), [&text](const std::string& name) { return defines(text, name); });
    });
    ASSERT_TRUE(written) << layers;
    EXPECT_LT(definedAt(layers, "Cube"), definedAt(layers, "Cube2")) << layers;
    EXPECT_LT(definedAt(layers, "Cube2"), definedAt(layers, "Cube3")) << layers;
    session.deselectInHierarchy("/World/Cube3");
    QRect above = session.hierarchyRow("/World/Sun");
    for (const std::string& name : names) {
        EXPECT_EQ(rowBelow(session, above), QString::fromStdString(name)) << "the row below " << above.top();
        above = session.hierarchyRow("/World/" + name);
    }
    EXPECT_EQ(rowBelow(session, above), afterSun) << "the row that followed the sun does not follow the cubes";
    const auto drawn = session.waitForViewportChange(without, 100);
    EXPECT_TRUE(drawn) << "the new cubes are not in the viewport";
    session.pictures().save("added-cubes", session.settledViewport());
    session.pictures().save("added-rows", session.x().grab(session.windowRect()));
}

TEST(Journey, DeleteAndBackspaceInTheViewportDeleteTheSelection) {
    JourneySession session("viewport-delete-keys");
    session.start();
    XDisplay& x = session.x();
    const QImage nothingSelected = session.leaveAlone();

    pickCrateInViewport(session);
    x.key("Delete");
    expectCrateDeleted(session, "Delete");

    // Back with Ctrl+Z, then the same with Backspace.
    x.key("z", Modifiers{true, false, false});
    EXPECT_TRUE(session.waitForFile(kAllLayers, [](const std::string& text) { return !crateDeleted(text); }).first)
        << "Ctrl+Z did not bring Crate back";
    session.waitForNode([](const ProbeNode& node) { return isRow(node, "Crate"); }, "the row Crate again");
    // The undo brings Crate back and leaves the selection as the delete
    // left it: World alone, in the hierarchy and the inspector, and the
    // crate drawn as before it was picked, with neither outline nor gizmo
    // (World draws neither).
    const auto [unselected, undone] = session.waitForViewportLike(nothingSelected, kSameView, kSameViewLevels);
    session.pictures().save("undone-delete", undone);
    EXPECT_TRUE(unselected) << "after Ctrl+Z the viewport draws the crate otherwise than before it was picked ("
                            << differingPixels(undone, nothingSelected, 8) << " pixels differ)";
    expectWorldAloneSelected(session, "after Ctrl+Z brought Crate back");
    // Then Crate alone, and the viewport focused with a click on it.
    session.selectInHierarchy("/World/Crate");
    pickCrateInViewport(session);
    x.key("BackSpace");
    expectCrateDeleted(session, "Backspace");
}

}  // namespace
}  // namespace tovel::editor::journeys
