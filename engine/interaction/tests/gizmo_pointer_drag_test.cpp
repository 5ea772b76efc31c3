// Gizmo drags through the pointer entries: press on a handle, move, release,
// with the host taking previews and commits through its callbacks.

#include "engine/interaction/gizmo_pointer_drag.hpp"

#include "engine/interaction/authoring_previews.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/preview_bookkeeping.hpp"
#include "engine/interaction/pointer_input.hpp"
#include "engine/interaction/selection_state.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"
#include "engine/render/state/render_geometry.hpp"

#include <cmath>

namespace tovel::runtime::testing {
namespace {

// The modifier bit that inverts the snap setting.
constexpr std::uint32_t kControl = 2;

// One call of the transform commit callback, copied so that tests can look at it after the drag
// has ended.
struct Commit {
    std::string path;
    std::string property;
    std::array<float, 3> values;
    std::string session;
    bool final_commit;
    bool duplicate;
};

// Drives whole drags through the public pointer entries and records what the host would receive.
// Unlike a direct call of the drag maths, this covers finding the handle, the timing of live
// reports and the clean-up on release.
class GizmoPointerDrag : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        load(parent_and_child(2));
        {
            std::lock_guard lock(state().mutex);
            look_from_the_front_locked();
            // With this set, transform results arrive at the commit callback, which is what the
            // tests read.
            state().host_submits_transform_commits = true;
            state().callbacks = {};
            state().callbacks.on_transform_commit = [this](const std::string& path, const std::string& property, float x,
                                                           float y, float z, const std::string& session, bool final_commit,
                                                           bool duplicate) {
                commits_.push_back({path, property, {x, y, z}, session, final_commit, duplicate});
            };
            // The payload is dropped and the terminal flag kept, which is enough to check that a
            // preview stream opens and closes in order.
            state().callbacks.on_gizmo_preview = [this](const std::vector<std::uint8_t>&, bool terminal) {
                previews_.push_back(terminal);
            };
        }
        // The gizmo belongs to the selection: without one, a press on the same pixel starts no
        // drag. The call comes after the locked block has ended.
        varev_renderer_set_selection_paths({"/World/Parent"});
    }
    void TearDown() override {
        {
            std::lock_guard lock(state().mutex);
            // The callbacks capture this fixture, so they must go before it is destroyed; a later
            // call would write into dead vectors.
            state().callbacks = {};
            state().host_submits_transform_commits = false;
        }
        InteractionTest::TearDown();
    }
    void set_tool(VarevTransformTool tool, bool snap = false) {
        std::lock_guard lock(state().mutex);
        state().interaction.transform_tool = tool;
        // This resets the increments too, so a test that wants its own increment has to set it
        // after calling set_tool.
        state().interaction.snap_settings = {};
        state().interaction.snap_settings.enabled = snap;
    }
    float pixels_per_unit() {
        std::lock_guard lock(state().mutex);
        return (*project_world_with_camera({1.0f, 0.0f, 0.0f}, active_camera_locked(state()), 960, 540))[0] - 480.0f;
    }
    // Press at `from`, move in two steps (the clock passing the report interval), release at `to`.
    void drag(std::array<float, 2> from, std::array<float, 2> to, std::uint32_t modifiers = 0) {
        varev_renderer_pointer_down(from[0], from[1], 0, modifiers);
        // A failed ASSERT leaves this helper but not the test that called it, which then goes on
        // to check its commits.
        ASSERT_TRUE(state().interaction.gizmo_drag_active) << "the press starts a drag";
        // 40 ms is more than the 33 ms report interval, so the coming move is due a live report.
        now_ += std::chrono::milliseconds(40);
        varev_renderer_pointer_move((from[0] + to[0]) / 2.0f, (from[1] + to[1]) / 2.0f, modifiers);
        now_ += std::chrono::milliseconds(40);
        varev_renderer_pointer_move(to[0], to[1], modifiers);
        // The release repeats the position of the last move, so the final commit describes the
        // drag's full distance.
        varev_renderer_pointer_up(to[0], to[1], 0, modifiers);
    }
    // The server never answers here: drop the held end pose so the next drag starts from the origin again.
    void forget_previews() {
        commits_.clear();
        previews_.clear();
        std::lock_guard lock(state().mutex);
        // Clearing comes first, so that the refresh computes the transforms without the dropped
        // previews.
        clear_all_preview_state_locked(state());
        refresh_runtime_transforms_locked(state());
    }
    // Leaves out the live reports sent during the move. The result is a copy and stays valid after
    // forget_previews empties the list.
    std::vector<Commit> finals(const std::string& property) const {
        std::vector<Commit> out;
        for (const Commit& c : commits_) {
            if (c.final_commit && c.property == property) out.push_back(c);
        }
        return out;
    }

