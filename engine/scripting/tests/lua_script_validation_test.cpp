// Snapshot validation, the diagnostics text and the scripting reference.

#include "engine/scripting/tests/script_test_support.hpp"
#include "engine/scripting/world_api.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovel {
namespace {

using ::testing::HasSubstr;

// Builds a snapshot with one script asset per name and source pair, in the given order, plus a
// single entity named "Thing". The order matters to tests that index assets or diagnostics.
CookedSceneSnapshot snapshot_of(std::vector<std::pair<std::string, std::string>> modules) {
    CookedSceneSnapshot snapshot;
    for (const auto& [name, source] : modules) {
        snapshot.assets.push_back(test::script_asset(name, source));
    }
    CookedEntity entity;
    entity.entity_id = make_stable_entity_id("/World/Thing");
    entity.entity_path = "/World/Thing";
    entity.components.push_back({make_component_type_id(Name::type_name), encode_name_payload(Name{"Thing"})});
    snapshot.entities.push_back(entity);
    return snapshot;
}

TEST(SnapshotValidation, NoScriptsIsOk) {
    // The second argument lists the time steps to run. Even with a tick requested, a snapshot that
    // has an entity but no scripts yields no diagnostics.
    const LuaScriptValidationResult result = LuaScriptSystem::validate_snapshot(snapshot_of({}), {0.1f});
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_TRUE(result.messages.empty());
}

TEST(SnapshotValidation, StaticViolationsStopBeforeAnythingRuns) {
    const LuaScriptValidationResult result = LuaScriptSystem::validate_snapshot(
        snapshot_of({{"bad", "return tovel.system('bad', function(world)\n  world:teleport()\nend)"},
                     {"loud", "print('init ran') return tovel.system('loud', function(world) end)"}}),
        {0.1f});
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].module, "bad");
    EXPECT_EQ(result.diagnostics[0].severity, kLuaDiagnosticError);
    EXPECT_THAT(result.diagnostics[0].message, ::testing::StartsWith("line 2: unknown World method world:teleport()"));
    ASSERT_EQ(result.messages.size(), 1u);
    // The message text is the diagnostics in printed form: module, colon, message and a line
    // break.
    EXPECT_EQ(result.messages[0], "bad: " + result.diagnostics[0].message + "\n");
}

TEST(SnapshotValidation, AnUndecompressablePayloadIsReportedAndThePassGoesOn) {
    CookedSceneSnapshot snapshot = snapshot_of({{"broken", "return 1"}, {"fine", "world:x()"}});
    // Replaces the payload of "broken" with bytes that cannot be unpacked. "fine" has a fault of
    // its own, an unknown World method, so its diagnostic proves that checking went on to the next
    // asset.
    snapshot.assets[0].compressed_payload = {std::byte{0xde}, std::byte{0xad}, std::byte{0xbe}, std::byte{0xef}};
    const LuaScriptValidationResult result = LuaScriptSystem::validate_snapshot(snapshot, {});
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(result.diagnostics.size(), 2u);
    EXPECT_EQ(result.diagnostics[0].module, "broken");
    EXPECT_FALSE(result.diagnostics[0].message.empty());
    EXPECT_EQ(result.diagnostics[1].module, "fine");
}

TEST(SnapshotValidation, RuntimeErrorsOfEveryFailingTickAreListed) {
    // The counter lives outside the update and so lasts across ticks. It is 1 in the first tick,
    // which passes; the second and third raise "tick 2" and "tick 3".
    const LuaScriptValidationResult result = LuaScriptSystem::validate_snapshot(
        snapshot_of({{"flaky", "local n = 0\nreturn tovel.system('flaky', function(world)\n"
                               "  n = n + 1\n  if n >= 2 then error('tick ' .. n) end\nend)"}}),
        {0.1f, 0.1f, 0.1f});
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(result.diagnostics.size(), 2u);
    EXPECT_THAT(result.diagnostics[0].message, HasSubstr("tick 2"));
    EXPECT_THAT(result.diagnostics[1].message, HasSubstr("tick 3"));
    // However many diagnostics there are, they are joined into one message, here with two lines.
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0], LuaScriptSystem::diagnostics_to_string(result.diagnostics));
    EXPECT_EQ(std::count(result.messages[0].begin(), result.messages[0].end(), '\n'), 2);
}

