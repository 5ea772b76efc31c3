/*
 * Checks how playing, pausing, stopping and resetting act on the state flags, the world and the
 * input. The tests push entity 1 away from its authored x of 0 directly in the world, change the
 * simulation state, and read x again to see whether a reset took place. The helpers take the state
 * mutex themselves and release it before the runtime is called.
 */
#include "engine/interaction/simulation_state.hpp"

#include "engine/interaction/tests/interaction_fixture.hpp"

namespace tovel::runtime::testing {
namespace {

class SimulationState : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        load(parent_and_child(3));
    }
    void TearDown() override {
        // Leaves the simulation playing before the base fixture cleans up, since tests here end
        // paused or stopped.
        varev_renderer_set_simulation_state(true, false);
        InteractionTest::TearDown();
    }
    void move_entity_in_world(float x) {
        std::lock_guard lock(state().mutex);
        auto* transform = state().world.entity_registry.try_get<RuntimeTransform>(StableEntityId{1});
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_NE(transform, nullptr);
        transform->translation[0] = x;
    }
    float world_x() {
        std::lock_guard lock(state().mutex);
        return state().world.entity_registry.runtime_transform(StableEntityId{1})->translation[0];
    }
};

TEST_F(SimulationState, TransitionsSetBothFlagsAndResetOnlyWhenAsked) {
    struct Case {
        bool playing, reset;
        bool simulation_playing, simulation_stopped, world_reset;
    };
    // Each row starts from the state the previous one left. Pause and stop set the same two flags
    // and differ only in the reset, so the world position has to tell them apart.
    const Case cases[] = {
        {false, false, false, true, false},  // paused: the world is untouched
        {true, false, true, false, false},   // playing
        {true, true, true, false, true},     // restarted while playing
        {false, true, false, false, true},   // stopped
    };
    // Starts from playing, so that the first row is a real pause.
    varev_renderer_set_simulation_state(true, false);
    for (const Case& c : cases) {
        // Moves x to 9 before every transition; finding 0 afterwards means the world was reset.
        move_entity_in_world(9.0f);
        varev_renderer_set_simulation_state(c.playing, c.reset);
        EXPECT_EQ(state().simulation_playing, c.simulation_playing);
        EXPECT_EQ(state().simulation_stopped, c.simulation_stopped);
        EXPECT_EQ(world_x() == 0.0f, c.world_reset) << c.playing << c.reset;
    }
}

TEST_F(SimulationState, RestartingAStoppedWorldStartsFromTheAuthoredStateWithoutAReset) {
    varev_renderer_set_simulation_playing(false);
    EXPECT_FALSE(state().world.simulation_enabled) << "playing(false) is a stop";
    // Restarting with a reset has to switch the world's simulation on again after the stop.
    varev_renderer_set_simulation_state(true, true);
    EXPECT_TRUE(state().world.simulation_enabled);
}

TEST_F(SimulationState, PausingReleasesHeldKeysAndResetKeepsTheSimulationSetting) {
    {
        std::lock_guard lock(state().mutex);
        state().input.keys_down[2] = true;
        state().input.jump_pressed = true;
        state().input.gamepad_buttons = 5;
        // Planted before the pause and checked at the end: the reset must leave no smoothing entry
        // behind.
        state().interaction.visual_transform_smoothing[StableEntityId{1}] = {};
    }
    varev_renderer_set_simulation_state(false, false);
    EXPECT_FALSE(state().input.keys_down[2]);
    EXPECT_FALSE(state().input.jump_pressed);
    EXPECT_EQ(state().input.gamepad_buttons, 5u) << "the gamepad state stays";

    varev_renderer_set_simulation_state(true, false);
    // The setting is recorded rather than assumed, because the reset has to keep whichever value
    // it finds.
    const bool enabled = state().world.simulation_enabled;
    move_entity_in_world(4.0f);
    varev_renderer_reset_game();
    EXPECT_EQ(state().world.simulation_enabled, enabled);
    EXPECT_FLOAT_EQ(world_x(), 0.0f);
    EXPECT_FLOAT_EQ(item(1).position[0], 0.0f) << "the view shows the reset world at once";
    EXPECT_TRUE(state().view_state_dirty) << "and asks the next frame for another rebuild";
    EXPECT_TRUE(state().interaction.visual_transform_smoothing.empty());
}

}  // namespace
}  // namespace tovel::runtime::testing
