/*
 * Checks how one tick of the script system proceeds: the clock advances, queued events become
 * visible, and modules that are due and whose query matches run in name order. Tests load small
 * Lua modules into a ScriptWorld, tick with chosen time steps, and read the world values the
 * scripts wrote. Many modules come from order_module, whose growing "order" text shows both which
 * updates ran and in what sequence. The later tests cover failures inside updates, per-entity
 * behaviors and the callbacks and input handed to module contexts.
 */
#include "engine/scripting/tests/script_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovel {
namespace {

using test::ScriptWorld;
using test::system_module;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A module that appends its name to the world value "order" on each update.
std::string order_module(const std::string& name, const std::string& options = "{}") {
    return "return tovel.system('" + name + "', " + options +
           ", function(world) world:state_set('order', world:state_get('order', '') .. '" + name + ";') end)";
}

TEST(ScriptTick, ModulesRunInByteOrderOfTheirNames) {
    ScriptWorld world;
    // Added out of order on purpose. Upper case sorts before lower case in bytes, and "a" comes
    // before "ab" because it is a prefix of it.
    for (const char* name : {"b", "a", "ab", "B"}) {
        world.add_module(name, order_module(name));
    }
    world.load();
    world.tick();
    EXPECT_EQ(world.text("order"), "B;a;ab;b;");
}

TEST(ScriptTick, IntervalScheduleSkipsMissedPeriods) {
    ScriptWorld world;
    world.add_module("m", order_module("m", "{ interval = 0.5 }"));
    world.load();
    // A reference into the loaded module, so it follows the schedule through the ticks below. It
    // stays valid because nothing reloads the module.
    const auto& schedule = world.impl().modules.at("m").schedule;
    struct Step {
        float dt;
        const char* order;
        double next;
    };
    // The first update is due at 0. It runs at 0.25 and books 0.25 + 0.5 = 0.75, so the tick at
    // 0.5 is skipped. The last step jumps from 1.25 to 3.25 seconds: several periods have passed,
    // but the module runs once and books 3.75. Quarters are exact in binary, so no rounding blurs
    // the due times.
    const Step steps[] = {
        {0.25f, "m;", 0.75},       {0.25f, "m;", 0.75},       {0.25f, "m;m;", 1.25},
        {0.25f, "m;m;", 1.25},     {0.25f, "m;m;m;", 1.75},   {2.0f, "m;m;m;m;", 3.75},
    };
    for (const Step& step : steps) {
        world.tick(step.dt);
        EXPECT_EQ(world.text("order"), step.order);
        EXPECT_DOUBLE_EQ(schedule.next_update_seconds, step.next);
    }
}

TEST(ScriptTick, NegativeDtLeavesTheClockAndReachesUpdate) {
    ScriptWorld world;
    world.add_module("m", system_module("world:state_set('dt', dt) world:state_set('time', world:time())"));
    world.load();
    world.tick(0.5f);
    // The script receives the negative step as it is, while world:time() stays at 0.5 instead of
    // going back to 0.25.
    world.tick(-0.25f);
    EXPECT_EQ(world.number("dt"), -0.25);
    EXPECT_EQ(world.number("time"), 0.5);
    // Adding NaN to the clock would make every later time NaN, so the step must not reach it.
    world.tick(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(world.number("time"), 0.5);
}

TEST(ScriptTick, EventsArriveInTheNextTickOnlyForEveryModule) {
    ScriptWorld world;
    // "a" emits in its first update only; "b" and "c" (before and after in
    // order) count what they see.
    world.add_module("b", "return tovel.system('b', function(world)\n"
                          "  local n = 0 for e in world:events('ping') do n = n + 1 end\n"
                          "  world:state_set(string.format('b%d', world:state_add('b_ticks')), n) end)");
    world.add_module("c", "return tovel.system('c', function(world)\n"
                          "  for e in world:events('ping') do world:state_set('value', e.value)\n"
                          "    world:state_set('source', e.source.id) end end)");
    // "a" sorts first, so its ping is already emitted when "b" and "c" run in the same tick. They
    // still must not see it until the second tick. The extra "other" event checks that
    // events('ping') filters by name.
    world.add_module("a", "return tovel.system('a', function(world)\n"
                          "  if world:state_add('a_ticks') == 1 then\n"
                          "    world:emit('ping', { value = 'hi', source = 7 }) world:emit('other') end end)");
    world.load();
    world.tick();
    world.tick();
    world.tick();
    // The digit is the tick in which "b" counted: nothing in the first, one ping in the second,
    // and nothing in the third because events last a single tick.
    EXPECT_EQ(world.number("b1"), 0.0);
    EXPECT_EQ(world.number("b2"), 1.0);
    EXPECT_EQ(world.number("b3"), 0.0);
    EXPECT_EQ(world.text("value"), "hi");
    EXPECT_EQ(world.number("source"), 7.0);
}

TEST(ScriptTick, EngineEventsAreQueuedForTheNextTickWithNameLimits) {
    ScriptWorld world;
    world.add_module("m", system_module("local n = 0 for e in world:events('ui.action') do n = n + 1\n"
                                        "world:state_set('action', e.value) world:state_set('target', e.target.id) end\n"
                                        "world:state_set('seen', n)"));
    world.load();
    world.scripts.queue_event("ui.action", StableEntityId{5}, LuaValue{std::string("open")});
    world.scripts.queue_event(std::string(128, 'x'), StableEntityId{}, LuaValue{true});
    // One character over the limit: 128 is accepted, while 129 and the empty name are dropped.
    // That leaves two pending events, "ui.action" and the 128-character one.
    world.scripts.queue_event(std::string(129, 'x'), StableEntityId{}, LuaValue{true});
    world.scripts.queue_event("", StableEntityId{}, LuaValue{true});
    EXPECT_EQ(world.impl().pending_events.size(), 2u);
    world.tick();
    EXPECT_EQ(world.number("seen"), 1.0);
    EXPECT_EQ(world.text("action"), "open");
    EXPECT_EQ(world.number("target"), 5.0);
}

TEST(ScriptTick, EventIteratorKeptIntoALaterTickEnds) {
    ScriptWorld world;
    // The event emitted in the first tick is visible in the second, but the iterator kept from the
    // first must not reach it. The inner parentheses turn the call into exactly one value, since
    // tostring raises an error when it gets none.
    world.add_module("m", "local kept\n"
                          "return tovel.system('m', function(world)\n"
                          "  if not kept then kept = world:events('e') world:emit('e') return end\n"
                          "  world:state_set('kept', tostring((kept()))) end)");
    world.load();
    world.tick();
    world.tick();
    EXPECT_EQ(world.text("kept"), "nil");
}

// Deriving from ScriptWorld lets the tests call load(), tick() and text() directly. Every test
// starts with one named entity that is disabled.
class QueryGate : public ScriptWorld, public ::testing::Test {
protected:
    void SetUp() override {
        disabled = add_entity("/World/Disabled");
        add_name(disabled, "Disabled");
        // Both components are set by hand: the entity's own switch and the inherited result, which
        // is otherwise worked out elsewhere.
        registry.registry.emplace<RuntimeDisabled>(*registry.entt_entity(disabled));
        registry.registry.emplace<RuntimeDisabledInHierarchy>(*registry.entt_entity(disabled));
    }
    StableEntityId disabled;
};

TEST_F(QueryGate, NoEnabledMatchSkipsTheModuleAndUsesTheSlot) {
    add_module("m", order_module("m", "{ reads = { 'Name' }, interval = 1, query = { all = { 'Name' } } }"));
    load();
    tick(1.0f);
    EXPECT_EQ(text("order"), "<none>");
    // A failed query still uses up the due time: 1.0 + 1 = 2.0. Enabling the entity therefore has
    // no effect at 1.5, and the module first runs at 2.0.
    EXPECT_DOUBLE_EQ(impl().modules.at("m").schedule.next_update_seconds, 2.0);
    registry.registry.remove<RuntimeDisabled, RuntimeDisabledInHierarchy>(*registry.entt_entity(disabled));
    tick(0.5f);
    EXPECT_EQ(text("order"), "<none>");  // between slots
    tick(0.5f);
    EXPECT_EQ(text("order"), "m;");
}

TEST_F(QueryGate, IncludeDisabledRunsOnDisabledMatches) {
    add_module("m", order_module("m", "{ reads = { 'Name' }, query = { all = { 'Name' }, include_disabled = true } }"));
    load();
    tick();
    EXPECT_EQ(text("order"), "m;");
}

TEST_F(QueryGate, AnyAndGroupsMustHold) {
    const StableEntityId grouped = add_entity("/World/Grouped");
    // Both conditions have to hold for an enabled entity. The disabled one has a name but never
    // counts, so "grouped" must gain first the name and then the group.
    add_module("n", order_module("n", "{ reads = { 'Name' }, query = { any = { 'Name' }, groups = { 'red' } } }"));
    load();
    tick();
    EXPECT_EQ(text("order"), "<none>");  // no entity with a name
    add_name(grouped, "Grouped");
    tick();
    EXPECT_EQ(text("order"), "<none>");  // not in the group
    // Belonging to further groups does no harm; "red" among them is enough.
    registry.registry.emplace<RuntimeGroups>(*registry.entt_entity(grouped), RuntimeGroups{{"blue", "red"}});
    tick();
    EXPECT_EQ(text("order"), "n;");
}

TEST(ScriptTick, FailingUpdateKeepsWhatItQueuedAndOthersStillRun) {
    ScriptWorld world;
    world.add_module("a", system_module("world:emit('before') error('late failure')"));
    world.add_module("b", system_module("world:state_add('b_runs')"));
    world.load();
    world.tick();
    world.tick();
    EXPECT_THAT(world.messages(), ElementsAre("a:2: late failure", "a:2: late failure"));
    EXPECT_EQ(world.number("b_runs"), 2.0);
    // The event emitted before the error is kept and delivered; the failing update does not roll
    // it back.
    EXPECT_EQ(world.impl().events.size(), 1u);
}

TEST(ScriptTick, UpdateRemovedAtRunTimeIsReported) {
    ScriptWorld world;
    // M is declared before the assignment so that the function captures the local. In "local M =
    // ..." the M inside the function would be a global.
    world.add_module("m", "local M M = tovel.system('m', function() M.update = nil end) return M");
    world.load();
    world.tick();
    world.tick();
    // The first tick still runs the update, which removes itself. Only the second tick finds it
    // missing, so two ticks give one message.
    ASSERT_EQ(world.messages().size(), 1u);
    EXPECT_EQ(world.scripts.diagnostics()[0].module, "m");
}

TEST(ScriptTick, EntityValuesOfDestroyedEntitiesAreDroppedNextTick) {
    ScriptWorld world;
    const StableEntityId crate = world.add_entity("/World/Crate");
    // The value is written in the first tick only, so the second tick cannot put it back after the
    // entity is destroyed.
    world.add_module("m", system_module("if world:state_add('t') == 1 then world:entity_state_set('/World/Crate', 'hp', 3) end"));
    world.load();
    world.tick();
    ASSERT_TRUE(world.impl().entity_values.contains(crate));
    world.registry.destroy_entity(crate);
    world.tick();
    EXPECT_FALSE(world.impl().entity_values.contains(crate));
}

TEST(ScriptTick, BehaviorRunsPerEnabledEntityOfItsModule) {
    ScriptWorld world;
    const StableEntityId a = world.add_entity("/World/A");
    const StableEntityId b = world.add_entity("/World/B");
    const StableEntityId other = world.add_entity("/World/Other");
    // The odd texts test the parsing: "2.5x" is read up to the x as 2.5, and "TRUE" in capitals
    // counts as false.
    world.add_script(a, "spin", {{"speed", "number", "2.5x"}, {"on", "bool", "TRUE"}, {"tag", "string", "t"}});
    world.add_script(b, "spin");
    world.add_script(other, "other");
    world.registry.registry.emplace<RuntimeDisabledInHierarchy>(*world.registry.entt_entity(b));
    world.add_module("spin", "return tovel.behavior('spin', function(world, entity, dt, script)\n"
                             "  world:state_set('seen', entity.path)\n"
                             "  world:state_set('speed', script.speed) world:state_set('on', script.on)\n"
                             "  world:state_set('tag', script.tag) world:state_add('calls') end)");
    world.load();
    world.tick();
    // Only A qualifies: B uses the module but is disabled through the hierarchy, and the third
    // entity names another script.
    EXPECT_EQ(world.number("calls"), 1.0);
    EXPECT_EQ(world.text("seen"), "/World/A");
    EXPECT_EQ(world.number("speed"), 2.5);
    EXPECT_EQ(std::get<bool>(*world.value("on")), false);
    EXPECT_EQ(world.text("tag"), "t");
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

bool fake_ground(void* user, RuntimeRegistry&, StableEntityId entity, float) {
    return static_cast<StableEntityId*>(user)->value == entity.value;
}

TEST(ScriptTick, ContextsHoldTheTickPhysicsQueriesAndInput) {
    test::ScriptWorld world;
    world.add_module("m", test::system_module(""));
    world.load();
    const LuaScriptContext& context = *world.impl().modules.at("m").context;
    EXPECT_EQ(context.ground_query, nullptr);  // init runs without queries
    // Must outlive the query call below, because the context keeps a raw pointer to it after the
    // tick ends.
    StableEntityId grounded{5};
    RuntimeInputFrame input;
    input.jump_pressed = true;
    world.scripts.tick(world.registry, 0.1f, input, fake_ground, &grounded, nullptr, nullptr, nullptr);
    ASSERT_NE(context.ground_query, nullptr);
    EXPECT_TRUE(context.ground_query(context.user, *context.registry, StableEntityId{5}, 0.1f));
    EXPECT_TRUE(context.input.jump_pressed);
}

}  // namespace
}  // namespace tovel