TEST(SnapshotValidation, WarningsAloneKeepOkAndInitRunsWithoutTicks) {
    // With no time steps the update never runs, but init does. Its print arrives as a warning,
    // which neither clears ok nor adds to messages; those stay reserved for failures.
    const LuaScriptValidationResult result = LuaScriptSystem::validate_snapshot(
        snapshot_of({{"chatty", "return { schema = { reads = {}, writes = {} },\n"
                                "  init = function(world) print('hello from init') end,\n"
                                "  update = function(world) end }"}}),
        {});
    EXPECT_TRUE(result.ok);
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].severity, kLuaDiagnosticWarning);
    EXPECT_EQ(result.diagnostics[0].message, "hello from init");
    EXPECT_TRUE(result.messages.empty());
}

TEST(SnapshotValidation, TheScratchWorldHasTheSnapshotEntitiesButNoPhysics) {
    // The script does the checking: a failed assert raises an error, which would turn ok to false.
    // The lookup shows that the entity was loaded, and the ray must return nil because no physics
    // is attached.
    const LuaScriptValidationResult result = LuaScriptSystem::validate_snapshot(
        snapshot_of({{"probe", "return tovel.system('probe', { reads = { 'RigidBody' } }, function(world)\n"
                               "  assert(world:find_name('Thing'))\n"
                               "  assert(world:raycast({0, 1, 0}, {0, -1, 0}, 5) == nil)\n"
                               "end)"}}),
        {0.1f});
    EXPECT_TRUE(result.ok) << (result.messages.empty() ? "" : result.messages[0]);
}

TEST(DiagnosticsText, OneLinePerDiagnostic) {
    EXPECT_EQ(LuaScriptSystem::diagnostics_to_string({}), "");
    // An empty module name leaves out the prefix as well as the colon, and the severity is not
    // printed at all.
    EXPECT_EQ(LuaScriptSystem::diagnostics_to_string(
                  {{kLuaDiagnosticError, "", "bare"}, {kLuaDiagnosticWarning, "mod", "with module"}}),
              "bare\nmod: with module\n");
}

TEST(ScriptingReference, DocumentsEveryWorldNameButTheCharacterMovementSettings) {
    const std::string reference = LuaScriptSystem::scripting_reference();
    EXPECT_TRUE(reference.starts_with("# Tovel Lua Scripting Reference\n"));
    for (const char* section : {"Module forms:", "Allowed components:", "ECS queries and hierarchy:",
                                "Lifecycle, state, and timing:", "Transforms and native motion:",
                                "Input and physics:", "Animation, audio, and streaming:", "Guardrails:"}) {
        // Each heading must stand on its own line and be followed directly by a bullet, so a
        // renamed or empty section fails here.
        EXPECT_THAT(reference, HasSubstr(std::string("\n") + section + "\n- ")) << section;
    }
    for (const WorldMethod& method : world_methods()) {
        const std::string call = "world:" + std::string(method.name) + "(";
        // A method counts as documented when its name is followed by an opening parenthesis or a
        // closing backtick. Searching for the bare name would also accept a longer method name
        // that starts the same way.
        const bool documented = reference.find(call) != std::string::npos ||
                                reference.find("world:" + std::string(method.name) + "`") != std::string::npos;
        // The check works in both directions: a new World method fails until the reference
        // mentions it, and set_character_movement fails if it ever appears there.
        EXPECT_EQ(documented, method.name != "set_character_movement") << method.name;
    }
    EXPECT_THAT(reference, ::testing::Not(HasSubstr("Jolt")));
}

}  // namespace
}  // namespace tovel
