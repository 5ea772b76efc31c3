/*
 * Checks the rule that decides which render items count as selected, and the gate that lets the
 * mask passes run. The first test feeds a table of entity ids and paths to
 * render_item_is_selected. The second gives draw_mask_passes frames that its gate must turn away
 * and reads the returned flags.
 */
#include "engine/render/passes/selection_mask_pass.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

TEST(RenderItemIsSelected, MatchesByIdPathAndSubpath) {
    struct Case {
        std::uint64_t entity;
        const char* path;
        std::vector<std::uint64_t> ids;
        std::vector<std::string> paths;
        bool expected;
    };
    // An id or a path is enough to match. A path covers itself and what lies below it, with the
    // slash as boundary: /Root/Lamp takes /Root/Lamp/Bulb but neither /Root/Lampshade nor its
    // parent /Root. /World selects nothing, not even itself, and an empty path is skipped without
    // hiding later entries.
    const Case cases[] = {
        {7, "/Root/X", {7}, {}, true},
        {7, "/Root/X", {8}, {}, false},
        {0, "", {0}, {}, false}, // id 0 names no entity
        {0, "/Root/Lamp", {}, {"/Root/Lamp"}, true},
        {0, "/Root/Lamp/Bulb", {}, {"/Root/Lamp"}, true},
        {0, "/Root/Lampshade", {}, {"/Root/Lamp"}, false},
        {0, "/Root", {}, {"/Root/Lamp"}, false},
        {0, "/World", {}, {"/World"}, false},
        {0, "/World/Cube", {}, {"/World"}, false},
        {0, "", {}, {""}, false},
        {0, "/Root/Lamp", {}, {"", "/Other", "/Root/Lamp"}, true},
    };
    for (const Case& c : cases) {
        RenderItem item;
        item.entity_id = StableEntityId{c.entity};
        item.entity_path = c.path;
        std::vector<StableEntityId> ids;
        for (std::uint64_t id : c.ids) ids.push_back(StableEntityId{id});
        EXPECT_EQ(render_item_is_selected(item, ids, c.paths), c.expected) << c.entity << " " << c.path;
    }
}

TEST(DrawMaskPasses, NeedToolModeNoBoxDragAndSomethingToMask) {
    // Gating only: none of these frames reaches a draw.
    FrameView view;
    view.selected_entity_ids.push_back(StableEntityId{1});
    view.drop_target_path = "/World/Target";
    MaskPassFlags flags = draw_mask_passes(view, 4, 4);
    EXPECT_FALSE(flags.selection);
    EXPECT_FALSE(flags.drop_hover);
    // The selection and the drop target are still set and tool mode is now on, so the box drag
    // alone must hold both masks back.
    view.tool_mode = true;
    view.box_selection_active = true;
    flags = draw_mask_passes(view, 4, 4);
    EXPECT_FALSE(flags.selection);
    EXPECT_FALSE(flags.drop_hover);
    FrameView empty;
    empty.tool_mode = true;
    flags = draw_mask_passes(empty, 4, 4);
    EXPECT_FALSE(flags.selection);
    EXPECT_FALSE(flags.drop_hover);
}

} // namespace
} // namespace tovel::runtime
