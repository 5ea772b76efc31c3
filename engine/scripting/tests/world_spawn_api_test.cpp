// The World methods that spawn and destroy entities, run from script modules
// and checked in the registry after the tick applied what they queued.

#include "engine/scripting/tests/script_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovel {
namespace {

using ::testing::HasSubstr;

// Fixture with a small world: /World/Coin has a name, a transform and the child Gem, while
// /World/Plain has neither name nor transform. Tests run Lua through run() and then look at the
// registry, so their checks see the state after the tick, not during the update.
class WorldSpawn : public test::ScriptWorld, public ::testing::Test {
protected:
    void SetUp() override {
        coin = add_entity("/World/Coin");
        add_name(coin, "Coin");
        add_transform(coin);
        gem = add_entity("/World/Coin/Gem", coin);
        add_name(gem, "Gem");
        plain = add_entity("/World/Plain");
    }

    // Runs `body` once as the update of a system module named `module`.
    void run(const std::string& body, const std::string& module = "pickup_fx") {
        // Emptying the assets first leaves the new module as the one added, so a test can call
        // run() several times against the same registry.
        assets.clear();
        // The module name is pasted between single quotes and must not contain one itself. The
        // newlines around the body keep a trailing Lua comment in it from swallowing the closing
        // end.
        add_module(module, "return tovel.system('" + module + "', function(world)\n" + body + "\nend)");
        load();
        tick();
    }

    [[nodiscard]] bool has_path(const std::string& path) const {
        return registry.entity_id_for_path(path).has_value();
    }

