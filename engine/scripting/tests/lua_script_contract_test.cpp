// The static script checks and the API contract document.

#include "engine/scripting/lua_script_contract.hpp"
#include "engine/scripting/world_api.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

namespace tovel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The message constants leave out the "line N: " prefix, which each case adds for the line it
// expects.
constexpr const char* kRequire =
    "tovel is a prebound Vorn runtime global; do not call require(\"tovel\"). Start the module with return "
    "tovel.behavior(...) or return tovel.system(...).";
constexpr const char* kAuthoredTransform =
    "Transform is authored OpenUSD data and is not script-writable. Declare \"RuntimeTransform\" in schema.writes "
    "for world:set_transform(), translate(), rotate(), scale_by(), or native transform jobs.";
constexpr const char* kScriptArgument =
    "the tovel.behavior script argument exposes read-only authored Script properties and is rebuilt for every "
    "callback. Use world:state_get/state_set for shared persistent state or world:entity_state_get/entity_state_set "
    "for per-entity persistent state.";

// Builds the full message for one method name, again without the line prefix.
std::string unknown_method(const std::string& name) {
    return "unknown World method world:" + name +
           "(). Request the relevant vorn_inspect.luaTopics and use a documented World method before writing.";
}

// One source with the complete, ordered list of findings it must give; an empty list means the
// source is accepted. The label becomes part of the test name, so it must be unique and hold only
// letters, digits and underscores.
struct Case {
    const char* label;
    std::string source;
    std::vector<std::string> expected;
};

class ContractCases : public ::testing::TestWithParam<Case> {};

// Compares whole vectors, so an extra, missing or reordered finding fails the case.
TEST_P(ContractCases, Findings) { EXPECT_EQ(validate_lua_script_contract(GetParam().source), GetParam().expected); }

