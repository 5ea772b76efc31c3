/*
 * Feeds keys, gamepad, touch, tilt and pointer values through the public input functions and
 * checks what lands in the shared input state. Two kinds of values are kept apart: levels such as
 * keys_down, which follow the device, and edges such as jump_pressed, which stay set until a frame
 * consumes them. The fixture puts the renderer in a running game outside tool mode, since tool
 * mode turns some of this input away.
 */
#include "engine/interaction/game_input.hpp"

#include "engine/interaction/tests/interaction_fixture.hpp"

namespace tovel::runtime::testing {
namespace {

class GameInput : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        // Taken after the base SetUp has finished and held to the end, so the game state is
        // switched over as one step.
        std::lock_guard lock(state().mutex);
        state().tool_mode = false;
        state().simulation_playing = true;
        state().simulation_stopped = false;
        state().input = {};
        state().simulation_input_pending = false;
    }
    void TearDown() override {
        varev_renderer_set_runtime_comment_mode(false);
        {
            std::lock_guard lock(state().mutex);
            state().input = {};
        }
        InteractionTest::TearDown();
    }
};

TEST_F(GameInput, ResetNeedsTheCommandModifierOnKeyDown) {
    load(parent_and_child(2));
    const auto move_world = [&] {
        // Moves the parent away from its loaded x of 0 before each case, so a reading of 0
        // afterwards proves that the reset ran.
        std::lock_guard lock(state().mutex);
        state().world.entity_registry.try_get<RuntimeTransform>(StableEntityId{1})->translation[0] = 7.0f;
    };
    const auto world_x = [&] {
        std::lock_guard lock(state().mutex);
        return state().world.entity_registry.runtime_transform(StableEntityId{1})->translation[0];
    };
    // The modifiers are tested as a bit mask: 4 lacks the command bit and is refused, while
    // command combined with bit 1 still passes. A key release never resets, even with command
    // held.
    const std::tuple<bool, std::uint32_t, bool> cases[] = {
        {true, 0, false}, {false, kModifierCommand, false}, {true, 4, false}, {true, kModifierCommand | 1, true}};
    for (const auto& [down, modifiers, resets] : cases) {
        move_world();
        varev_renderer_key(static_cast<std::uint32_t>(VarevRendererKey::reset), down, modifiers);
        EXPECT_EQ(world_x() == 0.0f, resets) << down << " " << modifiers;
    }
}

TEST_F(GameInput, AJumpPressedAndReleasedBetweenFramesIsKeptAndDirectionsAreHeld) {
    varev_renderer_key(static_cast<std::uint32_t>(VarevRendererKey::jump), true, 0);
    varev_renderer_key(static_cast<std::uint32_t>(VarevRendererKey::jump), false, 0);
    // The press outlives the release, so a tap shorter than a frame still makes the character
    // jump, while the held flag in keys_down[6] is already false.
    EXPECT_TRUE(state().input.jump_pressed);
    EXPECT_FALSE(state().input.keys_down[6]);
    EXPECT_TRUE(state().simulation_input_pending);
    varev_renderer_key(static_cast<std::uint32_t>(VarevRendererKey::left), true, 0);
    EXPECT_TRUE(state().input.keys_down[2]);
    varev_renderer_key(99, true, 0);  // unknown keys change nothing and cannot index out of range
}

