// The World methods over queries, native state and events, run from script
// modules against a small scene.

#include "engine/scripting/tests/script_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovel {
namespace {

using ::testing::HasSubstr;

class WorldApi : public test::ScriptWorld, public ::testing::Test {
protected:
    // Builds three named entities: 3 and 7 are enabled and one is hidden. That is why the query
    // counts below are 2, or 3 with include_disabled.
    void SetUp() override {
        low = StableEntityId{3};
        high = StableEntityId{7};
        for (const StableEntityId id : {high, low}) {  // added high first: dense order differs from id order
            registry.ensure_entity(id);
            add_name(id, "n" + std::to_string(id.value));
        }
        registry.set_entity_path(low, "/World/Low");
        hidden = add_entity("/World/Hidden");
        add_name(hidden, "hidden");
        // The tags go straight into the EnTT registry, so the entity must exist by now; add_entity
        // created it.
        registry.registry.emplace<RuntimeDisabled>(*registry.entt_entity(hidden));
        registry.registry.emplace<RuntimeDisabledInHierarchy>(*registry.entt_entity(hidden));
    }

    // The result of `expression` evaluated in one update, as text.
    std::string eval(const std::string& expression, const std::string& reads = "'Name'") {
        assets.clear();
        add_module("m", "return tovel.system('m', { reads = { " + reads +
                            " } }, function(world) world:state_set('out', 'v:' .. tostring(" + expression +
                            ")) end)");
        load();
        tick();
        // Any diagnostic counts as a failure here, whatever its severity.
        if (!messages().empty()) {
            return "error: " + messages().front();
        }
        return text("out").substr(2);
    }

    StableEntityId low, high, hidden;
};

struct EvalCase {
    const char* label;
    const char* expression;
    const char* expected;  // exact, or for errors a substring after "error: "
};

class WorldApiCases : public WorldApi, public ::testing::WithParamInterface<EvalCase> {};

// GoogleTest builds a new fixture for each case, so keys such as 'k' can be reused without meeting
// old state.
TEST_P(WorldApiCases, Evaluate) {
    test::expect_result(eval(GetParam().expression), GetParam().expected);
}

// ascending_ids expects 3 before 7 although 7 was added first, so insertion order must not reach
// the iterator. Every entity matches 'Entity', which makes it exclude everything under none and
// restrict nothing under any or all. An unknown component name raises, but an unknown group simply
// matches nothing. Name may be queried yet not viewed, so being declared is not enough for view.
INSTANTIATE_TEST_SUITE_P(
    Queries, WorldApiCases,
    ::testing::Values(
        EvalCase{"count_all_enabled", "world:query_count({})", "2"},
        EvalCase{"count_with_disabled", "world:query_count({ include_disabled = true })", "3"},
        EvalCase{"include_disabled_must_be_true", "world:query_count({ include_disabled = 1 })", "2"},
        EvalCase{"none_entity_matches_nothing", "world:query_count({ none = { 'Entity' } })", "0"},
        EvalCase{"any_entity_restricts_nothing", "world:query_count({ any = { 'Entity' }, all = { 'Entity' } })", "2"},
        EvalCase{"all_names", "world:query_count({ all = { 'Name' } })", "2"},
        EvalCase{"ascending_ids",
                 "(function() local s = '' for e in world:query({ all = { 'Name' } }) do s = s .. e.id .. ',' end "
                 "return s end)()",
                 "3,7,"},
        EvalCase{"first_follows_storage_order", "world:query_first({ all = { 'Name' } }).id", "3"},
        EvalCase{"unknown_name", "world:query_count({ all = { 'Ghost' } })", "error: unknown component 'Ghost'"},
        EvalCase{"undeclared_name", "world:query_count({ all = { 'RigidBody' } })",
                 "error: component 'RigidBody' was not declared in schema.reads or schema.writes"},
        EvalCase{"groups_not_validated", "world:query_count({ groups = { 'any text' } })", "0"},
        EvalCase{"list_not_table", "world:query_count({ all = 'Script' })",
                 "error: query.all must be an array of strings"},
        EvalCase{"query_not_table", "world:query_count(5)", "error: table expected"},
        EvalCase{"has_component_by_path", "world:has_component('/World/Low', 'Name')", "true"},
        EvalCase{"has_component_unresolved", "world:has_component('/World/None', 'Name')", "false"},
        EvalCase{"has_component_unknown", "world:has_component(3, 'Ghost')", "error: unknown component 'Ghost'"},
        EvalCase{"view_needs_a_name", "world:view()", "error: world:view requires at least one component name"},
        EvalCase{"view_marker_component", "world:view('Name')",
                 "error: component 'Name' is not directly readable"},
        EvalCase{"view_undeclared", "world:view('AudioSource')",
                 "error: component 'AudioSource' was not declared in schema.reads or schema.writes"}),
    [](const ::testing::TestParamInfo<EvalCase>& info) { return std::string(info.param.label); });

// Numbers in state are doubles, so '3' plus the default step of 1 prints as 4.0, and a missing key
// with initial 10 and step 2 gives 12.0. A key ends at its first zero byte, so 'a\0b' is found
// again as 'a'. For an unresolved entity the default 5 is ignored and nil comes back. A table as
// event value is dropped while the event itself is still accepted. after only arms on its first
// call, so even a delay of 0 answers false.
INSTANTIATE_TEST_SUITE_P(
    State, WorldApiCases,
    ::testing::Values(
        EvalCase{"get_default", "world:state_get('missing', 'dflt')", "dflt"},
        EvalCase{"get_explicit_nil_default", "world:state_get('missing', nil)", "nil"},
        EvalCase{"numeric_string_is_number", "(function() world:state_set('k', '3') return world:state_add('k') end)()",
                 "4.0"},
        EvalCase{"set_table_refused", "world:state_set('k', {})",
                 "error: state values must be numbers, booleans, strings, or nil"},
        EvalCase{"add_on_string", "(function() world:state_set('k', 'abc') return world:state_add('k') end)()",
                 "error: state 'k' is not numeric"},
        EvalCase{"add_with_initial", "world:state_add('fresh', 2, 10)", "12.0"},
        EvalCase{"toggle_missing", "world:state_toggle('t')", "true"},
        EvalCase{"toggle_number", "(function() world:state_set('t', 1) return world:state_toggle('t') end)()",
                 "error: state 't' is not boolean"},
        EvalCase{"set_nil_removes", "(function() world:state_set('k', 1) world:state_set('k') return world:state_get('k') end)()",
                 "nil"},
        EvalCase{"key_ends_at_zero_byte", "(function() world:state_set('a\\0b', 1) return world:state_get('a') end)()",
                 "1.0"},
        EvalCase{"entity_get_unresolved_ignores_default", "world:entity_state_get('/nowhere', 'k', 5)", "nil"},
        EvalCase{"emit_long_name", "world:emit(string.rep('x', 129))", "false"},
        EvalCase{"emit_table_value_dropped", "world:emit('e', { value = {} })", "true"},
        EvalCase{"first_after_is_false", "world:after('t', 0)", "false"},
        EvalCase{"time_starts_after_dt", "world:time() > 0", "true"}),
    [](const ::testing::TestParamInfo<EvalCase>& info) { return std::string(info.param.label); });

TEST_F(WorldApi, AfterFiresOnceUntilCancelled) {
    // state_add returns a float, and without math.tointeger the keys would read fired1.0 instead
    // of fired1.
    add_module("m", "return tovel.system('m', function(world)\n"
                    "  local n = math.tointeger(world:state_add('tick'))\n"
                    "  if n == 5 then world:cancel_timer('t') end\n"
                    "  world:state_set('fired' .. n, world:after('t', 1.5)) end)");
    // Loaded once for all seven ticks, because another load would drop the counter and the timer.
    // Steps of 0.5 are exact in binary, so the clock meets the 2.0 deadline exactly.
    load();
    for (int i = 0; i < 7; ++i) {
        tick(0.5f);
    }
    // Clock 0.5 arms (deadline 2.0); 1.0 and 1.5 wait; 2.0 fires; 2.5 stays
    // fired; tick 5 cancels and re-arms (deadline 4.0).
    const bool expected[] = {false, false, false, true, false, false, false};
    // The last tick runs at clock 3.5, still short of the second deadline, so the re-armed timer
    // has not fired by the end.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(std::get<bool>(*value("fired" + std::to_string(i + 1))), expected[i]) << i;
    }
}

