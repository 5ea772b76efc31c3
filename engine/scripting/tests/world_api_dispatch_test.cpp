// The World handle answers exactly the names of the one method table.

#include "engine/scripting/tests/script_test_support.hpp"
#include "engine/scripting/world_api.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace tovel {
namespace {

// The set drops repeated names, so its size equals the count only while the names are distinct.
// spawn and spawn_effect share one function yet count as two names.
TEST(WorldApiDispatch, TheTableHoldsNinetyFourDistinctNames) {
    std::set<std::string_view> names;
    for (const WorldMethod& method : world_methods()) {
        names.insert(method.name);
        EXPECT_NE(method.function, nullptr) << method.name;
        EXPECT_EQ(world_function(method.name), method.function) << method.name;
    }
    EXPECT_EQ(names.size(), kWorldMethodCount);
    EXPECT_EQ(world_function("spawn"), world_function("spawn_effect"));
    EXPECT_FALSE(is_world_method("spawnx"));
    EXPECT_FALSE(is_world_method(""));
}

// The name list is a local at the top of the module, so the update function reaches it as an
// upvalue. The expected 94 is a literal and has to change with the table.
TEST(WorldApiDispatch, AModuleSeesEveryNameAsAFunctionAndNothingElse) {
    test::ScriptWorld world;
    std::string names = "local names = {";
    for (const WorldMethod& method : world_methods()) {
        names += "'" + std::string(method.name) + "',";
    }
    names += "}\n";
    world.add_module("m", names + test::system_module(
                                      "local n = 0\n"
                                      "for _, name in ipairs(names) do if type(world[name]) == 'function' then n = n + 1 end end\n"
                                      "world:state_set('functions', n)\n"
                                      "world:state_set('unknown', select(2, pcall(function() return world.teleport end)))\n"
                                      "world:state_set('raw', tostring(getmetatable(world)))"));
    world.load();
    world.tick();
    ASSERT_TRUE(world.messages().empty()) << world.messages().front();
    EXPECT_EQ(world.number("functions"), 94.0);
    // pcall turns the raised lookup into a message that the script can store.
    EXPECT_THAT(world.text("unknown"), ::testing::HasSubstr("unknown World field 'teleport'"));
    // getmetatable returns the __metatable field when there is one, so false here means that a
    // script does not get the real metatable.
    EXPECT_EQ(world.text("raw"), "false");
}

}  // namespace
}  // namespace tovel
