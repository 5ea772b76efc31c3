// Instancing as a person does it, on a Garden with two props referencing
// one mesh file: the inspector's Instance box ticked on each prop, the first
// duplicated with Ctrl+D and the copy moved aside, then the second deleted.
// The layers say instanceable where the box was ticked, define the copy as
// an instance where it was moved, and deactivate the deleted prop; the
// viewport draws both props the same while they become instances, draws
// the moved copy, and loses the deleted one.

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"

namespace tovel::editor::journeys {
namespace {

// A flat slab, large enough to be seen from Garden's camera.
constexpr const char* kProp = R"(#usda 1.0
(
    defaultPrim = "Prop"
)

def Xform "Prop"
{
    def Mesh "Body"
    {
        float3[] extent = [(-0.6, 0, -0.6), (0.6, 0.8, 0.6)]
        int[] faceVertexCounts = [4, 4]
        int[] faceVertexIndices = [0, 1, 2, 3, 4, 5, 6, 7]
        point3f[] points = [(-0.6, 0.8, 0.6), (0.6, 0.8, 0.6), (0.6, 0.8, -0.6), (-0.6, 0.8, -0.6), (-0.6, 0, 0.6), (0.6, 0, 0.6), (0.6, 0.8, 0.6), (-0.6, 0.8, 0.6)]
    }
}
)";

// Two props beside the crate, each a reference to the file above.
void addProps(const std::filesystem::path& project) {
    std::ofstream(project / "Scenes" / "Prop.usda") << kProp;
    rewriteWhole(project / kMainScene, [](std::string& text) {
        addToLastRootPrim(text, R"(    def Xform "PropA" (
        prepend references = @./Prop.usda@
    )
    {
        double3 xformOp:translate = (-1.5, 0, 1)
        uniform token[] xformOpOrder = ["xformOp:translate"]
    }
    def Xform "PropB" (
        prepend references = @./Prop.usda@
    )
    {
        double3 xformOp:translate = (1.5, 0, 1)
        uniform token[] xformOpOrder = ["xformOp:translate"]
    }
)");
    });
}

bool instanceable(const std::string& layers, const std::string& name) {
    return std::regex_search(layers, std::regex("\"" + name + "\"\\s*\\([^)]*instanceable = true"));
}

// Ticks the inspector's Instance box of the prim at `path`.
void tickInstance(JourneySession& session, const std::string& path) {
    session.selectInHierarchy(path);
    session.x().click(session.rectOf([](const ProbeNode& node) { return node.name == "Instance" && !node.disabled; },
                                     "the Instance box")
                          .center());
}

TEST(Journey, PropsBecomeInstancesAndOneGoes) {
    JourneySession session("instancing");
    session.start(addProps);
    session.deselectInHierarchy("/World", false);
    const QImage plain = session.settledViewport();
    session.pictures().save("two-props", plain);

    tickInstance(session, "/World/PropA");
    const auto [first, afterFirst] = session.waitForFile(
        kAllLayers, [](const std::string& text) { return instanceable(text, "PropA"); });
    EXPECT_TRUE(first) << afterFirst;
    tickInstance(session, "/World/PropB");
    const auto [second, afterSecond] = session.waitForFile(
        kAllLayers, [](const std::string& text) { return instanceable(text, "PropA") && instanceable(text, "PropB"); });
    EXPECT_TRUE(second) << afterSecond;
    session.deselectInHierarchy("/World/PropB");
    // Instances draw as the props did (soft shadows may differ a little).
    const QImage instanced = session.settledViewport();
    session.pictures().save("two-instances", instanced);
    EXPECT_LE(differingPixels(instanced, plain, 8), 400) << "the props drew otherwise as instances";

    // Ctrl+D with the hierarchy focused duplicates the first instance; once
    // moved aside the copy is drawn there.
    session.selectInHierarchy("/World/PropA");
    session.x().key("d", Modifiers{true, false, false});
    const auto isCopy = [](const ProbeNode& node) {
        return isItem(node) && node.name.startsWith("PropA") && node.name != "PropA";
    };
    const std::string copy = session.waitForNode(isCopy, "the copy's row").find(isCopy)->name.toStdString();
    // The copy is an instance as its source is: the edit layer's opinion
    // that made the source one comes along with what Main.usda defines.
    const auto [copied, afterCopy] = session.waitForFile(kAllLayers, [&copy](const std::string& text) {
        return defines(text, copy) && instanceable(text, copy);
    });
    EXPECT_TRUE(copied) << "no layer defines the copy " << copy << " as an instance:\n" << afterCopy;
    session.selectInHierarchy("/World/" + copy);
    session.typeIntoField("translation X", "0");
    session.x().key("Return");
    const auto [moved, afterMove] = session.waitForFile(kAllLayers, [&copy](const std::string& text) {
        const auto placed = placedTranslation(text, "\"" + copy + "\"");
        return placed && (*placed)[0] == 0.0;
    });
    EXPECT_TRUE(moved) << "no layer holds the copy's translation X 0:\n" << afterMove;
    session.deselectInHierarchy("/World/" + copy);
    const auto drawn = session.waitForViewportChange(instanced, 100);
    ASSERT_TRUE(drawn) << "the moved copy is not drawn";
    const QImage three = session.settledViewport();
    session.pictures().save("three-instances", three);

    // The second instance deleted with the Delete key, the hierarchy focused.
    session.selectInHierarchy("/World/PropB");
    session.x().key("Delete");
    session.waitForNoNode([](const ProbeNode& node) { return isRow(node, "PropB"); }, "PropB's row gone");
    // Main.usda defines the prop, so the edit layer deactivates it.
    const auto [deleted, afterDelete] = session.waitForFile(kAllLayers, [](const std::string& text) {
        return std::regex_search(text, std::regex("\"PropB\"\\s*\\(\\s*active = false")) &&
               instanceable(text, "PropA");
    });
    EXPECT_TRUE(deleted) << afterDelete;
    const auto gone = session.waitForViewportChange(three, 100);
    ASSERT_TRUE(gone) << "the deleted instance is still drawn";
    const QImage two = session.settledViewport();
    session.pictures().save("two-instances-left", two);
    EXPECT_GT(differingPixels(two, three, 8), 100);
}

}  // namespace
}  // namespace tovel::editor::journeys
