/*
 * Exercises the entity, transform, audio and world objects that Lua scripts receive, by running
 * small scripts against a real registry. A shared fixture builds one entity under a parent, and
 * its helper wraps a script body in a system, loads it, ticks once and hands back the diagnostics.
 * Tests then compare those diagnostics, the values the script stored with state_set, or the
 * components left in the registry. The last test skips the fixture and calls the iterator
 * functions directly on a Lua state with a memory cap.
 */
#include "engine/scripting/tests/script_test_support.hpp"
#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/lua_sandbox.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace tovel {
namespace {

using test::ScriptWorld;
using test::system_module;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Only the box gets a transform and an audio source here, so a body passed to run() executes once
// per tick. That lets the error tests expect exactly one message.
class Handles : public ScriptWorld, public ::testing::Test {
protected:
    void SetUp() override {
        parent = add_entity("/World/Parent");
        box = add_entity("/World/Parent/Box", parent);
        add_name(box, "Crate");
        add_transform(box, Transform{{1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}});
        AudioSource audio;
        audio.asset_id = StableAssetId{77};
        audio.volume = 0.5f;
        registry.set_component(box, {make_component_type_id(AudioSource::type_name), encode_audio_source_payload(audio)});
    }

    // Runs `body` once per entity of the view, with `e`, `t` (transform) and
    // `a` (audio source) in scope.
    std::vector<std::string> run(const std::string& body, const std::string& writes = "'RuntimeTransform', 'AudioSource'") {
        // `writes` is pasted into the Lua table as it stands, so it must hold quoted names
        // separated by commas. Both components stay in reads whatever `writes` says, so narrowing
        // it still lets the view yield the box and only the assignment fails.
        add_module("m", "return tovel.system('m', { reads = { 'RuntimeTransform', 'AudioSource' }, writes = { " + writes +
                            " } }, function(world)\n for e, t, a in world:view('RuntimeTransform', 'AudioSource') do\n" +
                            body + "\n end end)");
        load();
        tick();
        return messages();
    }

    StableEntityId parent;
    StableEntityId box;
};

TEST_F(Handles, EntityFieldsAndIdentity) {
    ASSERT_THAT(run("local again = world:query_first({ all = { 'AudioSource' } })\n"
                    "world:state_set('same_id', again.id == e.id) world:state_set('same_handle', again == e)\n"
                    "world:state_set('path', e.path) world:state_set('name', e.name)\n"
                    "world:state_set('parent', e.parent.path) world:state_set('enabled', e.enabled)\n"
                    "world:state_set('enabled_self', e.enabled_self)\n"
                    "world:state_set('parent_name', tostring(e.parent.name))"),
                ::testing::IsEmpty());
    EXPECT_EQ(std::get<bool>(*value("same_id")), true);
    // Two handles to one entity are different Lua values even though their ids match, so scripts
    // have to compare ids.
    EXPECT_EQ(std::get<bool>(*value("same_handle")), false);
    EXPECT_EQ(text("path"), "/World/Parent/Box");
    EXPECT_EQ(text("name"), "Crate");
    EXPECT_EQ(text("parent"), "/World/Parent");
    EXPECT_EQ(std::get<bool>(*value("enabled")), true);
    // The parent was given no name, so e.parent.name is nil; tostring turns that into text the
    // state can hold and the test can read.
    EXPECT_EQ(text("parent_name"), "nil");
}

// `label` becomes the test name suffix, so it must be unique and use only letters, digits and
// underscores. `message` need only be a part of the diagnostic.
struct HandleErrorCase {
    const char* label;
    const char* body;
    const char* message;
};

// Handles already derives from ::testing::Test, so this adds only the parameter interface;
// TestWithParam would bring in a second Test base.
class HandleErrors : public Handles, public ::testing::WithParamInterface<HandleErrorCase> {};

TEST_P(HandleErrors, RaiseTheirText) {
    EXPECT_THAT(run(GetParam().body), ElementsAre(HasSubstr(GetParam().message)));
}

// The range cases sit around the largest 32-bit float, about 3.4e38. 1e39 is over it at once,
// while in translate_sum_beyond_float each 3e38 step fits and only the sum, 6e38, does not, so the
// result has to be checked as well as the arguments. In handle_metatable_locked the second
// argument is a table, so the complaint is about the handle itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandleErrors,
    ::testing::Values(
        HandleErrorCase{"unknown_entity_field", "local x = e.colour", "unknown Entity field 'colour'"},
        HandleErrorCase{"unknown_transform_field", "local x = t.position", "unknown RuntimeTransform field 'position'"},
        HandleErrorCase{"rotation_not_writable", "t.rotation_w = 1",
                        "unknown writable RuntimeTransform field 'rotation_w'"},
        HandleErrorCase{"transform_value_not_number", "t.translation_x = 'far'", "number expected"},
        HandleErrorCase{"transform_value_not_finite", "t.scale_y = 1/0", "number must be finite"},
        // Finite as Lua numbers, but not once stored as 32-bit floats.
        HandleErrorCase{"transform_value_beyond_float", "t.scale_y = 1e39", "number must be finite"},
        HandleErrorCase{"translate_beyond_float", "t:translate(-1e39, 0, 0)", "number must be finite"},
        HandleErrorCase{"translate_sum_beyond_float", "t:translate(0, 3e38, 0) t:translate(0, 3e38, 0)",
                        "number must be finite"},
        HandleErrorCase{"rotate_beyond_float", "t:rotate(0, 0, 1e300)", "number must be finite"},
        HandleErrorCase{"audio_volume_beyond_float", "a.volume = 1e300", "number must be finite"},
        HandleErrorCase{"audio_volume_not_number", "a.volume = 'loud'", "number expected"},
        HandleErrorCase{"audio_asset_not_writable", "a.asset_id = 3", "unknown writable AudioSource field 'asset_id'"},
        HandleErrorCase{"unknown_audio_field", "local x = a.pitch", "unknown AudioSource field 'pitch'"},
        HandleErrorCase{"unknown_world_field", "world:teleport()", "unknown World field 'teleport'"},
        HandleErrorCase{"world_key_not_string", "local x = world[{}]", "string expected"},
        HandleErrorCase{"handle_metatable_locked", "setmetatable(e, {})", "table expected"}),
    [](const ::testing::TestParamInfo<HandleErrorCase>& info) { return std::string(info.param.label); });

