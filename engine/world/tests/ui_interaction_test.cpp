/*
 * Drives the UI system with pointer presses, moves, releases and cancels, and checks what reaches
 * the game: held buttons, one-shot flags, queued actions, stick vectors, hover, focus and tints.
 * Scenes are built first and then prepared, because the pointer calls work on elements that have
 * been laid out. A press captures the element under it for that pointer id, and later moves and
 * releases of the same id are resolved against the capture rather than the position. One-shot
 * flags stay up until they are cleared, so several tests clear them midway to tell a new edge from
 * an old one.
 */
#include "engine/world/ui_system.hpp"

#include "engine/world/tests/ui_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel {
namespace {

using test::canvas_of;
using test::id;
using test::UiScene;

// Canvas 1 has a 100 by 100 design size and prepare() uses a 100 by 100 viewport, so the scale is
// 1 and pointer coordinates can be read straight off the button rectangles.
class UiInteractionTest : public ::testing::Test {
protected:
    void SetUp() override { scene.canvas(1, canvas_of(100, 100)); }
    void prepare() { scene.prepare(); }
    bool down(float x, float y, std::uint64_t p) { return scene.ui.pointer_down(scene.reg, x, y, p); }
    bool move(float x, float y, std::uint64_t p) { return scene.ui.pointer_move(scene.reg, x, y, p); }
    bool up(float x, float y, std::uint64_t p) { return scene.ui.pointer_up(scene.reg, x, y, p); }
    // Takes the frame by value, so a call without arguments shows just what the UI contributes,
    // while a passed frame shows how the UI merges with input that is already there.
    RuntimeInputFrame gameplay(RuntimeInputFrame frame = {}) {
        scene.ui.apply_gameplay_input(scene.reg, frame);
        return frame;
    }
    // Dereferences without a check, so the entity must already have its runtime interaction state.
    // A missing one is undefined behaviour, not a failed expectation.
    const RuntimeUiInteraction& state(std::uint64_t e) { return *scene.reg.try_get<RuntimeUiInteraction>(id(e)); }
    UiScene scene;
};

// The primary input counts as held while at least one pointer holds a primary button. The pressed
// flag belongs to the first press and the released flag to the last release, whichever buttons are
// involved.
TEST_F(UiInteractionTest, TwoTouchesOnPrimaryButtonsRaiseOneShotsOnce) {
    scene.button(10, 1, {0, 0, 20, 20}, "input.primary");
    scene.button(11, 1, {50, 0, 20, 20}, "input.primary");
    prepare();
    EXPECT_TRUE(down(5, 5, 1));
    EXPECT_TRUE(scene.ui.primary_pressed);
    // Drops the flag from touch 1; otherwise the check after the second press could not tell
    // whether touch 2 had raised it again.
    scene.ui.clear_gameplay_one_shots();
    EXPECT_TRUE(down(55, 5, 2));
    EXPECT_FALSE(scene.ui.primary_pressed);  // already held by touch 1
    EXPECT_TRUE(gameplay().primary_down);
    EXPECT_TRUE(up(5, 5, 1));
    EXPECT_FALSE(scene.ui.primary_released);  // touch 2 still holds one
    EXPECT_TRUE(up(55, 5, 2));
    EXPECT_TRUE(scene.ui.primary_released);
    EXPECT_FALSE(gameplay().primary_down);
}

TEST_F(UiInteractionTest, ActionsQueueOnlyForReleasesOverThePressedElement) {
    scene.button(10, 1, {0, 0, 20, 20}, "input.primary");
    scene.button(11, 1, {50, 0, 20, 20}, "open.menu");
    prepare();
    down(5, 5, 1);
    // The release still counts as handled at (90, 90), where there is no button, because pointer 1
    // captured button 10. The input is let go, but no action is queued.
    EXPECT_TRUE(up(90, 90, 1));  // released outside
    EXPECT_TRUE(scene.ui.primary_released);
    EXPECT_TRUE(scene.ui.take_actions().empty());

    down(5, 5, 1);
    up(6, 6, 1);
    down(55, 5, 2);
    up(55, 5, 2);
    // Events come out in release order, and taking them empties the queue.
    EXPECT_EQ(scene.ui.take_actions(),
              (std::vector<UiActionEvent>{{id(10), "input.primary"}, {id(11), "open.menu"}}));
    EXPECT_TRUE(scene.ui.pending_actions.empty());
    // A pointer that never went down.
    EXPECT_FALSE(up(90, 90, 7));
    // Pointer 8 was not pressed either, but it is over button 11, so the call reports a hit.
    // Without a matching press there is still no action.
    EXPECT_TRUE(up(55, 5, 8));
    EXPECT_TRUE(scene.ui.take_actions().empty());
}

// Both buttons cover the same square, so the order decides: 11 comes after 10 and lies on top.
TEST_F(UiInteractionTest, HitTestSkipsDisabledElementsAndIncludesEdges) {
    scene.button(10, 1, {0, 0, 20, 20}, "below");
    scene.button(11, 1, {0, 0, 20, 20}, "above");
    prepare();
    EXPECT_EQ(scene.ui.hit_test(scene.reg, 10, 10), id(11));
    EXPECT_EQ(scene.ui.hit_test(scene.reg, 20, 20), id(11));   // right and bottom edges
    EXPECT_EQ(scene.ui.hit_test(scene.reg, 0, 0), id(11));
    EXPECT_EQ(scene.ui.hit_test(scene.reg, 20.01f, 10), StableEntityId{});
    EXPECT_TRUE(scene.ui.set_enabled(scene.reg, id(11), false));
    prepare();
    EXPECT_EQ(scene.ui.hit_test(scene.reg, 10, 10), id(10));
    // Disabling without a relayout also takes effect at once.
    scene.reg.try_get<UiInteraction>(id(10))->interaction_enabled = false;
    EXPECT_EQ(scene.ui.hit_test(scene.reg, 10, 10), StableEntityId{});
    EXPECT_FALSE(down(10, 10, 1));
    EXPECT_TRUE(scene.ui.pointer_captures.empty());
}

// The button spans 10 to 50 on both axes, but its parent clips at 30. The point (31, 31) is inside
// the button's own rectangle and still misses.
TEST_F(UiInteractionTest, HitTestRespectsTheClipEdge) {
    UiLayout clipper = test::sized(30, 30);
    clipper.position = 1;
    clipper.clip_children = true;
    scene.element(5, 1, clipper);
    scene.button(10, 5, {10, 10, 40, 40}, "clipped");
    prepare();
    EXPECT_EQ(scene.ui.hit_test(scene.reg, 30, 30), id(10));  // on the clip's edge
    EXPECT_EQ(scene.ui.hit_test(scene.reg, 31, 31), StableEntityId{});
}

// Centres a 32 pixel knob in a 64 pixel stick: (64 - 32) / 2 = 16 on each side. The visual gives
// it a draw command, and as a child of the stick it is emitted after it, so tests find it at the
// back of the list.
void add_knob(UiScene& scene, std::uint64_t knob, std::uint64_t stick) {
    UiLayout layout = test::sized(32, 32);
    layout.position = 1;
    layout.left = test::px(16);
    layout.top = test::px(16);
    scene.element(knob, stick, layout);
    scene.add(knob, UiVisual{});
}

// Output is rescaled past the dead zone rather than cut off. The 0.55 case fits a zone of 0.1:
// (0.55 - 0.1) / (1 - 0.1) = 0.5, so the value rises from zero at the zone's edge and reaches 1 at
// the rim.
TEST_F(UiInteractionTest, StickDeadZoneAndTravel) {
    scene.button(10, 1, {0, 0, 64, 64}, "input.move.stick");
    add_knob(scene, 11, 10);
    prepare();
    struct Case {
        float dx, dy;  // as fractions of the 32-pixel radius
        float expected_length;
    };
    const Case cases[] = {
        {0, 0, 0},       // centre
        {0.05f, 0, 0},   // inside the dead zone
        {0.55f, 0, 0.5f},
        {0, -1, 1},      // the rim
        {2, 2, 1},       // beyond the rim, dragged out after the press
    };
    for (const Case& c : cases) {
        // Each case presses at the centre and then drags. The last case ends at (96, 96), outside
        // the 64 pixel button, and a press there would capture nothing.
        ASSERT_TRUE(down(32, 32, 1));
        move(32 + c.dx * 32, 32 + c.dy * 32, 1);
        const auto v = scene.ui.pointer_sticks.at(1);
        EXPECT_NEAR(std::hypot(v[0], v[1]), c.expected_length, 1e-5f) << c.dx << "," << c.dy;
        // The knob moves at most a quarter of the stick's size.
        const UiDrawCommand& knob = scene.ui.draw_commands.back();
        ASSERT_EQ(knob.entity, id(11));
        EXPECT_LE(std::hypot(knob.layout.rect.x - 16, knob.layout.rect.y - 16), 16.0f + 1e-4f);
        // The drawn offset follows the rescaled vector, not the raw finger position. A length of
        // 0.5 to the right puts the knob at 16 + 0.5 * 16 = 24.
        EXPECT_NEAR(knob.layout.rect.x, 16 + v[0] * 16, 1e-4f);
        EXPECT_NEAR(knob.layout.rect.y, 16 + v[1] * 16, 1e-4f);
        EXPECT_TRUE(up(32, 32, 1));
        EXPECT_EQ(scene.ui.draw_commands.back().layout.rect.x, 16.0f);  // recentred
    }
    EXPECT_EQ(scene.layout(11)->rect.x, 16.0f);  // the laid-out place never moves
}

// The press at (64, 32) is on the right rim, giving a vector of (1, 0) and a knob at 16 + 16 = 32.
// A rebuild lays the knob out at 16 again, so the held offset has to be applied once more.
TEST_F(UiInteractionTest, KnobSurvivesARebuildWhileHeld) {
    scene.button(10, 1, {0, 0, 64, 64}, "input.move.stick");
    add_knob(scene, 11, 10);
    prepare();
    down(64, 32, 1);
    scene.ui.invalidate();
    prepare();
    EXPECT_NEAR(scene.ui.draw_commands.back().layout.rect.x, 32.0f, 1e-4f);
    // Holding on while the finger leaves keeps steering.
    EXPECT_TRUE(move(32, 200, 1));
    EXPECT_NEAR(scene.ui.pointer_sticks.at(1)[1], 1.0f, 1e-5f);
}

// Opposite move buttons add up to zero instead of the later one winning.
TEST_F(UiInteractionTest, MoveButtonsAndStickFeedTheKeyboardAxis) {
    scene.button(10, 1, {0, 0, 10, 10}, "input.move.left");
    scene.button(11, 1, {20, 0, 10, 10}, "input.move.right");
    scene.button(12, 1, {0, 40, 60, 60}, "input.move.stick");
    prepare();
    down(5, 5, 1);
    down(25, 5, 2);
    EXPECT_EQ(gameplay().keyboard_axis, (std::array<float, 2>{0, 0}));
    up(25, 5, 2);
    EXPECT_EQ(gameplay().keyboard_axis, (std::array<float, 2>{-1, 0}));
    up(5, 5, 1);
    // The stick's centre is (30, 70) and its radius 30, so (30, 40) is the top rim. Screen y grows
    // downwards while the keyboard axis grows upwards, hence +1.
    down(30, 40, 3);  // the stick pushed straight up
    const RuntimeInputFrame frame = gameplay();
    EXPECT_NEAR(frame.keyboard_axis[0], 0.0f, 1e-6f);
    EXPECT_NEAR(frame.keyboard_axis[1], 1.0f, 1e-6f);
    // The clamp also holds what the frame already had.
    RuntimeInputFrame busy;
    // The stick is still held and adds (0, 1): 0.9 + 1 is clamped to 1, while 0.5 + 0 passes
    // through unchanged.
    busy.keyboard_axis = {0.5f, 0.9f};
    EXPECT_EQ(gameplay(busy).keyboard_axis, (std::array<float, 2>{0.5f, 1.0f}));
}

TEST_F(UiInteractionTest, LookStickDeltaIsClampedInTime) {
    scene.button(10, 1, {0, 0, 40, 40}, "input.look.stick");
    prepare();
    down(40, 20, 1);  // full deflection to the right
    RuntimeInputFrame frame;
    scene.ui.apply_gameplay_look(scene.reg, frame, 0.25f);
    EXPECT_NEAR(frame.look_delta[0], 15.0f, 1e-4f);
    EXPECT_NEAR(frame.look_delta[1], 0.0f, 1e-6f);
    // Look input accumulates in the same frame object. A negative time step adds nothing, so the
    // total stays at 15 rather than turning back.
    scene.ui.apply_gameplay_look(scene.reg, frame, -1.0f);
    EXPECT_NEAR(frame.look_delta[0], 15.0f, 1e-4f);
}

// Reading a one-shot does not consume it, so consecutive frames built before the clear all see the
// jump. After the clear the button is still held, yet holding alone does not raise the flag again.
TEST_F(UiInteractionTest, OneShotsMergeIntoEveryFrameUntilCleared) {
    scene.button(10, 1, {0, 0, 10, 10}, "input.jump");
    prepare();
    down(5, 5, 1);
    EXPECT_TRUE(gameplay().jump_pressed);
    EXPECT_TRUE(gameplay().jump_pressed);
    scene.ui.clear_gameplay_one_shots();
    EXPECT_FALSE(gameplay().jump_pressed);
}

// When a gamepad hides the canvas under a held button, the capture and the pressed state go away
// at once, before the next prepare(). Neither a press nor a release one-shot is left behind for
// gameplay.
TEST_F(UiInteractionTest, GamepadChangeReleasesPointersAndDropsReleaseFlags) {
    UiCanvas pad_hidden = canvas_of(100, 100);
    pad_hidden.hide_when_gamepad_connected = true;
    scene.canvas(2, pad_hidden);
    scene.button(10, 2, {0, 0, 10, 10}, "input.primary");
    prepare();
    down(5, 5, 1);
    scene.ui.set_input_capabilities(scene.reg, false, true);
    EXPECT_TRUE(scene.ui.pointer_captures.empty());
    EXPECT_FALSE(scene.ui.primary_released);
    EXPECT_TRUE(scene.ui.primary_pressed == false);
    EXPECT_FALSE(state(10).pressed);
    prepare();
    EXPECT_EQ(scene.layout(10), nullptr);
    EXPECT_FALSE(down(5, 5, 1));
    scene.ui.set_input_capabilities(scene.reg, false, false);
    prepare();
    EXPECT_TRUE(down(5, 5, 1));
}

TEST_F(UiInteractionTest, CancelRaisesReleasesButQueuesNoAction) {
    scene.button(10, 1, {0, 0, 10, 10}, "input.secondary");
    prepare();
    down(5, 5, 1);
    scene.ui.pointer_cancel(scene.reg, 1);
    EXPECT_TRUE(scene.ui.secondary_released);
    EXPECT_TRUE(scene.ui.pending_actions.empty());
    EXPECT_FALSE(state(10).pressed);
    scene.ui.pointer_cancel(scene.reg, 99);  // never pressed: harmless
    down(5, 5, 2);
    // Clears the flag raised by the first cancel, so the check below can only be met by the cancel
    // without an id, which covers all pointers.
    scene.ui.clear_gameplay_one_shots();
    scene.ui.pointer_cancel(scene.reg, std::nullopt);
    EXPECT_TRUE(scene.ui.secondary_released);
    EXPECT_TRUE(scene.ui.pointer_hovers.empty());
}

// State tints are applied to the existing draw commands. The base channel is 0.5, so hovering
// gives 0.54 and pressing 0.44. The revision goes up to announce the new colours, while dirty
// stays false because no rectangle changed.
TEST_F(UiInteractionTest, HoverAndPressRetintWithoutARelayout) {
    scene.button(10, 1, {0, 0, 10, 10}, "go");
    prepare();
    const Rgba base = scene.ui.draw_commands.back().color;
    const std::uint64_t revision = scene.ui.revision;
    EXPECT_TRUE(move(5, 5, 1));
    EXPECT_TRUE(state(10).hovered);
    EXPECT_NEAR(scene.ui.draw_commands.back().color[0], base[0] * 1.08f, 1e-6f);
    EXPECT_EQ(scene.ui.revision, revision + 1);
    down(5, 5, 1);
    EXPECT_NEAR(scene.ui.draw_commands.back().color[0], base[0] * 0.88f, 1e-6f);  // pressed wins
    up(5, 5, 1);
    move(80, 80, 1);
    // Repeating a move over empty space changes no hover and hits nothing, so it reports false.
    EXPECT_FALSE(move(80, 80, 1));
    EXPECT_NEAR(scene.ui.draw_commands.back().color[0], base[0], 1e-6f);
    EXPECT_FALSE(scene.ui.dirty);
    // A press at emission time is baked into the next rebuild's colour.
    down(5, 5, 2);
    scene.ui.invalidate();
    prepare();
    EXPECT_TRUE(scene.ui.draw_commands.back().pressed);
    EXPECT_NEAR(scene.ui.draw_commands.back().color[0], base[0] * 0.88f, 1e-6f);
}

TEST_F(UiInteractionTest, FocusMovesOnlyToFocusableEnabledElements) {
    scene.button(10, 1, {0, 0, 10, 10}, "a");
    scene.button(11, 1, {20, 0, 10, 10}, "b", /*focusable=*/false);
    prepare();
    EXPECT_TRUE(scene.ui.focus(scene.reg, id(10)));
    EXPECT_FALSE(scene.ui.focus(scene.reg, id(11)));
    EXPECT_TRUE(state(10).focused);
    down(25, 5, 1);  // pressing a non-focusable element leaves the focus
    EXPECT_TRUE(state(10).focused);
    EXPECT_FALSE(scene.ui.focus(scene.reg, id(77)));
    // The new button has to be laid out before a press at (45, 5) can land on it, hence the
    // invalidate and prepare.
    scene.button(12, 1, {40, 0, 10, 10}, "c");
    scene.ui.invalidate();
    prepare();
    down(45, 5, 2);
    EXPECT_TRUE(state(12).focused);
    EXPECT_FALSE(state(10).focused);
}

TEST_F(UiInteractionTest, SettersMarkTheLayoutDirty) {
    scene.button(10, 1, {0, 0, 10, 10}, "a");
    UiText text;
    text.text = "old";
    scene.add(10, text);
    prepare();
    EXPECT_TRUE(scene.ui.set_text(scene.reg, id(10), "new"));
    EXPECT_TRUE(scene.ui.dirty);
    prepare();
    EXPECT_EQ(scene.ui.draw_commands.back().text, "new");
    EXPECT_TRUE(scene.ui.set_visible(scene.reg, id(10), false));
    prepare();
    EXPECT_TRUE(scene.ui.draw_commands.empty());
    // The setters report false when the entity lacks the component they change, as canvas 1 does
    // for text and interaction, or when the entity does not exist, as with 77.
    EXPECT_FALSE(scene.ui.set_text(scene.reg, id(1), "no text here"));
    EXPECT_FALSE(scene.ui.set_visible(scene.reg, id(77), true));
    EXPECT_FALSE(scene.ui.set_enabled(scene.reg, id(1), true));
}

// Destroying an entity does not notify the UI, so the capture outlives it until the release
// arrives. That release cleans up the capture but raises no one-shot, and the input no longer
// counts as held.
TEST_F(UiInteractionTest, ReleaseOfAVanishedElementDropsThePointer) {
    scene.button(10, 1, {0, 0, 10, 10}, "input.primary");
    prepare();
    down(5, 5, 1);
    scene.reg.destroy_entity(id(10));
    EXPECT_FALSE(up(5, 5, 1));
    EXPECT_TRUE(scene.ui.pointer_captures.empty());
    EXPECT_FALSE(scene.ui.primary_released);
    EXPECT_FALSE(gameplay().primary_down);
}

}  // namespace
}  // namespace tovel
