/*
 * Exercises the helpers that turn Lua arguments into C++ values, directly on a sandboxed state and
 * without a script system. A test pushes a Lua value and hands its stack index to a reader; the
 * error cases go through small C functions under lua_pcall, so that a raised error comes back as a
 * status. One context is shared by the state and the test, and tests that need a registry or a
 * diagnostics list attach them to it first.
 */
#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/world_api_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

class ApiSupport : public ::testing::Test {
protected:
    // The state is given the address of `context`, so TearDown closes it while that member still
    // exists.
    void SetUp() override { state = new_sandboxed_state(&context); }
    void TearDown() override { LuaStateDeleter{}(state); }

    // Pushes the value of a Lua expression.
    void push(const char* expression) {
        // Leaves one more value on the stack, so -1 means the latest push. A failed ASSERT in here
        // ends this helper but not the calling test.
        const std::string chunk = std::string("return ") + expression;
        ASSERT_EQ(luaL_loadstring(state, chunk.c_str()), LUA_OK);
        ASSERT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK);
    }

    LuaScriptContext context;
    lua_State* state = nullptr;
};

// `supplied` is false both for a value that is not a table and for a table without a usable
// component, although `value` then holds the full fallback.
struct VectorCase {
    const char* label;
    const char* expression;
    Vec3 value;
    bool supplied;
};

class VectorArguments : public ApiSupport, public ::testing::WithParamInterface<VectorCase> {};

TEST_P(VectorArguments, ReadItemsThenFields) {
    push(GetParam().expression);
    // The fallbacks differ by axis, so a wrongly placed default shows up: { y = 4 } must give 7,
    // 4, 9.
    const Vec3Argument read = table_vec3(state, -1, {7.0f, 8.0f, 9.0f});
    EXPECT_EQ(read.value, GetParam().value);
    EXPECT_EQ(read.supplied, GetParam().supplied);
}

// Named fields replace items, so { 1, 2, 3, x = 9 } gives 9, 2, 3. Numeric strings convert, while
// 'no' quietly falls back to 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, VectorArguments,
    ::testing::Values(VectorCase{"fields_override_items", "{ 1, 2, 3, x = 9 }", {9.0f, 2.0f, 3.0f}, true},
                      VectorCase{"one_field", "{ y = 4 }", {7.0f, 4.0f, 9.0f}, true},
                      VectorCase{"numeric_strings", "{ '1.5', 'no', z = '2' }", {1.5f, 8.0f, 2.0f}, true},
                      VectorCase{"not_a_table", "'1, 2, 3'", {7.0f, 8.0f, 9.0f}, false},
                      VectorCase{"empty_table", "{}", {7.0f, 8.0f, 9.0f}, false}),
    [](const ::testing::TestParamInfo<VectorCase>& info) { return std::string(info.param.label); });

// The readers raise, so each runs as a protected call with the table as its
// argument 1.
int read_vector(lua_State* state) {
    (void)table_vec3(state, 1, {0.0f, 0.0f, 0.0f});
    return 0;
}
int read_option_number(lua_State* state) {
    (void)option_number(state, 1, "n", 0.0f);
    return 0;
}
int read_option_vector(lua_State* state) {
    (void)option_vec3(state, 1, "v", {0.0f, 0.0f, 0.0f});
    return 0;
}

// '1e39' and 1e300 are finite as doubles but lie beyond the largest float, about 3.403e38, so the
// check has to consider the float range and not only infinities and NaN.
TEST_F(ApiSupport, NonFiniteAndFloatOverflowingNumbersAreRefused) {
    struct Reader {
        lua_CFunction function;
        const char* argument;
    };
    for (const Reader reader : {Reader{read_vector, "{ 0/0 }"}, Reader{read_vector, "{ z = -math.huge }"},
                                Reader{read_vector, "{ '1e39' }"}, Reader{read_option_number, "{ n = 0/0 }"},
                                Reader{read_option_number, "{ n = 1e300 }"},
                                Reader{read_option_vector, "{ v = { y = math.huge } }"}}) {
        // lua_pcall expects the function below its argument, so it is pushed first.
        lua_pushcfunction(state, reader.function);
        push(reader.argument);
        ASSERT_NE(lua_pcall(state, 1, 0, 0), LUA_OK) << reader.argument;
        EXPECT_THAT(lua_tostring(state, -1), ::testing::HasSubstr("number must be finite")) << reader.argument;
        // A failed call leaves its message in place of the function and the argument; popping it
        // restores the stack for the next reader.
        lua_pop(state, 1);
    }
    // 3.4e38 is just inside the float range, so large values of either sign must still pass.
    lua_pushcfunction(state, read_vector);
    push("{ 3.4e38, -3.4e38, 0 }");
    EXPECT_EQ(lua_pcall(state, 1, 0, 0), LUA_OK);
}