    std::vector<Commit> commits_;
    std::vector<bool> previews_;
};

TEST_F(GizmoPointerDrag, TranslateAlongTheXArrowAndTheXYPlane) {
    const float ppu = pixels_per_unit();
    set_tool(VarevTransformTool::translate);
    // The press is 80 px along the X arrow. That offset must not count: the drag is measured from
    // the press point, so 2 * ppu gives 2 units, and the 20 px upwards are ignored.
    drag({480.0f + 80.0f, 270.0f}, {480.0f + 80.0f + 2.0f * ppu, 250.0f});
    auto translation = finals("translation");
    ASSERT_EQ(translation.size(), 1u);
    EXPECT_EQ(translation[0].path, "/World/Parent");
    EXPECT_NEAR(translation[0].values[0], 2.0f, 1e-3f);
    EXPECT_NEAR(translation[0].values[1], 0.0f, 1e-6f) << "motion across the axis is ignored";
    // rfind with position 0 tests for a prefix; the rest of the session name is left open.
    EXPECT_EQ(translation[0].session.rfind("runtime-A-drag-", 0), 0u) << translation[0].session;
    EXPECT_FALSE(translation[0].duplicate);
    ASSERT_FALSE(previews_.empty());
    EXPECT_FALSE(previews_.front()) << "BEGIN first";
    EXPECT_TRUE(previews_.back()) << "END last";
    EXPECT_TRUE(std::any_of(commits_.begin(), commits_.end(), [](const Commit& c) { return !c.final_commit; }))
        << "a live report once the 33 ms interval passed";
    // The release must end the drag and put the axis back to -1, or later moves would still count
    // as part of it.
    EXPECT_FALSE(state().interaction.gizmo_drag_active);
    EXPECT_EQ(state().interaction.gizmo_drag_axis, -1);

    forget_previews();
    // The XY plane handle spans 26 to 56 px up and right of the pivot.
    drag({480.0f + 41.0f, 270.0f - 41.0f}, {480.0f + 41.0f + ppu, 270.0f - 41.0f - 3.0f * ppu});
    translation = finals("translation");
    ASSERT_EQ(translation.size(), 1u);
    // The press is at the middle of the handle, (26 + 56) / 2 = 41 px. From there the pointer goes
    // one unit right and three up.
    EXPECT_NEAR(translation[0].values[0], 1.0f, 1e-3f);
    EXPECT_NEAR(translation[0].values[1], 3.0f, 1e-3f);
}

TEST_F(GizmoPointerDrag, RotateAndUniformScale) {
    set_tool(VarevTransformTool::rotate);
    // The Z ring faces the camera, 140 px around the pivot (the X and Y rings are seen edge-on
    // as lines through it); a quarter turn clockwise on screen.
    drag({480.0f + 99.0f, 270.0f - 99.0f}, {480.0f + 99.0f, 270.0f + 99.0f});
    auto rotation = finals("rotation");
    ASSERT_EQ(rotation.size(), 1u);
    // (99, 99) is about 140 px from the pivot, so both ends lie on the ring. The pointer goes from
    // 45 degrees above the X direction to 45 below it, through the midpoint at 0: a turn of -90.
    EXPECT_NEAR(rotation[0].values[2], -90.0f, 1e-2f);

    forget_previews();
    set_tool(VarevTransformTool::scale);
    drag({490.0f, 270.0f}, {590.0f, 270.0f});  // 100 px right on the centre handle
    auto scale = finals("scale");
    ASSERT_EQ(scale.size(), 1u);
    // The press is 10 px from the pivot, within the centre handle, and the 100 px count from
    // there: e^(100 * 0.008) is about 2.2255.
    for (const float s : scale[0].values) EXPECT_NEAR(s, std::exp(0.8f), 1e-3f);
}

