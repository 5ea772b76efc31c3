// Instancing as a person does it, on a Garden with two props referencing
// one mesh file: the inspector's Instance box ticked on each prop, the first
// duplicated with Ctrl+D and the copy moved aside, then the second deleted.
// The layers say instanceable where the box was ticked, define the copy as
// an instance where it was moved, and deactivate the deleted prop; the
// viewport draws both props the same while they become instances, draws
// the moved copy, and loses the deleted one. Then the box is unticked on
// the first prop (the instance the copy's prototype was built from), and
// on the copy, the last instance: both stay drawn as they were, and the
// copy moved away and back is drawn elsewhere, then where it was.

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

// Ticks (or unticks) the inspector's Instance box of the prim at `path`.
void clickInstanceBox(JourneySession& session, const std::string& path) {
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

    clickInstanceBox(session, "/World/PropA");
    const auto [first, afterFirst] = session.waitForFile(
        kAllLayers, [](const std::string& text) { return instanceable(text, "PropA"); });
    EXPECT_TRUE(first) << afterFirst;
    clickInstanceBox(session, "/World/PropB");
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
    // Types the copy's translation X, waits for the layers to hold it, and
    // leaves nothing selected (a selection draws an outline).
    const auto placeCopyAt = [&](const char* x) {
        session.selectInHierarchy("/World/" + copy);
        session.typeIntoField("translation X", x);
        session.x().key("Return");
        const auto [moved, afterMove] = session.waitForFile(kAllLayers, [&](const std::string& text) {
            const auto placed = placedTranslation(text, "\"" + copy + "\"");
            return placed && (*placed)[0] == std::stod(x);
        });
        EXPECT_TRUE(moved) << "no layer holds the copy's translation X " << x << ":\n" << afterMove;
        session.deselectInHierarchy("/World/" + copy);
    };
    placeCopyAt("0");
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

    // Moved away, the copy is drawn elsewhere; moved back, where it was.
    // Each picture can only be drawn once the edits before it arrived.
    const auto awayAndBack = [&](const char* picture) {
        placeCopyAt("1.5");
        const auto away = session.waitForViewportChange(two, 100);
        ASSERT_TRUE(away) << "the copy moved away is not drawn elsewhere";
        const QImage elsewhere = session.settledViewport();
        session.pictures().save(std::string(picture) + "-away", elsewhere);
        placeCopyAt("0");
        const auto back = session.waitForViewportChange(elsewhere, 100);
        ASSERT_TRUE(back) << "the copy moved back is not drawn again where it was";
        const QImage again = session.settledViewport();
        session.pictures().save(std::string(picture) + "-back", again);
        EXPECT_LE(differingPixels(again, two, 8), 400) << "the copy moved back is drawn elsewhere";
    };

    // The first prop made plain: its copy, an instance still, now holds the
    // prototype alone.
    clickInstanceBox(session, "/World/PropA");
    const auto [sourcePlain, afterSourcePlain] = session.waitForFile(kAllLayers, [&copy](const std::string& text) {
        return !instanceable(text, "PropA") && instanceable(text, copy);
    });
    EXPECT_TRUE(sourcePlain) << "the layers still hold PropA instanceable, or no longer the copy:\n"
                             << afterSourcePlain;
    session.deselectInHierarchy("/World/PropA");
    const QImage sourceMadePlain = session.settledViewport();
    session.pictures().save("first-prop-plain", sourceMadePlain);
    EXPECT_LE(differingPixels(sourceMadePlain, two, 8), 400) << "the props drew otherwise with the first plain";
    awayAndBack("copy-instance");

    // The copy, the last instance, made plain too.
    clickInstanceBox(session, "/World/" + copy);
    const auto [copyPlain, afterCopyPlain] = session.waitForFile(kAllLayers, [&copy](const std::string& text) {
        return !instanceable(text, "PropA") && !instanceable(text, copy);
    });
    EXPECT_TRUE(copyPlain) << "the layers still hold the copy instanceable:\n" << afterCopyPlain;
    session.deselectInHierarchy("/World/" + copy);
    const QImage bothPlain = session.settledViewport();
    session.pictures().save("both-plain", bothPlain);
    EXPECT_LE(differingPixels(bothPlain, two, 8), 400) << "the props drew otherwise once both were plain";
    awayAndBack("copy-plain");
}

}  // namespace
}  // namespace tovel::editor::journeys
