/*
 * Checks the rules behind the layer rows: where a dropped layer lands, how far a row is indented,
 * what a drag carries, which buttons are enabled and how tall the pane may be dragged. The cases
 * share the lists built on layer(), so a changed list changes several expected indices. DropTable
 * runs each DropCase through a LayerRowDropDelegate, validateDrop before performDrop; the plain
 * tests call the free functions directly.
 */
#include "apps/usd_editor/hierarchy/layer_rows.hpp"

#include <gtest/gtest.h>

namespace tovel::editor {
namespace {

UsdLayerInfo layer(std::string identifier, bool root = false, std::optional<std::int64_t> depth = std::nullopt) {
    UsdLayerInfo info;
    info.identifier = identifier;
    info.name = identifier;
    info.root = root;
    info.writable = true;
    info.depth = depth;
    return info;
}

// The root fills index 0 here, so the lowest index a layer may move to is 1; kFour has no root and
// its lowest is 0.
const std::vector<UsdLayerInfo> kWithRoot{layer("root", true), layer("a", false, 1), layer("b", false, 1)};
const std::vector<UsdLayerInfo> kFour{layer("l0"), layer("l1"), layer("l2"), layer("l3")};
// Depth 2 keeps l2 out of any drag, as source and as target; depth 1, as in kWithRoot, still
// moves.
std::vector<UsdLayerInfo> withNested() {
    auto layers = kFour;
    layers[2].depth = 2;
    return layers;
}
std::vector<UsdLayerInfo> withSystem() {
    auto layers = kFour;
    layers[1].system = true;
    return layers;
}

// `destination` is the index the layer has once it is taken out of its old place. Dragging l1 onto
// the lower part of l3 points at slot 4, and taking l1 from above leaves 3; dragging l3 onto the
// upper part of l1 points at slot 1 and stays 1. No value means a refused drop.
struct DropCase {
    const char* name;
    std::vector<UsdLayerInfo> layers;
    std::optional<std::string> dragged;
    std::string target;
    double y;
    std::optional<int> destination;
};

class DropTable : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropTable, Destination) {
    const DropCase& c = GetParam();
    UsdLayerInfo target = layer(c.target);
    // The listed entry replaces the bare one, because the depth, root and system flags that get a
    // drop refused are set only there.
    for (const UsdLayerInfo& listed : c.layers) {
        if (listed.identifier == c.target) target = listed;
    }
    std::optional<std::string> dragged = c.dragged;
    LayerRowDropDelegate delegate = LayerRowDropDelegate::make(target, c.layers, dragged);
    EXPECT_EQ(delegate.validateDrop(), c.destination.has_value());
    const auto move = delegate.performDrop(c.y);
    EXPECT_EQ(move ? std::optional<int>(move->second) : std::nullopt, c.destination);
    if (move) {
        EXPECT_EQ(move->first.identifier, *c.dragged);
    }
    // Applied or refused, the drop ends the drag.
    EXPECT_FALSE(dragged.has_value());
}

// The upper part of "b" expects 1, where "a" already stands: a drop that moves nothing is still
// accepted. The names become part of the test names, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DropTable,
    ::testing::Values(DropCase{"upper_part_of_root_lands_below_root", kWithRoot, "b", "root", 18, 1},
                      DropCase{"lower_part_of_last_row_goes_last", kWithRoot, "a", "b", 18.5, 2},
                      DropCase{"upper_part_of_last_row", kWithRoot, "a", "b", 3, 1},
                      DropCase{"onto_itself_refused", kWithRoot, "a", "a", 30, std::nullopt},
                      DropCase{"nothing_dragged", kWithRoot, std::nullopt, "a", 3, std::nullopt},
                      DropCase{"root_cannot_move", kWithRoot, "root", "b", 30, std::nullopt},
                      DropCase{"second_onto_lower_fourth", kFour, "l1", "l3", 30, 3},
                      DropCase{"fourth_onto_upper_second", kFour, "l3", "l1", 0, 1},
                      DropCase{"first_onto_upper_third", kFour, "l0", "l2", 10, 1},
                      DropCase{"first_onto_upper_first_row", kFour, "l1", "l0", 0, 0},
                      DropCase{"nested_target_refused", withNested(), "l0", "l2", 30, std::nullopt},
                      DropCase{"nested_source_refused", withNested(), "l2", "l0", 0, std::nullopt},
                      DropCase{"system_layer_refused", withSystem(), "l1", "l3", 30, std::nullopt},
                      DropCase{"unknown_dragged_refused", kFour, "zz", "l1", 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Depth 2 indents by 28 points; the level is held between 0 and 8, so depth 12 gives 8 and -3
// gives 0. An empty payload means that the layer cannot be dragged, as for the nested layer and
// the root.
TEST(LayerRows, IndentDragAndMovableSet) {
    auto nested = layer("deep", false, 2);
    EXPECT_EQ(layerIndentLevel(nested) * kLayerIndentPoints, 28);
    EXPECT_EQ(layerDragPayload(nested), "");
    EXPECT_EQ(layerIndentLevel(layer("x", false, 12)), 8);
    EXPECT_EQ(layerIndentLevel(layer("x", false, -3)), 0);
    EXPECT_EQ(layerDragPayload(layer("Gameplay.usda", false, 1)), "tovel-layer:Gameplay.usda");
    EXPECT_EQ(layerDragPayload(kWithRoot[0]), "");
    EXPECT_EQ(movableLayerIdentifiers(withSystem()), (std::unordered_set<std::string>{"l0", "l2", "l3"}));
    EXPECT_EQ(minimumLayerIndex(kWithRoot), 1);
    EXPECT_EQ(minimumLayerIndex(kFour), 0);
    auto repeated = kFour;
    // A second l1 at index 4 must not take over the entry: the first index, 1, stays.
    repeated.push_back(layer("l1"));
    EXPECT_EQ(layerIndexByIdentifier(repeated).at("l1"), 1);
}

// The active identifier is empty here and for the muted layer below, so neither row is the active
// one: the disabled buttons come from the system or muted flag alone.
TEST(LayerRows, WorkspaceEditLayerHasEverythingDisabled) {
    auto edit = layer("edit");
    edit.system = true;
    const LayerRowState row = layerRowState(edit, "", true);
    EXPECT_EQ(row.handleSymbol, "pencil.and.outline");
    EXPECT_FALSE(row.activeButtonEnabled || row.switchEnabled || row.removeButtonEnabled);
    EXPECT_FALSE(row.setActiveEnabled || row.muteEnabled || row.clearEnabled || row.removeEnabled);
    EXPECT_EQ(row.switchHelp, "Workspace edit layer is always enabled");
    EXPECT_EQ(row.removeButtonHelp, "Workspace edit layer cannot be removed");
}

TEST(LayerRows, MutedAndRootRows) {
    auto muted = layer("m");
    muted.muted = true;
    const LayerRowState row = layerRowState(muted, "", false);
    EXPECT_DOUBLE_EQ(row.opacity, 0.48);
    EXPECT_FALSE(row.activeButtonEnabled);
    EXPECT_EQ(row.activeButtonHelp, "Enable layer before editing it");
    EXPECT_EQ(row.muteLabel, "Enable Layer");
    EXPECT_EQ(row.muteSymbol, "eye");
    EXPECT_TRUE(row.muteEnabled);
    EXPECT_FALSE(row.setActiveEnabled);
    EXPECT_FALSE(row.clearEnabled);
    auto root = layer("", true);
    const LayerRowState rootRow = layerRowState(root, "other", true);
    EXPECT_FALSE(rootRow.showsSwitchAndRemove);
    EXPECT_EQ(rootRow.name, "Root Layer");
    EXPECT_FALSE(rootRow.muteEnabled || rootRow.removeEnabled);
    EXPECT_TRUE(rootRow.setActiveEnabled);
    EXPECT_TRUE(rootRow.mergeDownEnabled);
    const LayerRowState active = layerRowState(layer("a"), "a", false);
    EXPECT_EQ(active.activeSymbol, "smallcircle.filled.circle");
    EXPECT_FALSE(active.setActiveEnabled);
}

// The new height is the starting height plus the pointer's travel: 156 + (340 - 300) = 196. Far
// travel stops at 96 and 280.
TEST(LayerRows, ResizeIsClampedAndFollowsThePointer) {
    EXPECT_DOUBLE_EQ(resizedLayerPaneHeight(156, 300, 340), 196);
    EXPECT_DOUBLE_EQ(resizedLayerPaneHeight(156, 300, -5000), 96);
    EXPECT_DOUBLE_EQ(resizedLayerPaneHeight(156, 300, 5000), 280);
}

}  // namespace
}  // namespace tovel::editor