    StableEntityId coin, gem, plain;
};

TEST_F(WorldSpawn, GeneratedPathsCountPerSpawn) {
    // Both calls draw from one counter, so the effect becomes Coin_2 rather than a second Coin_1.
    // The path is made of /Runtime, the module name, and the template's name with the counter
    // value.
    run("world:spawn('/World/Coin') world:spawn_effect('/World/Coin')");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(has_path("/Runtime/pickup_fx/Coin_1"));
    EXPECT_TRUE(has_path("/Runtime/pickup_fx/Coin_2"));
    EXPECT_EQ(impl().spawn_counter, 2u);
    // Children are not cloned unless asked for.
    EXPECT_FALSE(has_path("/Runtime/pickup_fx/Coin_1/Gem"));
}

TEST_F(WorldSpawn, DisplayNameStaysUnsanitised) {
    // Plain has no name, so its clone's path uses the stem Spawn. For '9 lives!' the leading digit
    // gets an underscore in front, and the space and the exclamation mark each become one, giving
    // _9_lives_; the counter suffix _2 then yields the double underscore. The name component keeps
    // the raw text.
    run("world:spawn('/World/Plain') world:spawn('/World/Coin', { name = '9 lives!', include_children = true })",
        "my module");
    // The streamed front() is evaluated only when the assertion fails, that is when there is a
    // message to show, so an empty list is never read.
    ASSERT_TRUE(messages().empty()) << messages().front();
    EXPECT_TRUE(has_path("/Runtime/my_module/Spawn_1"));
    const std::optional<StableEntityId> clone = registry.entity_id_for_path("/Runtime/my_module/_9_lives__2");
    ASSERT_TRUE(clone);
    EXPECT_EQ(registry.name(*clone)->value, "9 lives!");
    EXPECT_TRUE(has_path("/Runtime/my_module/_9_lives__2/Gem"));
}

TEST_F(WorldSpawn, CustomPathFallsBackWhenTaken) {
    // Counter trace: a takes /Fx/One with value 1; b finds that path taken, which uses 2, and
    // falls back to Coin_3; c collides with the registered /World/Plain on 4 and falls back to
    // Coin_5. The clash between a and b shows that a path still waiting in the queue already
    // counts as taken.
    run("local a = world:spawn('/World/Coin', { path = '/Fx/One' })\n"
        "local b = world:spawn('/World/Coin', { path = '/Fx/One' })\n"
        "local c = world:spawn('/World/Coin', { path = '/World/Plain' })\n"
        "world:state_set('paths', a.id .. ' ' .. tostring(b.id == a.id))");
    ASSERT_TRUE(messages().empty()) << messages().front();
    EXPECT_TRUE(has_path("/Fx/One"));
    // Every candidate consumes a counter value, a taken custom path too.
    EXPECT_TRUE(has_path("/Runtime/pickup_fx/Coin_3"));
    EXPECT_TRUE(has_path("/Runtime/pickup_fx/Coin_5"));
    EXPECT_EQ(impl().spawn_counter, 5u);
}

TEST_F(WorldSpawn, ReservedHandlesAreAddressableInTheSameUpdate) {
    // The clone is not in the registry yet during this update. Its handle still counts as alive
    // and can be grouped and destroyed, but it cannot serve as a template, so spawning from it
    // gives nil.
    run("local clone = world:spawn('/World/Coin', { lifetime = 2.5, position = { 1, 2, 3 }, scale = 2 })\n"
        "world:state_set('alive', world:is_alive(clone))\n"
        "world:state_set('respawn', tostring(world:spawn(clone)))\n"
        "world:state_set('grouped', world:add_to_group(clone, 'fx'))\n"
        "world:state_set('destroy', world:destroy(clone))");
    ASSERT_TRUE(messages().empty()) << messages().front();
    EXPECT_TRUE(std::get<bool>(*value("alive")));
    EXPECT_EQ(text("respawn"), "nil");
    EXPECT_TRUE(std::get<bool>(*value("grouped")));
    EXPECT_TRUE(std::get<bool>(*value("destroy")));
    // Spawned first, destroyed last.
    EXPECT_FALSE(has_path("/Runtime/pickup_fx/Coin_1"));
    // The spawn is reported even though the same tick destroyed the clone again, so the two lists
    // hold the same single id.
    const LuaEntityMutations mutations = scripts.take_entity_mutations();
    EXPECT_EQ(mutations.spawned.size(), 1u);
    EXPECT_EQ(mutations.destroyed, mutations.spawned);
}

TEST_F(WorldSpawn, OptionsReachTheClone) {
    // A single number for scale fills all three axes, and the parent may be given as a path. A
    // negative lifetime attaches no RuntimeLifetime, so the second clone has no countdown.
    run("world:spawn('/World/Coin', { lifetime = 2.5, translation = { 1, 2, 3 }, scale = 2, parent = '/World/Plain' })"
        "\nworld:spawn('/World/Coin', { lifetime = -1 })");
    ASSERT_TRUE(messages().empty()) << messages().front();
    const StableEntityId clone = *registry.entity_id_for_path("/Runtime/pickup_fx/Coin_1");
    EXPECT_FLOAT_EQ(registry.try_get<RuntimeLifetime>(clone)->remainingSeconds, 2.5f);
    EXPECT_EQ(registry.transform(clone)->translation, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(registry.transform(clone)->scale, (Vec3{2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(registry.parent(clone), plain);
    EXPECT_EQ(registry.try_get<RuntimeLifetime>(*registry.entity_id_for_path("/Runtime/pickup_fx/Coin_2")), nullptr);
}

struct Refusal {
    const char* label;
    const char* body;
    const char* error;  // empty: no error, nothing spawned
};

// WorldSpawn already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class WorldSpawnRefusals : public WorldSpawn, public ::testing::WithParamInterface<Refusal> {};

TEST_P(WorldSpawnRefusals, NothingIsSpawned) {
    // The bodies with an empty error hold a Lua assert, so a spawn that returned a handle would
    // show up here as a message.
    run(GetParam().body);
    const std::string error = GetParam().error;
    if (error.empty()) {
        EXPECT_TRUE(messages().empty()) << messages().front();
    } else {
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_THAT(messages().front(), HasSubstr(error));
    }
    EXPECT_TRUE(scripts.take_entity_mutations().spawned.empty());
}

// 1e300 is finite as a double but too large for a float, so it is refused like NaN and infinity.
// The labels become test names and must stay unique, with letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Spawn, WorldSpawnRefusals,
    ::testing::Values(Refusal{"unresolved_template", "assert(world:spawn('/nowhere') == nil)", ""},
                      Refusal{"unregistered_id", "assert(world:spawn(12345) == nil)", ""},
                      Refusal{"nan_position", "world:spawn('/World/Coin', { position = { 0/0 } })",
                              "number must be finite"},
                      Refusal{"huge_scale", "world:spawn('/World/Coin', { scale = 1e300 })", "number must be finite"},
                      Refusal{"infinite_lifetime", "world:spawn('/World/Coin', { lifetime = math.huge })",
                              "number must be finite"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.label); });

TEST_F(WorldSpawn, DestroyIsRecursiveUnlessTheCallSaysOtherwise) {
    // Without a second argument the children go too. An explicit nil, as in the second run, counts
    // as a given argument and reads as false, so Gem outlives its parent.
    run("assert(world:destroy('/World/Coin'))");
    EXPECT_FALSE(registry.contains(coin));
    EXPECT_FALSE(registry.contains(gem));

    coin = add_entity("/World/Coin");
    gem = add_entity("/World/Coin/Gem", coin);
    run("assert(world:destroy('/World/Coin', nil))");
    EXPECT_FALSE(registry.contains(coin));
    EXPECT_TRUE(registry.contains(gem));

    // An unresolved path returns false, whereas a plain number is accepted as an id and returns
    // true, registered or not.
    run("assert(world:destroy('/nowhere') == false) assert(world:destroy(777))");
    EXPECT_TRUE(messages().empty()) << messages().front();
}

TEST_F(WorldSpawn, DestroyAfterStoresANonNegativeLifetime) {
    // The -3 is stored as 0. The exact comparisons below also hold the tick to applying the
    // command without taking time off the new lifetime.
    run("world:destroy_after('/World/Coin', -3) world:destroy_after('/World/Plain', 1.5)\n"
        "world:destroy_after('/nowhere')");
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(registry.try_get<RuntimeLifetime>(coin)->remainingSeconds, 0.0f);
    EXPECT_EQ(registry.try_get<RuntimeLifetime>(plain)->remainingSeconds, 1.5f);
    run("world:destroy_after('/World/Coin', 0/0)");
    EXPECT_THAT(messages().front(), HasSubstr("number must be finite"));
}

TEST_F(WorldSpawn, AFullSpawnQueueGivesNil) {
    // Of the 1100 calls the first 1024 get a handle and the other 76 get nil, without an error, so
    // a script has to test the result.
    run("local n = 0\n"
        "for i = 1, 1100 do if world:spawn('/World/Plain') then n = n + 1 end end\n"
        "world:state_set('n', n)");
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(number("n"), 1024.0);
}

TEST_F(WorldSpawn, IsAliveAnswersForRegisteredAndReservedOnly) {
    EXPECT_EQ(test::eval(*this, "world:is_alive('/World/Coin')"), "true");
    EXPECT_EQ(test::eval(*this, "world:is_alive(31337)"), "false");
    EXPECT_EQ(test::eval(*this, "world:is_alive('/nowhere')"), "false");
}

}  // namespace
}  // namespace tovel
