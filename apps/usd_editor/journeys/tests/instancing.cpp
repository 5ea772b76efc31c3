// Instancing as a person does it, on a Garden with two props referencing
// one mesh file: the inspector's Instance box ticked on each prop, then the
// second deleted. The layers say instanceable where the box was ticked and
// deactivate the deleted prop; the viewport draws both props the same while
// they become instances, and loses the deleted one.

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
    const std::filesystem::path main = project / kMainScene;
    std::string text = readWhole(main);
    const std::string props =
        "    def Xform \"PropA\" (\n        prepend references = @./Prop.usda@\n    )\n    {\n"
        "        double3 xformOp:translate = (-1.5, 0, 1)\n        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n    }\n"
        "    def Xform \"PropB\" (\n        prepend references = @./Prop.usda@\n    )\n    {\n"
        "        double3 xformOp:translate = (1.5, 0, 1)\n        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n    }\n";
    text.insert(text.rfind('}'), props);
    std::ofstream(main, std::ios::trunc) << text;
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
    const auto gone = session.waitForViewportChange(instanced, 100);
    ASSERT_TRUE(gone) << "the deleted instance is still drawn";
    const QImage one = session.settledViewport();
    session.pictures().save("one-instance", one);
    EXPECT_GT(differingPixels(one, instanced, 8), 100);
}

}  // namespace
}  // namespace tovel::editor::journeys