TEST(GamepadProcessing, RadialDeadZoneAndClamps) {
    VarevGamepadInput input;
    input.connected = true;
    // The dead zone is judged by stick length, here about 0.141, and zeroes both axes together.
    // The right stick has length 1.414 and is scaled to 1, which keeps its diagonal direction.
    input.left_stick = {0.1f, 0.1f};
    input.right_stick = {1.0f, 1.0f};
    input.left_trigger = 2.0f;
    input.right_trigger = std::nanf("");
    const VarevGamepadInput out = processed_gamepad_input(input);
    EXPECT_EQ(out.left_stick, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_NEAR(std::hypot(out.right_stick[0], out.right_stick[1]), 1.0f, 1e-6f);
    EXPECT_EQ(out.left_trigger, 1.0f);
    EXPECT_EQ(out.right_trigger, 0.0f);
    // The trigger still holds 2, but a disconnected pad reports zero for it.
    input.connected = false;
    EXPECT_EQ(processed_gamepad_input(input).left_trigger, 0.0f);
}

TEST_F(GameInput, ATriggerCrossing0Point2GivesOnePressedEdge) {
    VarevGamepadInput pad;
    pad.connected = true;
    pad.right_trigger = 0.1f;
    varev_renderer_gamepad_input(pad);
    EXPECT_FALSE(state().input.primary_pressed);
    pad.right_trigger = 0.25f;
    pad.buttons = 1;
    varev_renderer_gamepad_input(pad);
    EXPECT_TRUE(state().input.primary_pressed);
    EXPECT_TRUE(state().input.jump_pressed) << "A newly pressed";
    {
        std::lock_guard lock(state().mutex);
        // With the trigger still at 0.25, a second identical input must not set the flag again: an
        // edge comes from comparing with the previous pad state, not from being above 0.2.
        state().input.primary_pressed = false;  // as the frame clears it
    }
    varev_renderer_gamepad_input(pad);
    EXPECT_FALSE(state().input.primary_pressed);
    pad.right_trigger = 0.0f;
    varev_renderer_gamepad_input(pad);
    EXPECT_TRUE(state().input.primary_released);
}

TEST_F(GameInput, TouchTiltAndPointerValuesAreClampedAndNanCountsAsZero) {
    // Position is limited to 0..1, so (2, -1) becomes (1, 0). The delta is not limited to that
    // range: its 3 passes through and just the NaN turns into 0. Position, delta and tap count are
    // stored even though the touch is inactive.
    varev_renderer_touch_input(false, 2.0f, -1.0f, 0.8f, 0.8f, std::nanf(""), 3.0f, 2);
    EXPECT_EQ(state().input.touch_axis, (std::array<float, 2>{0.0f, 0.0f})) << "an inactive touch has no stick";
    EXPECT_EQ(state().input.touch_position, (std::array<float, 2>{1.0f, 0.0f}));
    EXPECT_EQ(state().input.touch_delta, (std::array<float, 2>{0.0f, 3.0f}));
    EXPECT_EQ(state().input.tap_count, 2u);
    // Tilt is limited to -1..1 on each axis, so -4 becomes -1.
    varev_renderer_set_tilt(-4.0f, std::nanf(""), 0.5f);
    EXPECT_EQ(state().input.tilt, (std::array<float, 3>{-1.0f, 0.0f, 0.5f}));
    varev_renderer_pointer_delta(std::nanf(""), 2.0f);
    EXPECT_EQ(state().input.pointer_delta, (std::array<float, 2>{0.0f, 2.0f}));
}

TEST_F(GameInput, ToolModeKeepsUiPointersAndCommentModeOff) {
    {
        std::lock_guard lock(state().mutex);
        state().tool_mode = true;
    }
    EXPECT_FALSE(varev_renderer_ui_pointer_down(10.0f, 10.0f, 1));
    varev_renderer_set_runtime_comment_mode(true);
    EXPECT_FALSE(varev_renderer_runtime_comment_mode());
    {
        std::lock_guard lock(state().mutex);
        state().tool_mode = false;
        // A capture request is left waiting on purpose: once comment mode is on, taking it must
        // return false, because the user needs a free pointer to click on a place.
        state().interaction.pointer_capture_request = true;
    }
    varev_renderer_set_runtime_comment_mode(true);
    EXPECT_TRUE(varev_renderer_runtime_comment_mode());
    EXPECT_EQ(state().status_text, "Click an object or place in the game to comment");
    EXPECT_FALSE(varev_renderer_take_pointer_capture_request());
    EXPECT_FALSE(varev_renderer_runtime_paused());
}

}  // namespace
}  // namespace tovel::runtime::testing
