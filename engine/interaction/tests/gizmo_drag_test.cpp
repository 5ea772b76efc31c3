/*
 * Checks how a pointer position on a gizmo handle becomes a new translation, rotation or scale,
 * with no press or release involved. The fixture fixes the camera and loads a parent and child;
 * its drag helper then writes the start of a drag straight into the shared interaction state and
 * asks for the result in one locked step. Snap settings and modifiers stay in that state between
 * calls, so a test that changes them affects its later drags. Translation targets are built from a
 * measured pixels-per-unit figure, so they follow the camera.
 */
#include "engine/interaction/gizmo_drag.hpp"

#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"
#include "engine/render/state/render_geometry.hpp"

namespace tovel::runtime::testing {
namespace {

class GizmoDrag : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        load(parent_and_child(2));
        // The lock starts after the base set-up and the scene load, and the state below is reset
        // because the snapping test changes it.
        std::lock_guard lock(state().mutex);
        look_from_the_front_locked();
        state().interaction.transform_space = VarevTransformSpace::world;
        state().interaction.snap_settings = {};
        state().interaction.pointer_modifiers = 0;
    }
    // A drag of the root entity 1 from the centre of the view with this tool and handle.
    std::optional<GizmoDragResult> drag(VarevTransformTool tool, int handle, std::array<float, 2> pointer,
                                        Transform start = tovel::test::transform_at(0, 0, 0),
                                        std::array<float, 2> start_pointer = {480.0f, 270.0f},
                                        Vec3 pivot = {0.0f, 0.0f, 0.0f}) {
        std::lock_guard lock(state().mutex);
        InteractionState& interaction = state().interaction;
        interaction.transform_tool = tool;
        // These fields stand in for what a press on the handle would have recorded.
        interaction.gizmo_drag_active = true;
        interaction.gizmo_drag_axis = handle;
        interaction.gizmo_drag_start_pointer = start_pointer;
        interaction.gizmo_drag_target.pivot = pivot;
        interaction.gizmo_drag_target.world_transform = start;
        // The same start pose goes into the shared drag state and into the target, so the two
        // agree on where the entity began.
        GizmoDragTarget target{StableEntityId{1}, "/World/Parent", "drag", start, start};
        return gizmo_drag_result_for_target_locked(state(), target, pointer);
    }
    float pixels_per_unit() {
        std::lock_guard lock(state().mutex);
        // World x = 1 on the plane z = 0 lands this far right of the centre pixel 480. The figure
        // holds at that depth only, which is where the dragged entity sits.
        return (*project_world_with_camera({1.0f, 0.0f, 0.0f}, active_camera_locked(state()), 960, 540))[0] - 480.0f;
    }
};

TEST_F(GizmoDrag, TranslateAlongAnAxisAndAPlane) {
    const float ppu = pixels_per_unit();
    auto result = drag(VarevTransformTool::translate, 0, {480.0f + 2.0f * ppu, 200.0f});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->property_name, "translation");
    EXPECT_NEAR(result->transform.translation[0], 2.0f, 1e-3f);
    EXPECT_NEAR(result->transform.translation[1], 0.0f, 1e-6f) << "motion across the axis is ignored";
    // Screen y grows downwards, so 270 - 3 * ppu is three units up and the plane handle must give
    // (1, 3).
    result = drag(VarevTransformTool::translate, 10, {480.0f + ppu, 270.0f - 3.0f * ppu});
    ASSERT_TRUE(result);
    EXPECT_NEAR(result->transform.translation[0], 1.0f, 1e-3f);
    EXPECT_NEAR(result->transform.translation[1], 3.0f, 1e-3f);
    EXPECT_FALSE(drag(VarevTransformTool::translate, 3, {500.0f, 200.0f})) << "no uniform handle for translate";
    EXPECT_EQ(drag(VarevTransformTool::translate, 2, {700.0f, 100.0f})->transform.translation[2], 0.0f)
        << "an axis pointing at the camera moves nothing";
}

