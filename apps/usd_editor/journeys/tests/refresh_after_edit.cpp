// A moment after an edit the editor reads the stage again from the server,
// as the changes since the stage it holds. That read must land without the
// window changing what it shows:
// the cube just added keeps its row and its selection, the viewport draws
// the same, and the next edit, made on the document the read brought, lands
// in the layers and in the viewport.

#include <cstddef>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"
#include "apps/usd_editor/journeys/stage_refresh.hpp"

namespace tovel::editor::journeys {
namespace {

bool cubeRowSelected(const ProbeNode& node) { return isRow(node, "Cube") && node.selected; }

TEST(Journey, TheStageReadAgainAfterAnEditChangesNothingShown) {
    // The editor logs each refresh it lands, and the document after it.
    ::setenv("TOVEL_PROJECT_SWITCH_TIMING", "1", 1);
    JourneySession session("refresh-after-edit");
    session.start();
    session.deselectInHierarchy("/World", false);
    const QImage without = session.settledViewport();
    const std::size_t before = stageRefreshesIn(session.log());

    session.addPrim("Cube");
    session.waitForNode(cubeRowSelected, "the new cube's row selected");
    EXPECT_TRUE(session
                    .waitForFile(kAllLayers,
                                 [](const std::string& text) { return text.find("def Cube \"Cube\"") != std::string::npos; })
                    .first);
    const auto added = session.waitForViewportChange(without, 100);
    ASSERT_TRUE(added) << "the new cube is not in the viewport";
    const QImage withCube = session.settledViewport();
    session.pictures().save("added-cube", withCube);
    const long cubePixels = differingPixels(withCube, without, 8);

    // The read the add asked for lands, read as the changes, and the
    // document of its stage after it is shown as before it.
    std::string log;
    const QImage refreshed = expectShownAsBeforeTheRefresh(session, before, "Cube", withCube, cubePixels, &log);
    ASSERT_FALSE(refreshed.isNull());
    EXPECT_GT(stageRefreshesReadAsChanges(log), 0u) << "the refresh read the whole stage:\n" << log;

    // The next edit is made on the document the refresh brought.
    session.typeIntoField("translation X", "1.5");
    session.x().key("Return");
    const auto [moved, layers] = session.waitForFile(
        kAllLayers, [](const std::string& text) { return placedAxisIs(text, "\"Cube\"", 0, 1.5); });
    EXPECT_TRUE(moved) << "no layer holds the cube's translation X 1.5:\n" << layers;
    const auto shifted = session.waitForViewportChange(refreshed, cubePixels / 4);
    EXPECT_TRUE(shifted) << "the moved cube is not drawn where it moved";
    if (shifted) session.pictures().save("moved-cube", session.settledViewport());
}

}  // namespace
}  // namespace tovel::editor::journeys