TEST_F(GizmoPointerDrag, DuplicateDragsSendNoPreviewAndRestoreTheOriginal) {
    const float ppu = pixels_per_unit();
    set_tool(VarevTransformTool::translate);
    drag({480.0f + 80.0f, 270.0f}, {480.0f + 80.0f + 2.0f * ppu, 270.0f}, kModifierOption);
    EXPECT_TRUE(previews_.empty()) << "a duplicate is never previewed on the server";
    ASSERT_FALSE(commits_.empty());
    // Live reports and the final commit alike must carry the flag, or the host could move the
    // original during the drag.
    for (const Commit& c : commits_) EXPECT_TRUE(c.duplicate);
    ASSERT_EQ(finals("translation").size(), 1u);
    EXPECT_NEAR(finals("translation")[0].values[0], 2.0f, 1e-3f);
    // Held until the end of the test body, and released before TearDown takes the same mutex.
    std::lock_guard lock(state().mutex);
    EXPECT_TRUE(state().interaction.active_previews.empty()) << "the original is shown where it was";
}

TEST_F(GizmoPointerDrag, SnappingFollowsTheSettingInvertedByControl) {
    const float ppu = pixels_per_unit();
    struct Case {
        bool enabled;
        std::uint32_t modifiers;
        bool snapped;
    };
    for (const Case& c : {Case{false, 0, false}, Case{true, 0, true}, Case{true, kControl, false}, Case{false, kControl, true}}) {
        // Without this the commits of the previous case would still be listed, and the count of
        // one final commit would fail.
        forget_previews();
        set_tool(VarevTransformTool::translate, c.enabled);
        {
            std::lock_guard lock(state().mutex);
            // Set after set_tool, which resets the increments.
            state().interaction.snap_settings.translate_increment = 0.5f;
        }
        drag({480.0f + 80.0f, 270.0f}, {480.0f + 80.0f + 1.3f * ppu, 270.0f}, c.modifiers);
        const auto translation = finals("translation");
        ASSERT_EQ(translation.size(), 1u);
        // 1.3 / 0.5 = 2.6 rounds to 3 steps, 1.5. The modifiers are the same for press, moves and
        // release, so inversion holds for the whole drag.
        EXPECT_NEAR(translation[0].values[0], c.snapped ? 1.5f : 1.3f, 1e-3f) << c.enabled << " " << c.modifiers;
    }
}

TEST_F(GizmoPointerDrag, APressOffTheHandlesStartsNoDragAndAPressWithoutTargetIsAClick) {
    set_tool(VarevTransformTool::translate);
    varev_renderer_pointer_down(100.0f, 100.0f, 0, 0);
    EXPECT_FALSE(state().interaction.gizmo_drag_active);
    // A press on no handle may still grow into a box selection, so it is held as pending until the
    // pointer moves or is released.
    EXPECT_TRUE(state().interaction.box_select_pending);
    varev_renderer_pointer_up(100.0f, 100.0f, 0, 0);

    varev_renderer_set_selection_paths({});
    // The same pixel, 80 px along the X arrow, starts a drag in the tests above; the empty
    // selection is what differs here.
    varev_renderer_pointer_down(560.0f, 270.0f, 0, 0);
    EXPECT_FALSE(state().interaction.gizmo_drag_active) << "no selection, no gizmo";
    varev_renderer_pointer_up(560.0f, 270.0f, 0, 0);
}

}  // namespace
}  // namespace tovel::runtime::testing