TEST_F(GizmoDrag, SnappingFollowsTheSettingInvertedByControl) {
    const float ppu = pixels_per_unit();
    const std::array<float, 2> pointer{480.0f + 0.37f * ppu, 270.0f};
    struct Case {
        bool enabled;
        std::uint32_t modifiers;
        float increment;
        float expected;
    };
    // 0.37 / 0.25 = 1.48 rounds to one step, 0.25. Modifier 2 inverts the setting, and the third
    // case has an increment of 0, which falls back to 0.25.
    const Case cases[] = {{true, 0, 0.25f, 0.25f}, {true, 2, 0.25f, 0.37f}, {false, 2, 0.0f, 0.25f}, {false, 0, 0.25f, 0.37f}};
    for (const Case& c : cases) {
        {
            // The block releases the mutex before drag, which locks it again itself.
            std::lock_guard lock(state().mutex);
            state().interaction.snap_settings.enabled = c.enabled;
            state().interaction.snap_settings.translate_increment = c.increment;
            state().interaction.pointer_modifiers = c.modifiers;
        }
        EXPECT_NEAR(drag(VarevTransformTool::translate, 0, pointer)->transform.translation[0], c.expected, 1e-3f)
            << c.enabled << " " << c.modifiers;
    }
}

TEST_F(GizmoDrag, UniformScaleAndAWorldHandleOnATurnedEntity) {
    auto result = drag(VarevTransformTool::scale, 3, {580.0f, 270.0f});
    ASSERT_TRUE(result);
    // 100 px to the right at 0.008 per pixel gives e^0.8, about 2.2255, on the three axes alike.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(result->transform.scale[i], std::exp(0.8f), 1e-4f);
    EXPECT_TRUE(result->secondary_property_name.empty()) << "the pivot is the entity: nothing moves";
    result = drag(VarevTransformTool::scale, 3, {-100000.0f, 270.0f});
    // The exponent for such a long drag to the left is far below zero, so the result rests on the
    // lower clamp and the scale cannot reach 0.
    EXPECT_NEAR(result->transform.scale[0], 0.02f, 1e-6f);

    Transform turned = tovel::test::transform_at(0, 0, 0);
    // A quarter turn about Y carries local Z (0, 0, 1) onto world X (1, 0, 0), so the world X
    // handle has to change scale[2] and leave scale[0] alone.
    turned.rotation = {0.0f, 1.5707964f, 0.0f};
    result = drag(VarevTransformTool::scale, 0, {480.0f + pixels_per_unit(), 270.0f}, turned);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->transform.scale[0], 1.0f);
    EXPECT_NEAR(result->transform.scale[2], std::exp(0.8f), 1e-3f) << "world X drives the local Z";
}

TEST_F(GizmoDrag, RotationTurnsAboutThePivotAndOnlyAnOffsetEntityMoves) {
    // The pointer turns a quarter about the projected pivot; Z points at the camera, so the turn is negative.
    auto result = drag(VarevTransformTool::rotate, 2, {480.0f, 370.0f}, tovel::test::transform_at(0, 0, 0), {580.0f, 270.0f});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->property_name, "rotation");
    EXPECT_NEAR(result->values[2], -90.0f, 1e-3f);
    EXPECT_TRUE(result->secondary_property_name.empty()) << "one entity turns in place";
    result = drag(VarevTransformTool::rotate, 2, {480.0f, 370.0f}, tovel::test::transform_at(2, 0, 0), {580.0f, 270.0f});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->secondary_property_name, "translation") << "an entity beside the pivot orbits it";
    // Turning (2, 0, 0) by -90 degrees about Z through the origin gives (0, -2, 0).
    EXPECT_NEAR(result->secondary_values[0], 0.0f, 1e-4f);
    EXPECT_NEAR(result->secondary_values[1], -2.0f, 1e-4f);
}

}  // namespace
}  // namespace tovel::runtime::testing
