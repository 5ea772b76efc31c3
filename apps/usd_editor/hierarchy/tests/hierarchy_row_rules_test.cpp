/*
 * Checks the rules that turn a prim, its badges and its depth into what a hierarchy row shows: the
 * kind icon, the override dot, the menu state and the dots for remote selections, plus the order
 * of a selection list. The kind and menu rules run as tables whose cases each build a fresh node,
 * while the other tests call the functions directly. Nothing is shared between tests, so cases can
 * be added or reordered without affecting one another.
 */
#include "apps/usd_editor/hierarchy/hierarchy_row_rules.hpp"

#include <gtest/gtest.h>

#include "apps/usd_editor/hierarchy/tests/hierarchy_test_trees.hpp"

namespace tovel::editor {
namespace {

struct KindCase {
    const char* name;
    std::string path;
    std::string typeName;
    std::vector<std::string> badges;
    // Handed to the rule apart from the node and not derived from the path: /Other/World is tried
    // at depth 0 and at depth 1 with different results.
    int depth;
    HierarchyKindVisual visual;
};

class KindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindTable, FirstMatchingRuleWins) {
    const KindCase& c = GetParam();
    UsdPrimNode node = testing::primNode(c.path, c.typeName);
    node.badges = c.badges;
    EXPECT_EQ(hierarchyKindVisual(node, c.depth), c.visual);
}

// Several cases pin the order of the rules. A Mesh with a payload badge gets the payload icon, so
// badges come before geometry types, and SphereLight must reach the light rule before the sphere
// rule. The name World counts only at depth 0; nested and untyped, it falls through to the label
// "Prim". Type matching ignores case, but the mesh label repeats the type as written, whereas
// "cylinder" becomes "Cylinder".
INSTANTIATE_TEST_SUITE_P(
    Cases, KindTable,
    ::testing::Values(
        KindCase{"world_path", "/World", "Xform", {"asset"}, 0, {"globe", 123, 135, 152, "World"}},
        KindCase{"world_named_root", "/Other/World", "Xform", {}, 0, {"globe", 123, 135, 152, "World"}},
        KindCase{"world_named_nested", "/Other/World", "", {}, 1, {"cube", 138, 147, 163, "Prim"}},
        KindCase{"payload_badge", "/World/P", "Mesh", {"payload"}, 1, {"shippingbox", 143, 109, 242, "Asset payload"}},
        KindCase{"reference_badge", "/World/R", "Mesh", {"reference"}, 1, {"cube.fill", 197, 140, 255, "Reference"}},
        KindCase{"shader_type", "/World/S", "UsdPreviewShader", {}, 1, {"paintpalette.fill", 242, 153, 74, "Shader"}},
        KindCase{"material_type", "/World/M", "Material", {}, 1, {"paintbrush.fill", 242, 153, 74, "Material"}},
        KindCase{"sphere_light_is_light", "/World/L", "SphereLight", {}, 1, {"lightbulb", 242, 201, 76, "Light"}},
        KindCase{"light_badge", "/World/L", "Xform", {"light"}, 1, {"lightbulb", 242, 201, 76, "Light"}},
        KindCase{"camera_type", "/World/C", "Camera", {}, 1, {"camera", 76, 201, 240, "Camera"}},
        KindCase{"sphere", "/World/S", "Sphere", {}, 1, {"circle", 95, 207, 128, "Sphere"}},
        KindCase{"cylinder", "/World/S", "cylinder", {}, 1, {"cylinder", 242, 153, 74, "Cylinder"}},
        KindCase{"cone", "/World/S", "Cone", {}, 1, {"cone", 235, 111, 146, "Cone"}},
        KindCase{"mesh_keeps_case", "/World/S", "Mesh", {}, 1, {"cube", 91, 157, 255, "Mesh"}},
        KindCase{"mesh_lower", "/World/S", "mesh", {}, 1, {"cube", 91, 157, 255, "mesh"}},
        KindCase{"entity_badge", "/World/E", "Xform", {"entity"}, 1, {"cube", 91, 157, 255, "Entity"}},
        KindCase{"badge_needs_whole_word", "/World/E", "Xform", {"entityish"}, 1, {"cube", 138, 147, 163, "Xform"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OverrideDot, HelpTexts) {
    EXPECT_EQ(overrideDotHelpText(false, true, "Gameplay"), "");
    EXPECT_EQ(overrideDotHelpText(true, true, "Gameplay"), "Override in active layer: Gameplay");
    EXPECT_EQ(overrideDotHelpText(true, false, "Lighting"), "Override in Lighting");
    // An empty layer name falls back to the word "layer", so the text never ends in a bare "in".
    EXPECT_EQ(overrideDotHelpText(true, false, ""), "Override in layer");
}

TEST(OverrideDot, LayerIdentifierDecidesActiveOverTheReportedFlag) {
    UsdPrimNode node = testing::primNode("/World/Crate");
    node.overridden = true;
    node.overriddenInActiveLayer = true;
    node.overrideLayer = "Lighting.usda";
    node.overrideLayerName = "Lighting";
    EXPECT_EQ(primOverrideDot(node, "Gameplay.usda"), (OverrideDotInputs{true, false, "Lighting"}));
    EXPECT_EQ(primOverrideDot(node, "Lighting.usda"), (OverrideDotInputs{true, true, "Lighting"}));
    // Without a layer identifier there is nothing to compare with the active layer, so the node's
    // own flag decides and the dot counts as active again. The missing name becomes "layer".
    node.overrideLayer = "";
    node.overrideLayerName.reset();
    EXPECT_EQ(primOverrideDot(node, "Gameplay.usda"), (OverrideDotInputs{true, true, "layer"}));
}

struct MenuCase {
    const char* name;
    std::string path;
    std::vector<std::string> badges;
    bool instanceProxy;
    bool multiple;
    bool addChild;
    bool editable;
    const char* duplicateLabel;
};

class MenuTable : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuTable, Enablement) {
    const MenuCase& c = GetParam();
    UsdPrimNode node = testing::primNode(c.path);
    node.badges = c.badges;
    if (c.instanceProxy) node.instanceProxy = true;
    const PrimRowMenuState menu = primRowMenuState(node, c.multiple, true);
    EXPECT_EQ(menu.addChildEnabled, c.addChild);
    EXPECT_EQ(menu.editable, c.editable);
    EXPECT_EQ(menu.duplicateLabel, c.duplicateLabel);
    EXPECT_EQ(menu.deleteLabel, c.multiple ? "Delete Selected" : "Delete");
    // Holds in each case, even for rows that are not editable such as /World or an instance proxy,
    // since removal of overrides does not follow the editable flag.
    EXPECT_TRUE(menu.removeOverrideEnabled);
}

// /World is matched by its full path: it accepts children but cannot be edited, while /Level/World
// is an ordinary editable prim. An instance refuses new children yet stays editable itself, and a
// proxy inside it refuses both.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuTable,
    ::testing::Values(MenuCase{"world", "/World", {}, false, false, true, false, "Duplicate"},
                      MenuCase{"world_named_elsewhere", "/Level/World", {}, false, false, true, true, "Duplicate"},
                      MenuCase{"preview", "/World/P", {"preview"}, false, false, false, false, "Duplicate"},
                      MenuCase{"instance", "/World/I", {"instance"}, false, false, false, true, "Duplicate"},
                      MenuCase{"instance_proxy", "/World/I/X", {}, true, false, false, false, "Duplicate"},
                      MenuCase{"multiple", "/World/Crate", {}, false, true, true, true, "Duplicate Selected"}),
    [](const auto& info) { return std::string(info.param.name); });

RemoteSelectionPresence presence(std::string id, std::string name, std::string color,
                                 std::int64_t millisecondsSince2001) {
    RemoteSelectionPresence p;
    p.clientId = std::move(id);
    p.name = std::move(name);
    p.color = std::move(color);
    // The offset is the Unix time of the start of 2001 in UTC, so 12'000 ms lands twelve seconds
    // into that year and shows up in a row key as 12.0.
    p.updatedAt = std::chrono::system_clock::time_point(std::chrono::seconds(978'307'200) +
                                                        std::chrono::milliseconds(millisecondsSince2001));
    return p;
}

TEST(PresenceDots, RoutingKeepsNamedPresencesWithHexColours) {
    const std::vector<RemoteSelectionPresence> all{
        presence("1", "Ada", "#FF8800", 1), presence("2", "  \n", "#112233", 1), presence("3", "Bo", "red", 1),
        presence("4", "Cy", " 00ff00\n", 1), presence("5", "Di", "#12345", 1), presence("6", "Ed", "#abcdef", 1),
        presence("7", "Flo", "#000000", 1), presence("8", "Gus", "#ffffff", 1)};
    const auto routed = routedRemoteSelectionPresences(all);
    // Three of the eight drop out: "2" has a blank name, "3" a colour word and "5" only five
    // digits. "4" stays because surrounding whitespace is trimmed and the leading # is optional.
    ASSERT_EQ(routed.size(), 5u);
    EXPECT_EQ(remoteSelectionDotsLabel(routed), "Ada, Cy, Ed, Flo, Gus");
    EXPECT_EQ(rgbColorFromHex(" #0a0B0c "), (RgbColor{10 / 255.0, 11 / 255.0, 12 / 255.0}));
    EXPECT_EQ(rgbColorFromHex("#0a0B0g"), std::nullopt);
    EXPECT_TRUE(remoteSelectionDotsLabel(routedRemoteSelectionPresences({all[1], all[2]})).empty());
}

TEST(PresenceDots, RowKeyIgnoresColourButNotUpdateTime) {
    // The key writes seconds since 2001 with the fraction kept short: 787'000'000'500 ms gives
    // 787000000.5, and 250 ms more gives 787000000.75.
    auto a = presence("client-a", "Ada", "#FF8800", 787'000'000'500);
    const std::string key = localRemotePresenceKey({a, presence("client-b", "Bo", "#000000", 12'000)});
    EXPECT_EQ(key, "client-a@787000000.5,client-b@12.0");
    a.color = "#00FF00";
    EXPECT_EQ(localRemotePresenceKey({a}), "client-a@787000000.5");
    a.updatedAt += std::chrono::milliseconds(250);
    EXPECT_EQ(localRemotePresenceKey({a}), "client-a@787000000.75");
}

TEST(SelectionSets, ListPutsAPrimaryOutsideThePathsFirst) {
    EXPECT_EQ(hierarchySelectionList("/World/A", {"/World/B"}), (std::vector<std::string>{"/World/A", "/World/B"}));
    // A primary already among the paths keeps its place, so /World/B stays second instead of
    // moving to the front.
    EXPECT_EQ(hierarchySelectionList("/World/B", {"/World/A", "/World/B"}),
              (std::vector<std::string>{"/World/A", "/World/B"}));
}

}  // namespace
}  // namespace tovel::editor
