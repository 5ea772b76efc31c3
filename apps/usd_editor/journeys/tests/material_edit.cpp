// Editing the ground's material in its inspector, as a person does: the
// material found with the project pane's search and its tile clicked, then
// "Unlit" chosen in the Surface menu, and, with PBR chosen again (an unlit
// surface has no roughness), a roughness typed. The unlit ground is drawn
// without its light (its colour changes, the crate stays where it is), the
// layers hold both values where they win over the root layer's own, and the
// inspector still shows them once the stage read again after each edit has
// landed.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"
#include "apps/usd_editor/journeys/material_inspector.hpp"

namespace tovel::editor::journeys {
namespace {

constexpr const char* kMaterial = "/World/Looks/Checker";

// Chooses `item` of the Surface menu as a person does: a click opens it,
// another takes the item from the list it drops down.
void chooseSurface(JourneySession& session, const QString& item, const std::string& picture = {}) {
    session.x().click(controlRect(session, "Surface", "QComboBox").center());
    const auto inList = [&item](const ProbeTree& tree) -> const ProbeNode* {
        return tree.find([&](const ProbeNode& node) {
            return isRow(node, item) && node.parent >= 0 &&
                   tree.nodes()[static_cast<std::size_t>(node.parent)].className == "QComboBoxListView";
        });
    };
    const ProbeTree open = session.editor().waitForTree(
        [&inList](const ProbeTree& tree) { return inList(tree) != nullptr; },
        "the Surface menu never listed " + item.toStdString());
    if (!picture.empty()) session.pictures().save(picture, session.x().grab(session.x().screen()));
    session.x().click(inList(open)->rect.center());
    session.editor().waitForTree(showing("Surface", "QComboBox", item),
                                 "the Surface menu never showed " + item.toStdString());
}

// --- What the viewport draws -------------------------------------------------

// The mean colour of the ground where nothing else stands.
QColor groundColour(const QImage& viewport) {
    const QRect band = gardenGroundBand(viewport);
    double red = 0, green = 0, blue = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            const QRgb pixel = viewport.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
        }
    }
    const double count = static_cast<double>(band.width()) * band.height();
    return QColor(static_cast<int>(red / count), static_cast<int>(green / count), static_cast<int>(blue / count));
}

int colourDistance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

std::string text(const QColor& colour) {
    return "(" + std::to_string(colour.red()) + ", " + std::to_string(colour.green()) + ", " +
           std::to_string(colour.blue()) + ")";
}

TEST(Journey, TheMaterialInspectorMakesTheGroundUnlitAndSetsItsRoughness) {
    JourneySession session("material-edit");
    startOnMaterialInspector(session, "Checker");
    XDisplay& x = session.x();
    session.editor().waitForTree(showing("Surface", "QComboBox", "PBR"), "the Surface menu never showed PBR");
    const QImage lit = session.settledViewport();
    session.pictures().save("lit", lit);
    const std::optional<QRect> crate = orangeCrateArea(lit);
    ASSERT_TRUE(crate) << "no orange crate in the viewport";

    // 1. Unlit, chosen from the Surface menu.
    std::size_t refreshes = stageRefreshesIn(session.log());
    chooseSurface(session, "Unlit", "surface-menu");
    const auto [unlitSaved, unlitLayers] = session.waitForFile(kAllLayers, [](const std::string& all) {
        const std::optional<Winning> model = winning(layersByStrength(all), kMaterial, "tovel:shaderModel");
        return model && model->value == "\"unlit\"";
    });
    EXPECT_TRUE(unlitSaved) << "the shader model that wins for " << kMaterial << " is "
                            << described(winning(layersByStrength(unlitLayers), kMaterial, "tovel:shaderModel"))
                            << ", not \"unlit\":\n" << unlitLayers;
    ASSERT_TRUE(refreshLandedAfter(session, refreshes)) << "no stage refresh landed after the surface was chosen";
    const ProbeTree afterUnlit = session.probe();
    session.pictures().save("unlit-refreshed", x.grab(x.screen()));
    EXPECT_EQ(shownBeside(afterUnlit, "Surface", "QComboBox").toStdString(), "Unlit")
        << "the Surface menu went back once the stage was read again";

    // Unlit, the ground is drawn in its texture's own colours, brighter than
    // the light made them; nothing else moves.
    const auto changed = session.waitForViewportChange(lit, 1000);
    const QImage unlit = changed ? session.settledViewport() : session.grabViewport();
    session.pictures().save("unlit", unlit);
    EXPECT_TRUE(changed) << "the viewport never changed after the ground's material was made unlit";
    const QColor litGround = groundColour(lit);
    const QColor unlitGround = groundColour(unlit);
    EXPECT_GT(colourDistance(litGround, unlitGround), 12)
        << "the ground is drawn " << text(unlitGround) << " unlit, as it was lit " << text(litGround);
    EXPECT_TRUE(nearlySameArea(orangeCrateArea(unlit), crate)) << "the crate is not drawn where it was";

    // An unlit surface has no roughness to set: PBR again first, as a person
    // does, which lets the field take input. The stage read after it lands
    // first, so the one after the roughness is known for that one's.
    refreshes = stageRefreshesIn(session.log());
    chooseSurface(session, "PBR");
    ASSERT_TRUE(refreshLandedAfter(session, refreshes)) << "no stage refresh landed after PBR was chosen again";
    session.editor().waitForTree(
        [](const ProbeTree& tree) {
            const ProbeNode* field = besideLabel(tree, "Roughness", "QLineEdit");
            return field != nullptr && !field->disabled;
        },
        "the Roughness field never took input with the surface PBR again");

    // 2. A roughness typed into its field, committed with Return.
    refreshes = stageRefreshesIn(session.log());
    const QRect roughness = controlRect(session, "Roughness", "QLineEdit");
    x.click(roughness.center());
    session.waitForNode([&roughness](const ProbeNode& node) { return node.focus && node.rect == roughness; },
                        "the Roughness field focused");
    x.key("a", Modifiers{true, false, false});
    x.type("0.2");
    session.editor().waitForTree(showing("Roughness", "QLineEdit", "0.2"), "the Roughness field never held 0.2");
    session.pictures().save("roughness-typed", x.grab(x.screen()));
    x.key("Return");

    // The value counts where it wins: the root layer's own opinion on the
    // shader the material's surface comes from is stronger than a sublayer's.
    const auto [roughSaved, roughLayers] = session.waitForFile(kAllLayers, [](const std::string& all) {
        const std::vector<Layer> layers = layersByStrength(all);
        return isNumber(winning(layers, surfaceShader(layers, kMaterial), "inputs:roughness"), 0.2);
    });
    const std::vector<Layer> layers = layersByStrength(roughLayers);
    const std::string surface = surfaceShader(layers, kMaterial);
    EXPECT_TRUE(roughSaved) << "the roughness that wins for the material's surface " << surface << " is "
                            << described(winning(layers, surface, "inputs:roughness")) << ", not 0.2:\n"
                            << roughLayers;
    ASSERT_TRUE(refreshLandedAfter(session, refreshes)) << "no stage refresh landed after the roughness was set";
    const ProbeTree afterRoughness = session.probe();
    session.pictures().save("roughness-refreshed", x.grab(x.screen()));
    EXPECT_EQ(shownBeside(afterRoughness, "Roughness", "QLineEdit").toStdString(), "0.2")
        << "the Roughness field went back once the stage was read again";
}

}  // namespace
}  // namespace tovel::editor::journeys