TEST_F(ApiSupport, OptionFields) {
    // The readers must leave the stack as they found it, since -1 has to mean this table in all
    // the checks below.
    push("{ on = true, one = 1, speed = '2.5', label = 12, at = { 1, 2, 3 } }");
    EXPECT_TRUE(option_bool(state, -1, "on"));
    EXPECT_FALSE(option_bool(state, -1, "one"));  // only the boolean true counts
    EXPECT_EQ(option_number(state, -1, "speed", 0.0f), 2.5f);
    EXPECT_EQ(option_number(state, -1, "missing", 4.0f), 4.0f);
    EXPECT_EQ(option_string(state, -1, "label", "x"), "12");
    // A boolean does not count as a string and gives the fallback, whereas the number 12 above was
    // converted.
    EXPECT_EQ(option_string(state, -1, "on", "x"), "x");
    EXPECT_TRUE(option_vec3(state, -1, "at", {}).supplied);
}

// Text that reads as a number becomes a number. false is a proper value, distinct from nullopt,
// which marks a type that state cannot hold.
TEST_F(ApiSupport, StateValuesFromLua) {
    push("'5'");
    EXPECT_EQ(read_state_value(state, -1), std::optional<LuaValue>(5.0));
    push("'five'");
    EXPECT_EQ(read_state_value(state, -1), std::optional<LuaValue>(std::string("five")));
    push("false");
    EXPECT_EQ(read_state_value(state, -1), std::optional<LuaValue>(false));
    push("{}");
    EXPECT_EQ(read_state_value(state, -1), std::nullopt);
}

TEST_F(ApiSupport, EntityArgumentNeedsARegistryForPaths) {
    RuntimeRegistry registry;
    const StableEntityId id = make_stable_entity_id("/World/A");
    registry.ensure_entity(id);
    registry.set_entity_path(id, "/World/A");
    push("'/World/A'");
    EXPECT_EQ(entity_id_argument(state, -1, &context), std::nullopt);
    context.registry = &registry;
    EXPECT_EQ(entity_id_argument(state, -1, &context), id);
    push("42");
    // Numeric ids and handles are taken as they are: neither 42 nor 9 was added to the registry.
    EXPECT_EQ(entity_id_argument(state, -1, &context), StableEntityId{42});
    push("42.5");
    EXPECT_EQ(entity_id_argument(state, -1, &context), std::nullopt);
    // lua_tolstring turns a number on the stack into a string in place, which would change the
    // argument for whoever reads it next.
    EXPECT_EQ(lua_type(state, -1), LUA_TNUMBER);  // the argument stays a number
    push_entity(state, StableEntityId{9});
    EXPECT_EQ(entity_id_argument(state, -1, &context), StableEntityId{9});
}

TEST_F(ApiSupport, WarningsAreReportedOncePerModuleAndCapped) {
    std::vector<LuaScriptDiagnostic> diagnostics;
    std::unordered_set<std::string> reported;
    context.diagnostics = &diagnostics;
    context.reported_warnings = &reported;
    context.module_name = "m";
    report_runtime_warning(context, "sound 'x' not found");
    report_runtime_warning(context, "sound 'x' not found");
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].severity, kLuaDiagnosticWarning);
    EXPECT_EQ(diagnostics[0].module, "m");
    // With the first warning these make 301 distinct texts, yet the list stops at 256.
    for (int i = 0; i < 300; ++i) {
        report_runtime_warning(context, "w" + std::to_string(i));
    }
    EXPECT_EQ(diagnostics.size(), 256u);
}

}  // namespace
}  // namespace tovel