// The cases pin down line numbers, order and what counts as code. The require check reads comments
// as well, while method calls in strings and comments are ignored. In inline_transform the unknown
// field .pos is listed before .position.y, although it comes later on the line, because findings
// are ordered by check.
INSTANTIATE_TEST_SUITE_P(
    Validator, ContractCases,
    ::testing::Values(
        Case{"empty", "", {}},
        Case{"clean_behavior",
             "return tovel.behavior('m', { writes = { 'UiText' } }, function(world, entity, dt, script)\n"
             "  if script.speed == 2 then world:ui_set_text(entity, 'x') end\nend)",
             {}},
        Case{"require_in_comment_is_reported", "-- local t = require ( 'tovel' )\nreturn 1",
             {std::string("line 1: ") + kRequire}},
        Case{"calls_in_strings_and_comments_are_not", "local s = 'world:foo()' -- world:bar()\n--[[ world:baz() ]]\n",
             {}},
        Case{"third_line_once", "\n\nworld:foo() world:foo()", {"line 3: " + unknown_method("foo")}},
        Case{"undeclared_ui_write", "world:ui_set_text(e, s)",
             {"line 1: world:ui_set_text() requires \"UiText\" in schema.writes. Add the component before writing "
              "the script."}},
        Case{"declared_ui_write", "local o = { writes = { \"UiText\" } }\nworld:ui_set_text(e, s)", {}},
        Case{"declared_in_other_list", "a = { writes = { 'X' } } b = { writes = { 'RuntimeUvAnimation' } }\n"
                                       "world:tween_uv(e, {}) world:stop_uv_animation(e)",
             {}},
        Case{"set_transform_never_needs_it", "world:set_transform(e, {})", {}},
        Case{"prefixed_names_not_examined", "myworld:foo() _world:foo() world2:foo()", {}},
        Case{"dot_call", "world.spawn(x)",
             {"line 1: World methods use ':'; write world:spawn(...) instead of world.spawn(...)."}},
        Case{"spaced_method", "world:  teleport (x)", {"line 1: " + unknown_method("teleport")}},
        Case{"input_fields",
             "local i = world:input()\nlocal a = i.jump\nlocal b = i.x\nlocal c = i.fire\nlocal d = i.move_x",
             {"line 2: Lua input uses input.jump_pressed (snake_case), or call world:jump_pressed(). The playtest "
              "field is jump and runtime inspection reports jumpPressed.",
              "line 3: Lua input uses input.move_x, or use world:input_axis(); playtest x/y fields are not Lua table "
              "field names.",
              "line 4: unknown world:input() field i.fire. Request vorn_inspect.luaTopics=[\"input\"] for the exact "
              "snake_case fields."}},
        Case{"inline_input", "if world:input().jumpPressed then end",
             {"line 1: Lua input uses input.jump_pressed (snake_case), or call world:jump_pressed(). The playtest "
              "field is jump and runtime inspection reports jumpPressed."}},
        Case{"transform_fields",
             "local t = world:get_transform(e)\nprint(t.translation)\nprint(t.position.x)\n"
             "print(t.rotation_quaternion.w)",
             {"line 2: t.position is the transform position field; get_transform does not return translation. "
              "Request vorn_inspect.luaTopics=[\"transform\"] for the exact table shape.",
              "line 3: t.position is a 1-based numeric Lua array; use [1], [2], [3] instead of .x.",
              "line 4: t.rotation_quaternion is a 1-based numeric Lua array; use [1], [2], [3], [4] instead of .w."}},
        Case{"inline_transform", "local x = world:get_world_transform(e).position.y + world:get_transform(e).pos",
             {"line 1: unknown transform field world:get_transform(...).pos. get_transform returns position, "
              "rotation_quaternion, and scale.",
              "line 1: get_transform().position is a 1-based numeric Lua array; use numeric indexes instead of .y."}},
        Case{"velocity", "local v = world:get_linear_velocity(e)\nreturn v.y",
             {"line 2: v is a 1-based numeric Lua array; use [1], [2], [3] instead of .y."}},
        Case{"script_argument_assignment",
             "return tovel.behavior('m', {}, function(world, entity, dt, script)\n"
             "  if script.speed == 2 then end\n  script.speed = 2\n  script [ 'x' ] = 3\nend)",
             {std::string("line 3: ") + kScriptArgument}},
        Case{"three_parameter_callback_ignored",
             "return tovel.behavior('m', {}, function(world, entity, script) script.speed = 2 end)", {}},
        Case{"authored_transform_write", "local x = 1\nreturn tovel.system('m', {\n  writes = { 'Transform' } }, f)",
             {std::string("line 3: ") + kAuthoredTransform}},
        Case{"unterminated_string_hides_rest", "local s = 'abc\nworld:foo()", {}},
        Case{"escaped_quote_in_string", "local s = 'a\\'b' world:foo()", {"line 1: " + unknown_method("foo")}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

// Ties the validator to the dispatcher: a method added to world_methods() must be accepted without
// a second list to update.
TEST(ScriptContract, TheMethodSetIsTheDispatcherTable) {
    for (const WorldMethod& method : world_methods()) {
        const std::string call = "world:" + std::string(method.name) + "(x)";
        // Other findings are allowed here. The bare call declares no schema.writes, so a method
        // like ui_set_text still reports its missing component.
        for (const std::string& finding : validate_lua_script_contract(call)) {
            EXPECT_THAT(finding, ::testing::Not(::testing::HasSubstr("unknown World method"))) << method.name;
        }
    }
    // The counterpart that keeps the loop meaningful: a validator that accepted every name would
    // pass above but fail here. spawnx also shows that a known name followed by more letters does
    // not match.
    EXPECT_THAT(validate_lua_script_contract("world:spawnx()"), ElementsAre("line 1: " + unknown_method("spawnx")));
}

TEST(ScriptContract, ContractDocumentParsesWithItsKeysInOrder) {
    // ordered_json keeps keys in document order, where the plain json type would sort them and
    // make the order check below meaningless. Malformed text makes parse throw, which fails the
    // test.
    const nlohmann::ordered_json contract = nlohmann::ordered_json::parse(lua_script_api_contract_json());
    std::vector<std::string> keys;
    for (const auto& [key, value] : contract.items()) {
        keys.push_back(key);
    }
    // Compares names and order together, so adding, renaming or moving a top-level key means
    // changing this list too.
    EXPECT_EQ(keys, (std::vector<std::string>{"accepted", "contract", "version", "principle", "module",
                                              "inputContract", "world", "schemaRequirements", "compositionGuidance",
                                              "transformContract", "authoringLifecycle", "compositionPatterns",
                                              "authoringRules", "verificationPattern", "nonGoals"}));
    EXPECT_EQ(contract["contract"], "vorn-lua-api");
    EXPECT_EQ(contract["version"], 1);
    // Exact counts, so adding or removing a rule or pattern has to be matched here. The index 4
    // below also depends on the order of the patterns.
    EXPECT_EQ(contract["authoringRules"].size(), 11u);
    EXPECT_EQ(contract["compositionPatterns"].size(), 6u);
    EXPECT_EQ(contract["compositionPatterns"][4]["pattern"], "scene-transition");
    EXPECT_TRUE(contract["compositionPatterns"][4].contains("rule"));
    // Every signature names a real World method.
    for (const auto& [group, entries] : contract["world"].items()) {
        // Only array members of world hold signatures; members of other kinds are skipped.
        if (!entries.is_array()) {
            continue;
        }
        for (const auto& entry : entries) {
            const std::string text = entry.get<std::string>();
            // The method name is everything before the first parenthesis. An entry without one is
            // looked up whole, because substr then receives npos as its length.
            EXPECT_TRUE(is_world_method(text.substr(0, text.find('(')))) << text;
        }
    }
    // These phrases are searched for in the whole serialized text, so they may sit under any key.
    const std::string text = lua_script_api_contract_json();
    EXPECT_THAT(text, ::testing::HasSubstr("one native Bullet oriented-box cast"));
    EXPECT_THAT(text, ::testing::HasSubstr("SDL game controllers"));
}

// A generated behaviour script of about `bytes`: many callbacks, table
// variables of every kind and long comment gaps between behaviour calls and
// their callbacks.
std::string large_script(std::size_t bytes) {
    std::string source = "return tovel.behavior('big', { writes = { 'UiText' } },\n";
    // A fixed seed makes the script identical on every run for a given size.
    std::mt19937 random(7);
    std::size_t n = 0;
    // The size is a lower bound: the last piece may overshoot it, and the closing callback is
    // added after the loop.
    while (source.size() < bytes) {
        // A new suffix for each piece keeps variable names distinct, so the number of tracked
        // names grows with the source. Rescanning the whole text for each name would then cost
        // roughly the square of the size.
        const std::string k = std::to_string(n++);
        switch (random() % 6) {
            case 0:
                source += "local i" + k + " = world:input()\nlocal a" + k + " = i" + k + ".move_x + i" + k + ".fire\n";
                break;
            case 1:
                source += "local t" + k + " = world:get_transform(e)\nlocal p" + k + " = t" + k + ".position.x\n";
                break;
            case 2:
                source += "local v" + k + " = world:get_linear_velocity(e) print(v" + k + ".y)\n";
                break;
            case 3:
                // Opens a behavior call with no callback of its own; the next four-parameter
                // function may be many pieces further on.
                source += "-- " + std::string(200, 'g') + "\n tovel.behavior(\n";
                break;
            case 4:
                // A four-parameter callback that assigns to its last parameter, the pattern the
                // script argument check looks for, with a differently named parameter each time.
                source += "function(world, entity, dt, s" + k + ") s" + k + ".x = 1 world:ui_set_text(e, '" + k +
                          "') end\n";
                break;
            default:
                source += "local s = \"" + std::string(100, 'w') + "\" world:spawn(e)\n";
                break;
        }
    }
    // Ends with a four-parameter callback, so even a behavior call opened by the last piece has
    // one after it.
    return source + "\nfunction(world, entity, dt, script) end)\n";
}

// Runs at 1 MiB and 5 MiB. Only a non-empty result is required, since the generated text contains
// faults such as the unknown input field .fire; what matters is that the scan finishes without
// exhausting the stack.
TEST(ScriptContract, LargeSourcesValidateWithoutCrashing) {
    for (const std::size_t size : {std::size_t{1} << 20, std::size_t{5} << 20}) {
        const std::vector<std::string> findings = validate_lua_script_contract(large_script(size));
        EXPECT_FALSE(findings.empty());
    }
    // A behaviour call with no callback after it, and a long unclosed
    // argument list, are answered without rescanning.
    std::string unclosed = "tovel.behavior(";
    // Each round adds 68 bytes, about 6.8 MB in all, with no closing parenthesis or bracket
    // anywhere. A scanner that looked ahead to the end for each opener would read the rest of the
    // text hundreds of thousands of times.
    for (int i = 0; i < 100000; ++i) {
        unclosed += " tovel.behavior( local t = world:get_transform( world:input( script[";
    }
    // Nothing is reported: get_transform and input are known methods, and no call, callback or
    // index is ever completed.
    EXPECT_THAT(validate_lua_script_contract(unclosed), IsEmpty());
}

// Passes when every call returns. The findings are discarded, because random text has no expected
// result; an exception that escapes fails the test.
TEST(ScriptContract, NeverThrowsOnArbitraryBytes) {
    std::mt19937 random(11);
    // Characters of the tokens the validator looks for, so random picks often open strings,
    // comments and brackets without closing them.
    const std::string alphabet = "world:.input()get_transform[]'\"-\\\n =tovel.behavior function,script{}writes";
    for (int round = 0; round < 300; ++round) {
        std::string source;
        const std::size_t length = random() % 400;
        for (std::size_t i = 0; i < length; ++i) {
            // About one byte in four is drawn from the full range 0 to 255. That includes NUL and
            // values from 128 up, which are negative where char is signed and so exercise the
            // character classification.
            source += random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        }
        (void)validate_lua_script_contract(source);
    }
}

}  // namespace
}  // namespace tovel