TEST_F(Handles, ComponentWritesNeedTheWriteDeclaration) {
    EXPECT_THAT(run("t.translation_x = 5", "'AudioSource'"),
                ElementsAre(HasSubstr("RuntimeTransform was not declared in schema.writes")));
}

TEST_F(Handles, AudioWritesNeedTheWriteDeclaration) {
    EXPECT_THAT(run("a.loop = true", "'RuntimeTransform'"),
                ElementsAre(HasSubstr("AudioSource was not declared in schema.writes")));
}

// The stored x is 1 because it is read before the writes. Then y is set to 10 and translate adds 1
// to each axis, giving x = 2 and y = 11. The boolean audio fields follow Lua truthiness: 'yes'
// becomes true and nil becomes false.
TEST_F(Handles, ReadsAndWritesGoToTheLiveComponents) {
    ASSERT_THAT(run("world:state_set('w', t.rotation_w) world:state_set('x', t.translation_x)\n"
                    "t.translation_y = 10 t:translate(1, 1, 1) t:rotate(0, 90, 0)\n"
                    "world:state_set('asset', a.asset_id) a.volume = 2 a.loop = 'yes' a.playing = nil"),
                ::testing::IsEmpty());
    EXPECT_EQ(number("w"), 1.0);
    EXPECT_EQ(number("x"), 1.0);
    EXPECT_EQ(number("asset"), 77.0);
    const RuntimeTransform& transform = *registry.try_get<RuntimeTransform>(box);
    EXPECT_FLOAT_EQ(transform.translation[0], 2.0f);
    EXPECT_FLOAT_EQ(transform.translation[1], 11.0f);
    // A 90 degree turn about y has a half angle of 45 degrees, so w (index 0) and y (index 2) are
    // both the square root of 0.5.
    EXPECT_NEAR(transform.rotation[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(transform.rotation[2], std::sqrt(0.5f), 1e-6f);
    const AudioSource& audio = *registry.try_get<AudioSource>(box);
    EXPECT_EQ(audio.volume, 2.0f);
    EXPECT_TRUE(audio.loop);
    EXPECT_FALSE(audio.playing);
}

TEST_F(Handles, EntityArgumentsResolveByHandleIntegerOrPath) {
    ASSERT_THAT(run("world:entity_state_set(e, 'a', 1)\n"
                    "world:entity_state_set(e.id, 'b', 2)\n"
                    "world:entity_state_set('/World/Parent/Box', 'c', 3)\n"
                    "world:entity_state_set(42.5, 'd', 4)\n"
                    "world:entity_state_set(42, 'e', 5)"),
                ::testing::IsEmpty());
    // The handle, its id and the path each reach the box, giving it three keys. 42.5 raises
    // nothing, and it is not truncated either: entity 42 holds one key, from the integer call.
    const auto& values = impl().entity_values;
    EXPECT_EQ(values.at(box).size(), 3u);
    EXPECT_EQ(values.at(StableEntityId{42}).size(), 1u);  // integers are ids, registered or not
}

// Making an iterator at the state's memory cap fails with Lua's memory error
// as a result, not a jump: the callers' C++ id lists must be destroyed before
// the error is raised (the sanitized build's leak check sees a skipped one).
TEST(IteratorHandles, RefusedAllocationReturnsTheMemoryError) {
    LuaScriptContext context;
    lua_State* state = new_sandboxed_state(&context, std::size_t{1} << 20);
    ASSERT_NE(state, nullptr);
    register_handle_metatables(state);
    const std::vector<StableEntityId> small(4, StableEntityId{7});
    const std::vector<StableEntityId> huge(std::size_t{1} << 18, StableEntityId{7});  // 2 MiB of ids
    const std::vector<std::uint32_t> events(std::size_t{1} << 19, 1);
    const int top = lua_gettop(state);

    // A small list succeeds first, so the refusals below come from the size of the lists and not
    // from the setup.
    ASSERT_TRUE(push_entity_iterator(state, small));
    lua_pop(state, 1);
    struct Case {
        const char* name;
        std::function<bool()> push;
    };
    const Case cases[] = {
        {"entities", [&] { return push_entity_iterator(state, huge); }},
        {"view", [&] { return push_view_iterator(state, huge, std::vector<std::uint8_t>{1, 2}); }},
        {"events", [&] { return push_event_iterator(state, events, 3); }},
    };
    // The cases share one state, so each also shows that the refusal before it left the state
    // usable.
    for (const Case& c : cases) {
        EXPECT_FALSE(c.push()) << c.name;
        // A refused push still leaves one value, the error message, which the caller must raise or
        // pop.
        EXPECT_EQ(lua_gettop(state), top + 1) << c.name;
        EXPECT_STREQ(lua_tostring(state, -1), "not enough memory") << c.name;
        lua_pop(state, 1);
    }
    // The state is held by a raw pointer, so it is closed by hand, while `context` is still alive.
    LuaStateDeleter{}(state);
}

}  // namespace
}  // namespace tovel
