// The other values a person types into the inspector: a rotation and a
// scale of Crate, the RenderShape dimensions of Spinner and the place of
// the Ground mesh. Each reaches
// the viewport (judged with nothing selected) and the layer files as typed.

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

TEST(Journey, RotationScaleAndDimensionsReachTheViewportAndTheFiles) {
    JourneySession session("live-value-edits");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    QImage unselected = session.settledViewport();

    const struct {
        const char* prim;
        const char* field;
        const char* typed;
        const char* saved;
    } edits[] = {
        {"/World/Crate", "rotation Y", "30", "xformOp:rotateXYZ = (0, 30, 0)"},
        {"/World/Crate", "scale X", "1.5", "xformOp:scale = (1.5, 1, 1)"},
        {"/World/Spinner", "dimensions X", "1.2", "tovel:dimensions = (1.2, 0.8, 0.8)"},
        // A mesh prim, which the scene also holds as the mesh it cooks to.
        {"/World/Ground", "translation Y", "-0.25", "xformOp:translate = (0, -0.25, 0)"},
    };
    for (const auto& edit : edits) {
        session.selectInHierarchy(edit.prim);
        session.typeIntoField(edit.field, edit.typed);
        x.key("Return");
        const std::string saved = edit.saved;
        const auto [written, layers] =
            session.waitForFile(kAllLayers, [&saved](const std::string& text) { return text.find(saved) != std::string::npos; });
        EXPECT_TRUE(written) << edit.field << " " << edit.typed << " is not in the layers:\n" << layers;
        session.deselectInHierarchy(edit.prim);
        EXPECT_TRUE(session.waitForViewportChange(unselected, 200))
            << edit.field << " " << edit.typed << " changed nothing in the viewport";
        unselected = session.settledViewport();
        session.pictures().save(std::string(edit.field) + "-" + edit.typed, unselected);
    }

}

}  // namespace
}  // namespace tovel::editor::journeys
