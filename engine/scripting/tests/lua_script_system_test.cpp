/*
 * Checks what a LuaScriptSystem keeps, hands over or rebuilds between ticks: its native state, the
 * queues that callers take from, and its modules across reset, patch and move. Lua source added to
 * a ScriptWorld becomes a module at load(), tick() runs its update, and the script leaves results
 * as world values that number() reads back. Where a test needs a condition that its script does
 * not create, it writes the queue, counter or cache straight into impl(). Entities, assets and
 * modules go in before load().
 */
#include "engine/scripting/tests/script_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovel {
namespace {

using test::ScriptWorld;
using test::system_module;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string random_module() {
    return system_module("world:state_set('r' .. math.tointeger(world:state_add('n')), tovel.random())");
}

TEST(NativeState, RandomSequenceRepeatsFromTheCapturedPoint) {
    ScriptWorld world;
    world.add_module("m", random_module());
    world.load();
    world.tick();
    // Taken after one draw, so r2 and r3 below are the draws that the restored system has to
    // repeat.
    const LuaNativeState captured = world.scripts.capture_native_state();
    world.tick();
    world.tick();
    const double second = world.number("r2");
    const double third = world.number("r3");

    world.load();  // as a restore does: a fresh load, then the native state
    world.scripts.restore_native_state(captured);
    world.tick();
    world.tick();
    EXPECT_EQ(world.number("r2"), second);
    EXPECT_EQ(world.number("r3"), third);
}

TEST(NativeState, RandomStartsAtTheXorshiftOfOne) {
    ScriptWorld world;
    world.add_module("m", random_module());
    world.load();
    world.tick();
    // The generator state starts at 1. Shifting left by 13 and xoring gives 8193, the right shift
    // by 17 adds nothing, and the left shift by 5 gives 8193 ^ 262176 = 270369. Dividing by 2^32 -
    // 1 scales that to at most 1.
    EXPECT_EQ(world.number("r1"), 270369.0 / 4294967295.0);
}

TEST(NativeState, EntriesForAbsentModulesAreIgnored) {
    ScriptWorld world;
    world.add_module("b", system_module("", "{ interval = 1 }"));
    world.load();
    LuaNativeState state;
    // The record speaks only of "a", which is not loaded. "b" has no entry, so it must stay at
    // random state 1 with its first update due at 0.0.
    state.module_random_states["a"] = 99;
    state.module_next_update_seconds["a"] = 5.0;
    world.scripts.restore_native_state(state);
    const auto& b = world.impl().modules.at("b");
    EXPECT_EQ(b.context->random_state, 1u);
    EXPECT_EQ(b.schedule.next_update_seconds, 0.0);
}

TEST(NativeState, RoundTripKeepsEveryMember) {
    ScriptWorld world;
    world.add_module("m", system_module("world:after('once', 0) world:every('beat', 1)\n"
                                        "world:entity_state_set(9, 'hp', 'full') world:state_set('flag', true)",
                                        "{ interval = 0.5 }"));
    world.load();
    world.tick(0.5f);
    world.tick(0.5f);  // "once" fires and stays fired
    // The script sets neither of these members, so they get values by hand. Left at their
    // defaults, they would compare equal below even if the restore dropped them.
    world.impl().input_offsets[StableEntityId{4}] = {1.5f, -2.0f};
    world.impl().spawn_counter = 12;
    const LuaNativeState captured = world.scripts.capture_native_state();
    EXPECT_TRUE(captured.timers.at("m:timer:once").fired);
    // Updates ran at 0.5 and 1.0 seconds, and each one books the next at its own time plus the
    // interval: 1.0 + 0.5 = 1.5.
    EXPECT_EQ(captured.module_next_update_seconds.at("m"), 1.5);
    EXPECT_EQ(captured.elapsed_seconds, 1.0);

    ScriptWorld other;
    // The name must be "m" again, because restore ignores entries for modules that are not loaded.
    // The update body is empty, and no tick runs before the second capture.
    other.add_module("m", system_module("", "{ interval = 0.5 }"));
    other.load();
    other.scripts.restore_native_state(captured);
    EXPECT_EQ(other.scripts.capture_native_state(), captured);
}

TEST(NativeState, EmptySystemCapturesAnEmptyRecord) {
    LuaScriptSystem scripts;
    EXPECT_EQ(scripts.capture_native_state(), LuaNativeState{});
}

TEST(ScriptSystem, TakeEntityMutationsEmptiesThem) {
    ScriptWorld world;
    const StableEntityId door = world.add_entity("/World/Door");
    world.load();
    // Queued by hand; the command takes effect during the next tick, which also records the door
    // as changed.
    world.impl().structural_commands.push_back({LuaStructuralCommandKind::set_enabled, door, {}, {}, false});
    world.tick();
    const LuaEntityMutations first = world.scripts.take_entity_mutations();
    EXPECT_THAT(first.restructured, ElementsAre(door));
    EXPECT_THAT(first.physics_changed, ElementsAre(door));
    // Taking hands the record over, so a second take without a tick in between finds nothing.
    EXPECT_TRUE(world.scripts.take_entity_mutations().empty());
    EXPECT_FALSE(world.registry.enabled_in_hierarchy(door));
}

TEST(ScriptSystem, RequestsAndFlagsLiveUntilTakenOrTheNextTick) {
    ScriptWorld world;
    // The state_add guard limits the requests to the first tick, so the second tick below adds
    // none.
    world.add_module("m", system_module("if world:state_add('t') == 1 then world:preload_asset('hero')\n"
                                        "world:preload_asset('hero') world:release_asset('hero') end"));
    CookedAssetBlob hero;
    hero.asset_id = make_stable_asset_id("/World/TovelAssets/hero");
    hero.kind = AssetKind::mesh;
    world.assets[hero.asset_id] = hero;
    world.load();
    world.tick();
    // This request is deliberately not taken before the second tick. It must still be there
    // afterwards, exactly once.
    world.impl().scene_requests.push_back({"scenes/next"});
    world.impl().ui_changed = true;
    const std::vector<LuaAssetRequest> requests = world.scripts.take_asset_requests();
    // Three calls give two entries: the repeated preload is merged, and the release follows as its
    // own request. The flag is true for a preload and false for a release.
    EXPECT_THAT(requests, ElementsAre(LuaAssetRequest{hero.asset_id, true}, LuaAssetRequest{hero.asset_id, false}));
    EXPECT_THAT(world.scripts.take_asset_requests(), IsEmpty());
    EXPECT_TRUE(world.scripts.consume_ui_changed());
    EXPECT_FALSE(world.scripts.consume_ui_changed());
    world.tick();
    EXPECT_EQ(world.scripts.take_scene_requests().size(), 1u);
}

TEST(ScriptSystem, ResetRestoresTheAuthoredSceneAndReloadsModules) {
    ScriptWorld world;
    const StableEntityId root = world.add_entity("/World/Root");
    const StableEntityId child = world.add_entity("/World/Child", root);
    const StableEntityId other = world.add_entity("/World/Other");
    world.add_module("m", "local M = tovel.system('m', function() end)\n"
                          "function M.init(world) world:state_add('inits') end return M");
    world.load();
    auto& impl = world.impl();
    // These four commands each change the scene in a different way, and the tick applies them
    // together. Reset then has to undo a spawn, a new parent, a disabled root and a group.
    impl.spawn_commands.push_back({.source = root, .entity = make_stable_entity_id("/Spawned"), .path = "/Spawned"});
    impl.structural_commands.push_back({LuaStructuralCommandKind::reparent, child, other, {}, false});
    impl.structural_commands.push_back({LuaStructuralCommandKind::set_enabled, root, {}, {}, false});
    impl.structural_commands.push_back({LuaStructuralCommandKind::add_to_group, other, {}, "g", false});
    world.tick();
    // These must hold before the reset, or the expectations after it would pass without anything
    // having been undone.
    ASSERT_TRUE(world.registry.contains(make_stable_entity_id("/Spawned")));
    ASSERT_EQ(world.registry.parent(child), other);
    ASSERT_FALSE(world.registry.enabled_in_hierarchy(root));

    world.scripts.reset(world.registry, world.assets);
    EXPECT_FALSE(world.registry.contains(make_stable_entity_id("/Spawned")));
    EXPECT_EQ(world.registry.parent(child), root);
    EXPECT_TRUE(world.registry.enabled_in_hierarchy(root));
    EXPECT_EQ(world.registry.try_get<RuntimeGroups>(other), nullptr);
    EXPECT_EQ(world.registry.try_get<RuntimeParentOverride>(child), nullptr);
    // Had the value survived, the second init would have raised it to 2.
    EXPECT_EQ(world.number("inits"), 1.0);  // state cleared, then init ran again
}

TEST(ScriptSystem, PatchOfOtherAssetsReloadsNothingAndRefreshesHierarchy) {
    ScriptWorld world;
    const StableEntityId parent = world.add_entity("/World/P");
    const StableEntityId child = world.add_entity("/World/P/C", parent);
    world.add_module("m", "local M = tovel.system('m', function() end)\n"
                          "function M.init(world) world:state_add('inits') end return M");
    world.load();
    // Only the parent is marked, and nothing has passed that on to the child yet. The patch must
    // work out the inherited state again for the child to count as disabled.
    world.registry.registry.emplace<RuntimeDisabled>(*world.registry.entt_entity(parent));
    // A hand-made cache entry, there to show that the patch throws cached descendants away.
    world.impl().descendant_cache[parent] = {child};
    world.scripts.apply_patch(world.registry, world.assets, nullptr);
    EXPECT_EQ(world.number("inits"), 1.0);
    EXPECT_FALSE(world.registry.enabled_in_hierarchy(child));
    EXPECT_TRUE(world.impl().descendant_cache.empty());
}

TEST(ScriptSystem, TwoAssetsWithOneNameReplaceEachOtherOnEveryRefresh) {
    ScriptWorld world;
    world.add_module("m", "local M = tovel.system('m', function() end)\n"
                          "function M.init(world) world:state_add('inits') end return M");
    CookedAssetBlob twin = test::script_asset("twin", "local M = tovel.system('m', function() end)\n"
                                                      "function M.init(world) world:state_add('inits') end return M\n");
    // The twin keeps the asset id it was built with, so both assets stay in the map while sharing
    // the module name "m".
    twin.name = "m";
    world.assets[twin.asset_id] = twin;
    world.load();
    // Both assets load under the one name, and each runs its init: 1 + 1 = 2.
    EXPECT_EQ(world.number("inits"), 2.0);
    world.scripts.apply_patch(world.registry, world.assets, nullptr);
    // The assets are unchanged, yet both load again, since each finds the other's module under its
    // name. World state survives a patch, so the count goes from 2 to 4.
    EXPECT_EQ(world.number("inits"), 4.0);
}

TEST(ScriptSystem, MovedSystemKeepsItsModules) {
    ScriptWorld world;
    world.add_module("m", system_module("world:state_add('n')"));
    world.load();
    LuaScriptSystem moved = std::move(world.scripts);
    // Called directly because world.tick() would use the moved-from system.
    moved.tick(world.registry, 0.1f, {}, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(moved.has_modules());
    EXPECT_TRUE(moved.diagnostics().empty());
}

}  // namespace
}  // namespace tovel
