/*
 * Checks what a script module must look like to be loaded, and what happens to it across reloads,
 * failures and removal. Each test puts script assets into its own ScriptWorld, calls load() or
 * apply_patch() to refresh the modules, and in some cases ticks to run them. Results are read from
 * the diagnostics, from has_modules(), from values the scripts stored, or from the loaded module
 * table. The parameterized part covers the shape of the returned table; the tests after it cover
 * loading and replacement.
 */
#include "engine/scripting/tests/script_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovel {
namespace {

using test::ScriptWorld;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// `messages` lists the full diagnostic texts in the order they are reported. An empty list means
// the module must load.
struct ContractCase {
    const char* label;
    const char* source;
    std::vector<std::string> messages;
};

class ModuleContract : public ::testing::TestWithParam<ContractCase> {};

// The comparison is exact in text, count and order, so rewording a diagnostic or reordering the
// checks breaks cases here. One violation is enough to keep the module from being loaded.
TEST_P(ModuleContract, ReportsExactlyTheViolations) {
    const ContractCase& c = GetParam();
    ScriptWorld world;
    world.add_module("m", c.source);
    world.load();
    EXPECT_THAT(world.messages(), ElementsAreArray(c.messages));
    EXPECT_EQ(world.scripts.has_modules(), c.messages.empty());
    for (const LuaScriptDiagnostic& diagnostic : world.scripts.diagnostics()) {
        EXPECT_EQ(diagnostic.severity, kLuaDiagnosticError);
        EXPECT_EQ(diagnostic.module, "m");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleContract,
    ::testing::Values(
        ContractCase{"valid_manual", "return { schema = { reads = {}, writes = {} }, update = function() end }", {}},
        ContractCase{"valid_behavior", "return tovel.behavior('m', function() end)", {}},
        ContractCase{"valid_system", "return tovel.system('m', { interval = '2' }, function() end)", {}},
        ContractCase{"not_a_table", "return 5", {"module must return a table"}},
        ContractCase{"no_result", "local x = 1", {"module must return a table"}},
        // Without a schema nothing else is checked, not even update.
        ContractCase{"no_schema", "return {}", {"module.schema must be a table"}},
        ContractCase{"lists_not_tables", "return { schema = { reads = 1, writes = 'x' }, update = function() end }",
                     {"schema.reads must be an array of component names",
                      "schema.writes must be an array of component names"}},
        ContractCase{"entries_not_strings",
                     "return { schema = { reads = { {} }, writes = { true } }, update = function() end }",
                     {"schema.reads entries must be strings", "schema.writes entries must be strings"}},
        ContractCase{"unknown_and_unwritable",
                     "return { schema = { reads = { 'Bogus', 'Name' }, writes = { 'Transform', 'Nope', "
                     "'RuntimeTransform' } }, update = function() end }",
                     {"schema.reads contains unknown component 'Bogus'",
                      "component 'Transform' is not writable from scripts",
                      "schema.writes contains unknown component 'Nope'"}},
        ContractCase{"case_sensitive", "return { schema = { reads = { 'name' }, writes = {} }, update = 1 }",
                     {"schema.reads contains unknown component 'name'", "module.update must be a function"}},
        ContractCase{"schedule_not_table", "return { schema = { reads = {}, writes = {} }, schedule = 3, update = "
                                           "function() end }",
                     {"module.schedule must be a table"}},
        ContractCase{"interval_negative", "return tovel.system('m', { interval = -1 }, function() end)",
                     {"schedule.interval must be a finite non-negative number"}},
        ContractCase{"interval_infinite", "return tovel.system('m', { interval = math.huge }, function() end)",
                     {"schedule.interval must be a finite non-negative number"}},
        ContractCase{"interval_nan", "return tovel.system('m', { interval = 0/0 }, function() end)",
                     {"schedule.interval must be a finite non-negative number"}},
        ContractCase{"interval_negative_zero", "return tovel.system('m', { interval = -0.0 }, function() end)", {}},
        ContractCase{"interval_string", "return { schema = { reads = {}, writes = {} }, schedule = { interval = "
                                        "'soon' }, update = function() end }",
                     {"schedule.interval must be a number"}},
        ContractCase{"query_not_table", "return { schema = { reads = {}, writes = {} }, schedule = { query = 'x' }, "
                                        "update = function() end }",
                     {"schedule.query must be a table"}},
        ContractCase{"query_lists",
                     "return tovel.system('m', { query = { all = 'Name', any = { {} }, include_disabled = 1 } }, "
                     "function() end)",
                     {"schedule.query.all must be an array of strings", "schedule.query.any entries must be strings",
                      "schedule.query.include_disabled must be a boolean"}},
        ContractCase{"query_names",
                     "return tovel.system('m', { reads = { 'Name' }, query = { all = { 'Entity', 'Name' }, none = { "
                     "'RigidBody', 'Ghost' }, groups = { 'anything at all' } } }, function() end)",
                     {"schedule.query component 'RigidBody' was not declared in schema.reads or schema.writes",
                      "schedule.query contains unknown component 'Ghost'"}},
        ContractCase{"update_missing", "return { schema = { reads = {}, writes = {} } }",
                     {"module.update must be a function"}},
        ContractCase{"syntax_error", "return {", {"m:1: unexpected symbol near <eof>"}},
        ContractCase{"runtime_error", "error('boom')", {"m:1: boom"}},
        ContractCase{"table_error_value", "error(setmetatable({}, { __tostring = function() return 'x' end }))",
                     {"script raised an error value that is not a string"}},
        ContractCase{"top_level_loop", "while true do end", {"script exceeded instruction budget"}}),
    [](const ::testing::TestParamInfo<ContractCase>& info) { return std::string(info.param.label); });

// The source begins with the escape byte followed by "Lua", the signature of a precompiled chunk.
// Loading accepts source text only and reports this as an error instead of running it.
TEST(ModuleLoading, BinaryChunkIsRefused) {
    ScriptWorld world;
    world.add_module("m", "\x1bLua\x54\x00garbage");
    world.load();
    // This must stop the test on failure, because the next line indexes the first message.
    ASSERT_EQ(world.messages().size(), 1u);
    EXPECT_THAT(world.messages()[0], ::testing::HasSubstr("binary chunk"));
    EXPECT_FALSE(world.scripts.has_modules());
}

// The budget also covers init and update, so an endless loop there returns control to the engine.
TEST(ModuleLoading, LoopsInInitAndUpdateEndWithTheBudgetError) {
    ScriptWorld world;
    world.add_module("init_loop", "local M = tovel.system('i', function() end)\n"
                                  "function M.init() while true do end end\nreturn M");
    world.add_module("update_loop", "return tovel.system('u', function() while true do end end)");
    world.load();
    world.tick();
    // Both expected messages come from update_loop, one per tick: a failing update is reported and
    // then called again on the next tick.
    world.tick();
    // A failing init produces no diagnostic; the module stays loaded.
    EXPECT_THAT(world.messages(),
                ElementsAre("script exceeded instruction budget", "script exceeded instruction budget"));
}

// A version that fails to load must not disturb the one already running, nor its stored state.
TEST(ModuleLoading, FailedReloadKeepsThePreviousVersionAndIsNotRetried) {
    ScriptWorld world;
    world.add_module("m", test::system_module("world:state_add('runs')"));
    world.load();
    world.tick();
    ASSERT_EQ(world.number("runs"), 1.0);

    world.add_module("m", "while true do end");
    world.scripts.apply_patch(world.registry, world.assets, nullptr);
    // The second refresh sees the same failed source and skips it, which is why one message is
    // expected and not two. Otherwise a looping script would use up its budget on each refresh.
    world.scripts.apply_patch(world.registry, world.assets, nullptr);
    EXPECT_THAT(world.messages(), ElementsAre("script exceeded instruction budget"));
    world.tick();
    // The count goes from 1 to 2, so the old update still runs and the stored value was not reset.
    EXPECT_EQ(world.number("runs"), 2.0);

}

// The stored text tells the two orders apart. If init ran first it would store "+new-init", and
// shutdown would then overwrite that with "old-down". The expected text also needs the state to
// survive the reload.
TEST(ModuleLoading, ShutdownOfTheReplacedVersionRunsBeforeTheNewInit) {
    ScriptWorld world;
    world.add_module("m", "local M = tovel.system('m', function() end)\n"
                          "function M.shutdown(world) world:state_set('order', 'old-down') end\nreturn M");
    world.load();
    world.add_module("m", "local M = tovel.system('m', function() end)\n"
                          "function M.init(world) world:state_set('order', world:state_get('order', '') .. '+new-init') end\n"
                          "return M");
    world.scripts.apply_patch(world.registry, world.assets, nullptr);
    EXPECT_EQ(world.text("order"), "old-down+new-init");
}

// Unlike a source that failed to load, a nameless asset is reported again each time: once for
// load() and once for apply_patch(). With no name to attach, the diagnostic's module field stays
// empty.
TEST(ModuleLoading, AssetWithoutNameIsReportedOnEveryRefresh) {
    ScriptWorld world;
    CookedAssetBlob blob = test::script_asset("", "return 1");
    blob.name.clear();
    world.assets[blob.asset_id] = blob;
    world.load();
    world.scripts.apply_patch(world.registry, world.assets, nullptr);
    EXPECT_THAT(world.messages(),
                ElementsAre("script asset is missing a module name", "script asset is missing a module name"));
    for (const LuaScriptDiagnostic& diagnostic : world.scripts.diagnostics()) {
        EXPECT_THAT(diagnostic.module, IsEmpty());
    }
}

// When the asset name is empty, source_uri takes its place as the key in the module table.
TEST(ModuleLoading, SourceUriNamesAModuleWithoutName) {
    ScriptWorld world;
    CookedAssetBlob blob = test::script_asset("x", test::system_module("world:state_set('ran', true)"));
    blob.name.clear();
    blob.source_uri = "scripts/door.lua";
    world.assets[blob.asset_id] = blob;
    world.load();
    ASSERT_TRUE(world.impl().modules.contains("scripts/door.lua"));
}

TEST(ModuleLoading, UndecompressablePayloadReportsTheCodecText) {
    ScriptWorld world;
    CookedAssetBlob blob = test::script_asset("m", "return 1");
    // Every byte is replaced but the length is kept, so the payload is present yet is no valid
    // zlib stream. The codec's own text becomes the diagnostic, and nothing reaches the Lua
    // compiler.
    blob.compressed_payload.assign(blob.compressed_payload.size(), std::byte{0x55});
    world.assets[blob.asset_id] = blob;
    world.load();
    EXPECT_THAT(world.messages(), ElementsAre("zlib failed to decompress cooked asset payload"));
}

// A refresh drops loaded modules that have no asset any more, so clearing the asset map is enough
// to unload one.
TEST(ModuleLoading, ModuleWhoseAssetDisappearsIsDropped) {
    ScriptWorld world;
    world.add_module("m", test::system_module(""));
    world.load();
    ASSERT_TRUE(world.scripts.has_modules());
    world.assets.clear();
    world.scripts.apply_patch(world.registry, world.assets, nullptr);
    EXPECT_FALSE(world.scripts.has_modules());
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

// A hand-written module table gets its schedule parsed without going through tovel.system. The
// string '2' is stored as the number 2.0, and 'Entity' stays in the `all` list although reads does
// not name it.
TEST(ModuleLoading, ScheduleFromAManualModule) {
    test::ScriptWorld world;
    world.add_module("m", "return { schema = { reads = { 'Name' }, writes = {} }, update = function() end,\n"
                          "  schedule = { interval = '2', query = { all = { 'Entity', 'Name' }, any = { 'Name' },\n"
                          "  groups = { 'g' }, include_disabled = false } } }");
    world.load();
    // Stops here with the diagnostics printed, since at("m") would throw if the module had not
    // loaded.
    ASSERT_TRUE(world.messages().empty()) << ::testing::PrintToString(world.messages());
    const LuaSystemSchedule& schedule = world.impl().modules.at("m").schedule;
    EXPECT_EQ(schedule.interval_seconds, 2.0);
    // The query is optional in a schedule, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(schedule.query.has_value());
    EXPECT_THAT(schedule.query->all, ::testing::ElementsAre("Entity", "Name"));
    EXPECT_THAT(schedule.query->groups, ::testing::ElementsAre("g"));
}

}  // namespace
}  // namespace tovel
