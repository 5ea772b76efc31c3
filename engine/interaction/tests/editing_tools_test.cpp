/*
 * Checks what happens to preview and drag state when the editing tool changes or tool mode ends.
 * The fixture loads a parent and child scene, then puts two previews side by side: a remote one on
 * entity 1 and a local one on entity 2 that belongs to an active gizmo drag. The tests call the
 * public varev_renderer functions and look at which previews, drag flags and suspended physics
 * entities remain.
 */
#include "engine/interaction/editing_tools.hpp"

#include "engine/interaction/authoring_previews.hpp"
#include "engine/interaction/preview_bookkeeping.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"

namespace tovel::runtime::testing {
namespace {

class EditingTools : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        load(parent_and_child(4));
    }
    // A remote preview of entity 1 (suspending it) and the local drag of entity 2.
    void preview_and_drag() {
        // Held for the two _locked calls and released on return, so callers must not already hold
        // the mutex when they call this helper.
        std::lock_guard lock(state().mutex);
        AuthoringPreviewPatch remote;
        remote.session_id = "remote";
        remote.source_client_id = "runtime-B";
        remote.base_revision = 4;
        remote.sequence = 1;
        remote.replace_components.push_back({StableEntityId{1}, transform_record(3.0f)});
        ASSERT_TRUE(apply_authoring_preview_locked(state(), remote, PreviewApplySource::remote));
        state().interaction.gizmo_drag_active = true;
        state().interaction.gizmo_drag_session_id = "local";
        state().interaction.gizmo_drag_targets = {{StableEntityId{2}, "/World/Parent/Child", "local"}};
        // Copying keeps base revision 4 and sequence 1; the session, client and replaced entity
        // differ, which gives the two previews separate storage keys. The session must equal the
        // gizmo drag's session id, since that ties this preview to the drag.
        AuthoringPreviewPatch local = remote;
        local.session_id = "local";
        local.source_client_id = "runtime-A";
        local.replace_components = {{StableEntityId{2}, transform_record(5.0f)}};
        ASSERT_TRUE(apply_authoring_preview_locked(state(), local, PreviewApplySource::local));
    }
    bool has_preview(const std::string& session, std::uint64_t entity) {
        return state().interaction.active_previews.contains(preview_storage_key(session, entity));
    }
};

TEST_F(EditingTools, ChangingTheToolDuringADragDropsOnlyTheDragsPreviews) {
    preview_and_drag();
    varev_renderer_set_transform_tool(1, 1);
    EXPECT_FALSE(has_preview("local", 2));
    EXPECT_TRUE(has_preview("remote", 1));
    EXPECT_FALSE(state().interaction.gizmo_drag_active);
    EXPECT_EQ(state().interaction.transform_tool, VarevTransformTool::rotate);
}

TEST_F(EditingTools, LeavingToolModeClearsOtherPreviewsUnlessTheRendererIsAnEditingHost) {
    for (const bool editing_host : {true, false}) {
        {
            std::lock_guard lock(state().mutex);
            state().tool_mode = true;
            state().interaction.editing_host = editing_host;
            // The editing host pass runs first and leaves the remote preview in place, so the
            // second pass needs this reset to start clean.
            clear_all_preview_state_locked(state());
        }
        preview_and_drag();
        varev_renderer_set_tool_mode(true);
        EXPECT_TRUE(state().interaction.gizmo_drag_active) << "the same value changes nothing";
        varev_renderer_set_tool_mode(false);
        EXPECT_FALSE(has_preview("local", 2));
        EXPECT_EQ(has_preview("remote", 1), editing_host);
        // Suspension follows the remote preview: entities stay suspended while it survives and are
        // released once it is cleared.
        EXPECT_EQ(state().world.physics_suspended_entities.empty(), !editing_host);
    }
}

TEST_F(EditingTools, DebugPathsIgnoreEmptyPaths) {
    varev_renderer_set_rigid_body_debug_path("", true);
    varev_renderer_set_rigid_body_debug_path("/World/A", true);
    varev_renderer_set_rigid_body_debug_path("/World/B", true);
    varev_renderer_set_rigid_body_debug_path("/World/A", false);
    EXPECT_EQ(state().interaction.rigid_body_debug_paths, std::set<std::string>{"/World/B"});
}

}  // namespace
}  // namespace tovel::runtime::testing
