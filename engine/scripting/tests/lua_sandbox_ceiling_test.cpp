// The attacks of ceiling_attacks.hpp must each end with the sandbox's error
// within the CPU ceiling of the tick (measured in the thread's CPU time,
// which the ceiling itself counts), and the world must go on ticking.

#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/script_limits.hpp"
#include "engine/scripting/tests/ceiling_attacks.hpp"
#include "engine/scripting/tests/script_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovel {
namespace test {
// Found by the test framework through the argument type.
void PrintTo(const CeilingAttack& attack, std::ostream* out) { *out << attack.label; }
}  // namespace test

namespace {

using ::testing::HasSubstr;

constexpr const char* kBudget = kBudgetExceededMessage;

// The ceiling plus a half. What runs after the ceiling passes is the
// spacing of the clock checks and the last piece of work that crossed it:
// one hook interval of instructions, which for a 2,000-table __index chain
// is some hundreds of thousands of lookups, tens of milliseconds on a
// loaded machine. Without the ceiling these attacks run for seconds (the
// instruction budget's 110,000 instructions, each one such chain) or
// without end.
constexpr std::int64_t kCeilingBound = script_limits::kCallCpuCeilingNanoseconds * 3 / 2;

// `attacker` runs the attack on every tick; `ticker` counts ticks beside it.
struct AttackWorld : test::ScriptWorld {
    explicit AttackWorld(const test::CeilingAttack& attack) {
        add_module("attacker", std::string(attack.setup) +
                                   "\nreturn tovel.system('attacker', {}, function(world, dt)\n" + attack.body +
                                   "\nend)\n");
        add_module("ticker", test::system_module("world:state_add('ticks', 1)"));
        load();
    }
};

class SandboxCeiling : public ::testing::TestWithParam<test::CeilingAttack> {};

TEST_P(SandboxCeiling, EndsWithItsErrorWithinTheCeilingAndTheWorldGoesOn) {
    AttackWorld world(GetParam());
    ASSERT_TRUE(world.messages().empty()) << ::testing::PrintToString(world.messages());
    for (int tick = 1; tick <= 2; ++tick) {
        const std::int64_t spent = test::tick_cpu_ns(world);
        EXPECT_LT(spent, kCeilingBound) << "tick " << tick << " ran " << spent / 1'000'000 << " ms of CPU time";
        ASSERT_EQ(world.messages().size(), static_cast<std::size_t>(tick))
            << ::testing::PrintToString(world.messages());
        EXPECT_THAT(world.messages().back(), HasSubstr(GetParam().message));
        EXPECT_EQ(world.number("ticks"), tick);
    }
}

INSTANTIATE_TEST_SUITE_P(Attacks, SandboxCeiling, ::testing::ValuesIn(test::ceiling_attacks()),
                         [](const ::testing::TestParamInfo<test::CeilingAttack>& info) {
                             return std::string(info.param.label);
                         });

// One attempt of each, without a loop around it: refused at once, with the
// error that names what was refused, long before the ceiling.
struct RefusalCase {
    const char* label;
    const char* body;
    const char* message;
};

class SandboxRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SandboxRefusal, FailsAtOnce) {
    test::ScriptWorld world;
    world.add_module("m", test::system_module(GetParam().body));
    world.load();
    const std::int64_t spent = test::tick_cpu_ns(world);
    ASSERT_EQ(world.messages().size(), 1u) << ::testing::PrintToString(world.messages());
    EXPECT_THAT(world.messages()[0], HasSubstr(GetParam().message));
    EXPECT_LT(spent, script_limits::kCallCpuCeilingNanoseconds / 4) << spent / 1'000'000 << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, SandboxRefusal,
    ::testing::Values(
        RefusalCase{"self_calling_table", "local t = setmetatable({}, {}) getmetatable(t).__call = t t()",
                    "not enough memory"},
        RefusalCase{"recursion_past_the_stack_cap", "local function dive(n) return 1 + dive(n + 1) end dive(1)",
                    "not enough memory"},
        RefusalCase{"unpack_of_too_many_values", "local t = {} for i = 1, 3000 do t[i] = i end table.unpack(t)",
                    "too many results to unpack"},
        RefusalCase{"byte_of_too_many_values", "string.byte(string.rep('a', 100000), 1, -1)", "string slice too long"},
        RefusalCase{"long_set_once", "string.rep('a', 60000):find('^[' .. string.rep('b', 200000) .. 'a]*$')",
                    kBudget}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.label); });

// The rewritten table and string functions still do their jobs.
TEST(SandboxLibrary, BoundedFunctionsKeepTheirResults) {
    test::ScriptWorld world;
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"(function() local t = {5, 3, 9, 1, 7, 3} table.sort(t) return table.concat(t, ',') end)()", "1,3,3,5,7,9"},
        {"(function() local t = {5, 3, 9, 1} table.sort(t, function(a, b) return a > b end)"
         " return table.concat(t, ',') end)()",
         "9,5,3,1"},
        // Past the short-array sort: every element in order, none lost or
        // doubled, with the default order and with a comparator.
        {"(function() local t, s = {}, 7 for i = 1, 200 do s = (s * 31 + 11) % 997 t[i] = s end table.sort(t)"
         " for i = 2, #t do if t[i - 1] > t[i] then return 'unsorted' end end"
         " local sum = 0 for i = 1, #t do sum = sum + t[i] end return #t .. ':' .. sum end)()",
         "200:100060"},
        {"(function() local t = {} for i = 1, 50 do t[i] = {k = (i * 37) % 50} end"
         " table.sort(t, function(a, b) return a.k > b.k end)"
         " local out = {} for i = 1, #t do out[i] = t[i].k end return table.concat(out, ',', 1, 5) end)()",
         "49,48,47,46,45"},
        {"(function() local t = {'b', 'a'} table.insert(t, 'c') table.insert(t, 1, 'z')"
         " return table.concat(t, ' ') end)()",
         "z b a c"},
        {"(function() local t = {1, 2, 3} local r = table.remove(t, 1) return r .. ':' .. table.concat(t, ',')"
         " .. ':' .. tostring(table.remove({})) end)()",
         "1:2,3:nil"},
        {"select('#', table.unpack({1, 2, 3}, 2))", "2"},
        {"table.concat({1, 2.5, 'x'}, '-', 2, 3)", "2.5-x"},
        {"table.concat({}, 'x')", ""},
        {"(function() local n = 0 for w in ('one two three'):gmatch('%a+') do n = n + 1 end return n end)()", "3"},
        {"string.byte('abc', -2, -1)", "98"},
        {"('key = value'):match('^(%w+)%s*=%s*(%w+)$')", "key"},
        {"pcall(table.insert, {}, 5, 'x')", "false"},
        {"select(2, pcall(table.concat, {{}}))", "invalid value (at index 1) in table for 'concat'"},
        {"select(2, pcall(table.sort, {3, 1}, 5))", "error: (function expected, got number)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const std::string result = test::eval(world, c.expression);
        if (std::string(c.expected).starts_with("error: ")) {
            EXPECT_NE(result.find(std::string(c.expected).substr(7)), std::string::npos) << result;
        } else {
            EXPECT_EQ(result, c.expected);
        }
    }
}

}  // namespace
}  // namespace tovel
