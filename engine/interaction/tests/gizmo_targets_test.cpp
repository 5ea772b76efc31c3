/*
 * Checks which entity and pivot the gizmo takes from the current selection. Each test sets
 * selection paths through the public entry and then reads the target under the lock. A selected
 * child gives way to its selected parent, unrelated entities share the mean of their positions,
 * and some selections yield no target.
 */
#include "engine/interaction/gizmo_targets.hpp"

#include "engine/interaction/selection_state.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"

namespace tovel::runtime::testing {
namespace {

class GizmoTargets : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        CookedSceneSnapshot scene = parent_and_child(2);
        scene.entities.push_back(tovel::test::cooked(3, {transform_record(4)}, std::nullopt, "/World/Other"));
        MeshAsset stored;
        // This scheme in the asset path is what sets the entity apart: it has a transform like the
        // others, yet gets no gizmo.
        stored.asset_path = "tovel-store://meshes/rock";
        scene.entities.push_back(tovel::test::cooked(
            4, {transform_record(9), {component_type_id_of<MeshAsset>(), encode_mesh_asset_payload(stored)}}, std::nullopt,
            "/World/Stored"));
        // A shape without a transform record, so there is nothing for a drag to change.
        scene.entities.push_back(tovel::test::cooked(5, {tovel::test::record_of(RenderShape{})}, std::nullopt, "/World/Loose"));
        load(scene);
    }
    std::optional<GizmoTarget> target_for(const std::vector<std::string>& paths) {
        // Called before the lock is taken, since this is a public entry and not a _locked
        // function.
        varev_renderer_set_selection_paths(paths);
        std::lock_guard lock(state().mutex);
        return selected_gizmo_target_locked(state());
    }
};

TEST_F(GizmoTargets, AParentAndItsChildGiveTheParentAndSeveralEntitiesTheirMean) {
    auto target = target_for({"/World/Parent/Child", "/World/Parent"});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->id, StableEntityId{1}) << "the child has a selected ancestor";
    EXPECT_EQ(target->pivot, (Vec3{0.0f, 0.0f, 0.0f}));
    target = target_for({"/World/Parent/Child", "/World/Other"});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->id, StableEntityId{2});
    EXPECT_FLOAT_EQ(target->pivot[0], 2.5f) << "mean of world x 1 and 4";
    EXPECT_FLOAT_EQ(target->world_transform.translation[0], 2.5f);
    // The local translation stays that of the child itself, 1, and is not averaged like the pivot
    // at (1 + 4) / 2 = 2.5.
    EXPECT_FLOAT_EQ(target->local_translation[0], 1.0f);
}

TEST_F(GizmoTargets, StoreMeshesAndEntitiesWithoutATransformHaveNoTarget) {
    EXPECT_FALSE(target_for({"/World/Stored"}));
    EXPECT_FALSE(target_for({"/World/Loose"}));
    EXPECT_FALSE(target_for({}));
}

}  // namespace
}  // namespace tovel::runtime::testing
