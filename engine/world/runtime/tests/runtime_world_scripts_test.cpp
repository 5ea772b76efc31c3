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