// Both modules use the name 'beat', so a shared timer would let one module disturb the other's
// deadline.
TEST_F(WorldApi, EverySkipsMissedPeriodsAndKeepsTimersPerModule) {
    add_module("a", "return tovel.system('a', function(world)\n"
                    "  world:state_set('a' .. math.tointeger(world:state_add('ta')), world:every('beat', 1)) end)");
    add_module("b", "return tovel.system('b', function(world) world:every('beat', 1) end)");
    load();
    tick(0.5f);  // arms at 0.5: deadline 1.5
    tick(3.5f);  // clock 4.0: fires once, deadline 4.5
    tick(0.1f);
    EXPECT_FALSE(std::get<bool>(*value("a1")));
    EXPECT_TRUE(std::get<bool>(*value("a2")));
    EXPECT_FALSE(std::get<bool>(*value("a3")));
    // The deadline moves by whole periods from 1.5 through 2.5 and 3.5 to 4.5, the first one after
    // clock 4.0. Counting from the moment of firing would give 5.0 and lose the rhythm.
    EXPECT_DOUBLE_EQ(impl().timers.at("a:timer:beat").deadline_seconds, 4.5);
    // Timer keys start with the module name, which keeps the two beats apart.
    EXPECT_TRUE(impl().timers.contains("b:timer:beat"));
}

TEST_F(WorldApi, ViewSkipsEntitiesThatLostTheirComponent) {
    // Both entities start with the component, so the view has a second entity to reach after id 3.
    for (const StableEntityId id : {low, high}) {
        registry.set_component(id, {make_component_type_id(AudioSource::type_name),
                                    encode_audio_source_payload(AudioSource{})});
    }
    // The iterator is kept across ticks so that the registry can change
    // between two of its steps.
    add_module("m", "local it\n"
                    "return tovel.system('m', { reads = { 'AudioSource' } }, function(world)\n"
                    "  if not it then it = world:view('AudioSource') world:state_set('first', it().id)\n"
                    "  else world:state_set('second', tostring((it()))) end end)");
    // The iterator lives in a local at the top of the module, so a second load would replace it;
    // the test loads once and only ticks after that.
    load();
    tick();
    EXPECT_EQ(number("first"), 3.0);
    // Removed between the two steps, when id 7 would be next. The iterator has to notice this at
    // the step itself and not rely on what matched when the view was made.
    registry.registry.remove<AudioSource>(*registry.entt_entity(high));
    tick();
    // The extra parentheses around it() in the script force exactly one value, so an iterator that
    // returns nothing still gives tostring a nil to print.
    EXPECT_EQ(text("second"), "nil");
}

}  // namespace
}  // namespace tovel
