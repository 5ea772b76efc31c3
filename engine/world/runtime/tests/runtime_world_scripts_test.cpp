#include "engine/world/runtime/tests/runtime_world_test_support.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using namespace test;

double world_number(RuntimeWorld& world, const std::string& key) {
    const LuaNativeState state = world.script_system.capture_native_state();
    const auto found = state.world_values.find("global:" + key);
    return found != state.world_values.end() && std::holds_alternative<double>(found->second)
               ? std::get<double>(found->second)
               : -1.0;
}

ComponentRecord audio(std::uint64_t asset) {
    AudioSource source;
    source.asset_id = StableAssetId{asset};
    return record_of(source);
}

// A system module that views every entity with an AudioSource and moves it
// through its RuntimeTransform handle, in a world with bodies falling onto a
// floor: scripts, jobs, hierarchy and physics in one tick.
TEST(ScriptedWorld, SystemModuleMovesViewedEntitiesBesidePhysics) {
    SceneBuilder scene;
    scene.floor(9);
    scene.entity(1, {record_of(transform_at(0, 3, 0)), record_of(dynamic_box({1, 1, 1})), audio(5)});
    scene.at(2, {10, 0, 0});
    scene.entity(3, {record_of(transform_at(1, 0, 0)), audio(6)}, 2);
    scene.entity(4, {record_of(transform_at(0, 0, 5)), audio(7)});
    scene.module("mover", system_module("local n = 0\n"
                                        "for e, t, a in world:view('RuntimeTransform', 'AudioSource') do\n"
                                        "  n = n + 1\n"
                                        "  t.translation_y = t.translation_y + 2\n"
                                        "end\n"
                                        "world:state_set('seen', n)\n"
                                        "world:state_add('ticks', 1)",
                                        "{ reads = { 'RuntimeTransform', 'AudioSource' }, "
                                        "writes = { 'RuntimeTransform' } }"));
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    ASSERT_TRUE(world.script_system.diagnostics().empty()) << world.script_system.diagnostics()[0].message;
    for (int i = 0; i < 120; ++i) {
        world.tick(1.0f / 60.0f);
    }
    ASSERT_TRUE(world.script_system.diagnostics().empty()) << world.script_system.diagnostics()[0].message;
    EXPECT_EQ(world_number(world, "seen"), 3.0);
    EXPECT_EQ(world_number(world, "ticks"), 120.0);
    // Handle writes act on the local pose each tick, over the reset base pose.
    expect_vec_near(pose_of(world, 3).translation, {11, 2, 0});
    expect_vec_near(pose_of(world, 4).translation, {0, 2, 5});
    // The body keeps the pose physics gives it: resting on the floor.
    EXPECT_NEAR(pose_of(world, 1).translation[1], 0.5f, 0.02f);

    // The script's values travel with a capture and come back with it.
    const RuntimeStateFrame saved = world.capture_state();
    for (int i = 0; i < 10; ++i) world.tick(1.0f / 60.0f);
    EXPECT_EQ(world_number(world, "ticks"), 130.0);
    std::string error;
    ASSERT_TRUE(world.restore_state(saved, &error)) << error;
    EXPECT_EQ(world_number(world, "ticks"), 120.0);
    world.tick(1.0f / 60.0f);
    EXPECT_EQ(world_number(world, "ticks"), 121.0);

    // Resetting the game runs the scripts from the authored state again.
    world.reset_game();
    EXPECT_EQ(world_number(world, "ticks"), -1.0);
    expect_vec_near(pose_of(world, 1).translation, {0, 3, 0});
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

using namespace test;

std::string world_text(RuntimeWorld& world, const std::string& key) {
    const LuaNativeState state = world.script_system.capture_native_state();
    const auto found = state.world_values.find("global:" + key);
    return found != state.world_values.end() && std::holds_alternative<std::string>(found->second)
               ? std::get<std::string>(found->second)
               : "<none>";
}

// One script tick that casts a ray at a resting box, kicks what it hit,
// spawns a copy of another entity and asks for the next scene, all in a
// 5 ms frame that on its own would take no physics step.
TEST(ScriptedWorld, ScriptRequestsReachTheWorldInTheSameTick) {
    SceneBuilder scene;
    scene.floor(9);
    scene.body(1, {0, 0.5f, 0}, dynamic_box({1, 1, 1}));
    scene.at(5, {20, 0, 0});
    scene.module("kick", system_module("if world:state_get('done') then return end\n"
                                       "world:state_set('done', true)\n"
                                       "local hit = world:raycast({ 0, 10, 0 }, { 0, -1, 0 }, 20)\n"
                                       "if hit then\n"
                                       "  world:state_set('hit', hit.entity.path)\n"
                                       "  world:apply_impulse(hit.entity, 5, 0, 0)\n"
                                       "end\n"
                                       "world:spawn('/World/e5')\n"
                                       "world:load_scene('Scenes/Next.usda')",
                                       "{ reads = { 'RigidBody' }, writes = { 'RuntimePhysicsControl' } }"));
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    (void)world.consume_runtime_structure_changed();
    const std::size_t entities_before = world.entity_registry.entities_by_id.size();

    world.tick(0.005f);
    ASSERT_TRUE(world.script_system.diagnostics().empty()) << world.script_system.diagnostics()[0].message;
    EXPECT_EQ(world_text(world, "hit"), "/World/e1");
    EXPECT_GT(pose_of(world, 1).translation[0], 0.0f);  // stepped in this very tick
    const auto velocity = world.physics_system.linear_velocity(world.entity_registry, StableEntityId{1});
    ASSERT_TRUE(velocity.has_value());
    EXPECT_NEAR((*velocity)[0], 5.0f, 0.5f);
    EXPECT_EQ(world.entity_registry.entities_by_id.size(), entities_before + 1);
    EXPECT_TRUE(world.consume_runtime_structure_changed());
    EXPECT_FALSE(world.consume_runtime_structure_changed());
    const std::vector<LuaSceneRequest> scenes = world.take_scene_requests();
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_TRUE(world.take_scene_requests().empty());

    world.tick(0.005f);
    EXPECT_FALSE(world.consume_runtime_structure_changed());
}

struct ScriptStepCase {
    const char* label;
    bool jump;
    const char* body;
    int steps;
};

class ScriptImmediateStep : public ::testing::TestWithParam<ScriptStepCase> {};

TEST_P(ScriptImmediateStep, NeedsJumpOrRequestWithAVelocityCommand) {
    SceneBuilder scene;
    StepProbe::add_to(scene);
    scene.floor(9);
    scene.body(1, {0, 0.5f, 0}, dynamic_box({1, 1, 1}));
    scene.module("steer", system_module(GetParam().body, "{ writes = { 'RuntimePhysicsControl' } }"));
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    StepProbe probe;
    probe.steps_since_last(world);
    world.set_jump_pressed(GetParam().jump);
    world.tick(0.005f);
    ASSERT_TRUE(world.script_system.diagnostics().empty()) << world.script_system.diagnostics()[0].message;
    EXPECT_EQ(probe.steps_since_last(world), GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(
    ScriptedWorld, ScriptImmediateStep,
    ::testing::Values(ScriptStepCase{"jump_and_velocity", true, "world:set_linear_velocity('/World/e1', 2, 0, 0)", 1},
                      ScriptStepCase{"velocity_without_jump", false, "world:set_linear_velocity('/World/e1', 2, 0, 0)", 0},
                      ScriptStepCase{"jump_without_command", true, "local x = 1", 0},
                      ScriptStepCase{"impulse_requests_its_own_step", false, "world:apply_impulse('/World/e1', 1, 0, 0)", 1}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tovel
