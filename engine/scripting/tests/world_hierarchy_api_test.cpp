// The World methods over the hierarchy, enablement, groups and runtime UI,
// run from script modules against a small scene.

#include "engine/scripting/tests/script_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovel {
namespace {

using ::testing::HasSubstr;

// /A > /A/B > /A/B/C, and /D (disabled) > /D/E; /UI/Label and /UI/Fixed are
// UI elements.
class WorldHierarchy : public test::ScriptWorld, public ::testing::Test {
protected:
    void SetUp() override {
        a = add_entity("/A");
        b = add_entity("/A/B", a);
        c = add_entity("/A/B/C", b);
        d = add_entity("/D");
        e = add_entity("/D/E", d);
        // The name beta is given twice, once in the enabled tree and once below the disabled /D,
        // so a search shows by the path it returns whether it skipped the disabled one.
        add_name(a, "alpha");
        add_name(b, "beta");
        add_name(c, "gamma");
        add_name(e, "beta");
        // The marker goes on /D alone and straight into the entity registry, so the refresh has to
        // follow for /D/E to count as disabled through its parent. /D/E itself stays locally
        // enabled, which the is_enabled cases with false or nil rely on.
        registry.registry.emplace<RuntimeDisabled>(*registry.entt_entity(d));
        refresh_disabled_hierarchy(registry);
        // /A/B/C gets a unit box centred on x = 5, reaching from 4.5 to 5.5. A query point at x =
        // 5.4 lies inside it and one at 5.6 outside. With half extents of 0.6 a query at x = 6
        // still touches, because the centres are 1.0 apart and 0.5 + 0.6 = 1.1.
        Transform at_c;
        at_c.translation = {5.0f, 0.0f, 0.0f};
        add_transform(c, at_c);
        // /A/B stays at the origin with a default transform, far enough from x = 5 that the
        // overlap cases can't pick it up in place of its child.
        add_transform(b);
        const StableEntityId flat_entity = add_entity("/A/Flat", a);
        // A zero x scale leaves this box with no width. The point x = 0 still hits it, x = 0.01
        // misses, and x = 0.01 with a half extent of 0.02 reaches it again.
        Transform flat;
        flat.translation = {0.0f, 3.0f, 0.0f};
        flat.scale = {0.0f, 1.0f, 1.0f};
        add_transform(flat_entity, flat);

        label = add_entity("/UI/Label");
        fixed = add_entity("/UI/Fixed");
        const ecs::entity label_entity = *registry.entt_entity(label);
        registry.registry.emplace<UiText>(label_entity, UiText{"hi"});
        registry.registry.emplace<UiLayout>(label_entity);
        registry.registry.emplace<UiInteraction>(label_entity);
        // Focus is planted directly in the runtime component, so a test can see whether a refused
        // ui_focus leaves the earlier holder alone.
        registry.registry.emplace<RuntimeUiInteraction>(label_entity).focused = true;
        // /UI/Fixed does carry the interaction component, so ui_focus turns it down for the flag
        // and not for a missing component.
        UiInteraction not_focusable;
        not_focusable.focusable = false;
        registry.registry.emplace<UiInteraction>(*registry.entt_entity(fixed), not_focusable);
    }

    // Evaluates one Lua expression in a script module and returns the result as text. The options
    // are the Lua source of the system's declaration table; the default declares no reads or
    // writes, so calls that need a declaration come back as errors.
    std::string run(const std::string& expression, const std::string& options = "{}") {
        return test::eval(*this, expression, options);
    }

    StableEntityId a, b, c, d, e, label, fixed;
};

// The label becomes part of the generated test name, so it must be unique within its suite and
// keep to letters, digits and underscores. The expression and options are Lua source.
struct Case {
    const char* label;
    const char* expression;
    const char* options;
    const char* expected;  // exact, or for errors a substring after "error: "
};

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class WorldHierarchyCases : public WorldHierarchy, public ::testing::WithParamInterface<Case> {};

// GoogleTest builds a new fixture for each case, so a case that changes the scene can't influence
// the next one.
TEST_P(WorldHierarchyCases, Evaluate) {
    test::expect_result(run(GetParam().expression, GetParam().options), GetParam().expected);
}

constexpr const char* kNone = "{}";
// find_transform_overlap raises an error unless RuntimeTransform is declared, so the overlap cases
// that expect a hit or nil pass this table.
constexpr const char* kTransformReads = "{ reads = { 'RuntimeTransform' } }";

// Lookups that find nothing give nil, false or an empty iteration; they don't raise an error. A
// find_name root that can't be resolved is treated as no root, so the search covers the whole
// scene. Disabled entities are left out of find_name and children unless the last flag is true.
// For is_enabled, an omitted flag asks for the effective state, while an explicit nil counts as
// false and asks for the local one: /D/E gives false, then true.
INSTANTIATE_TEST_SUITE_P(
    Navigation, WorldHierarchyCases,
    ::testing::Values(
        Case{"find_path", "world:find_path('/A/B').path", kNone, "/A/B"},
        Case{"find_path_missing", "world:find_path('/A/X')", kNone, "nil"},
        Case{"find_name_first_enabled", "world:find_name('beta').path", kNone, "/A/B"},
        Case{"find_name_skips_disabled_subtree", "world:find_name('beta', '/D')", kNone, "nil"},
        Case{"find_name_includes_disabled", "world:find_name('beta', '/D', true).path", kNone, "/D/E"},
        Case{"find_name_root_itself", "world:find_name('beta', '/A/B').path", kNone, "/A/B"},
        Case{"find_name_outside_root", "world:find_name('alpha', '/A/B')", kNone, "nil"},
        Case{"find_name_unresolved_root_filters_nothing", "world:find_name('alpha', '/nowhere').path", kNone, "/A"},
        Case{"parent", "world:parent('/A/B/C').path", kNone, "/A/B"},
        Case{"parent_of_root", "world:parent('/A')", kNone, "nil"},
        Case{"root", "world:root('/A/B/C').path", kNone, "/A"},
        Case{"root_of_root", "world:root('/A').path", kNone, "/A"},
        Case{"root_unresolved", "world:root('/nowhere')", kNone, "nil"},
        Case{"children_direct",
             "(function() local s = '' for x in world:children('/A/B') do s = s .. x.path .. ';' end return s end)()",
             kNone, "/A/B/C;"},
        Case{"children_recursive",
             "(function() local n = 0 for x in world:children('/A', true) do n = n + 1 end return n end)()", kNone,
             "3"},
        Case{"children_of_disabled",
             "(function() local n = 0 for x in world:children('/D', true) do n = n + 1 end return n end)()", kNone,
             "0"},
        Case{"children_of_disabled_included",
             "(function() local n = 0 for x in world:children('/D', true, true) do n = n + 1 end return n end)()",
             kNone, "1"},
        Case{"children_unresolved", "(function() for x in world:children('/nowhere') do return 'x' end return 'none' end)()",
             kNone, "none"},
        Case{"is_enabled_effective", "world:is_enabled('/D/E')", kNone, "false"},
        Case{"is_enabled_effective_true", "world:is_enabled('/D/E', true)", kNone, "false"},
        Case{"is_enabled_local_false", "world:is_enabled('/D/E', false)", kNone, "true"},
        Case{"is_enabled_local_nil", "world:is_enabled('/D/E', nil)", kNone, "true"},
        Case{"is_enabled_unresolved", "world:is_enabled('/nowhere')", kNone, "false"},
        Case{"is_in_group_needs_name", "world:is_in_group('/A')", kNone, "error: bad argument #2"},
        Case{"overlap_needs_declaration", "world:find_transform_overlap('/A')", kNone,
             "error: RuntimeTransform was not declared in schema.reads or schema.writes"},
        Case{"overlap_zero_extents_contains_centre", "world:find_transform_overlap('/A', {5.4, 0.4, -0.4}).path",
             kTransformReads, "/A/B/C"},
        Case{"overlap_zero_extents_outside", "world:find_transform_overlap('/A', {5.6, 0, 0})", kTransformReads,
             "nil"},
        Case{"overlap_with_extents", "world:find_transform_overlap('/A', {6, 0, 0}, {0.6, 0, 0}).path",
             kTransformReads, "/A/B/C"},
        Case{"overlap_zero_scale_coincident", "world:find_transform_overlap('/A', {0, 3, 0}).path", kTransformReads,
             "/A/Flat"},
        Case{"overlap_zero_scale_off_axis", "world:find_transform_overlap('/A', {0.01, 3, 0})", kTransformReads,
             "nil"},
        Case{"overlap_zero_scale_within_extent",
             "world:find_transform_overlap('/A', {0.01, 3, 0}, {0.02, 0, 0}).path", kTransformReads, "/A/Flat"},
        Case{"overlap_nan_centre", "world:find_transform_overlap('/A', {0/0, 0, 0})", kTransformReads,
             "error: number must be finite"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

// A true result means that the command was accepted. The entity being moved must resolve, but a
// new parent that is nil or unknown is still accepted. Cycles are refused at once, even through a
// grandchild. A handle from spawn can be used in the same expression. Group names may have 1 to
// 128 characters: 128 gives true, 129 and the empty string give false, and a missing name is an
// argument error.
INSTANTIATE_TEST_SUITE_P(
    Structure, WorldHierarchyCases,
    ::testing::Values(
        Case{"reparent_self", "world:reparent('/A', '/A')", kNone, "false"},
        Case{"reparent_under_own_child", "world:reparent('/A', '/A/B/C')", kNone, "false"},
        Case{"reparent_to_nil", "world:reparent('/A/B', nil)", kNone, "true"},
        Case{"reparent_to_unregistered_path", "world:reparent('/A/B', '/nowhere')", kNone, "true"},
        Case{"reparent_unresolved", "world:reparent('/nowhere', '/A')", kNone, "false"},
        Case{"reparent_to_spawned",
             "world:reparent('/D/E', world:spawn('/A'))", kNone, "true"},
        Case{"set_enabled_spawned", "world:set_enabled(world:spawn('/A'), false)", kNone, "true"},
        Case{"set_enabled_unregistered_id", "world:set_enabled(424242, false)", kNone, "false"},
        Case{"group_empty", "world:add_to_group('/A', '')", kNone, "false"},
        Case{"group_128", "world:add_to_group('/A', string.rep('g', 128))", kNone, "true"},
        Case{"group_129", "world:add_to_group('/A', string.rep('g', 129))", kNone, "false"},
        Case{"remove_group_129", "world:remove_from_group('/A', string.rep('g', 129))", kNone, "false"},
        Case{"group_needs_name", "world:add_to_group('/A')", kNone, "error: bad argument #2"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

// These cases pin the order of the checks. The declaration comes first, so an unknown path without
// it is an error; the text argument comes next; the entity is looked up last, and a missing entity
// or component then gives plain false.
INSTANTIATE_TEST_SUITE_P(
    Ui, WorldHierarchyCases,
    ::testing::Values(
        Case{"text_needs_declaration", "world:ui_set_text('/nowhere', 'x')", kNone,
             "error: UiText was not declared in schema.writes"},
        Case{"text_required_even_unresolved", "world:ui_set_text('/nowhere')", "{ writes = { 'UiText' } }",
             "error: bad argument #2"},
        Case{"text_unresolved", "world:ui_set_text('/nowhere', 'x')", "{ writes = { 'UiText' } }", "false"},
        Case{"text_without_component", "world:ui_set_text('/A', 'x')", "{ writes = { 'UiText' } }", "false"},
        Case{"visible_needs_declaration", "world:ui_set_visible('/UI/Label', false)", kNone,
             "error: UiLayout was not declared in schema.writes"},
        Case{"enabled_needs_declaration", "world:ui_set_enabled('/UI/Label', false)", kNone,
             "error: UiInteraction was not declared in schema.writes"},
        Case{"focus_needs_declaration", "world:ui_focus('/UI/Label')", kNone,
             "error: UiInteraction was not declared in schema.writes"},
        Case{"focus_not_focusable", "world:ui_focus('/UI/Fixed')", "{ writes = { 'UiInteraction' } }", "false"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

TEST_F(WorldHierarchy, StructuralCommandsApplyAfterTheUpdate) {
    // The module reads the parent again after asking for the move, which shows what a script sees
    // while its own command is still pending.
    add_module("m", test::system_module("world:state_set('before', world:parent('/A/B/C').path)\n"
                                        "world:reparent('/A/B/C', '/D', false)\n"
                                        "world:state_set('during', world:parent('/A/B/C').path)\n"
                                        "world:add_to_group('/A', 'zeta') world:add_to_group('/A', 'alpha')\n"
                                        "world:set_enabled('/A/B', false)"));
    load();
    tick();
    EXPECT_TRUE(messages().empty()) << messages().front();
    // During the update the old parent is still reported; /D appears as the parent once the tick
    // has ended.
    EXPECT_EQ(text("during"), "/A/B");
    EXPECT_EQ(registry.parent(c), d);
    // The groups were added as zeta, then alpha, so this expects them to be stored in sorted order
    // and not in order of arrival.
    EXPECT_EQ(registry.try_get<RuntimeGroups>(a)->values, (std::vector<std::string>{"alpha", "zeta"}));
    EXPECT_FALSE(registry.locally_enabled(b));
    // By now /A/B/C sits below /D, so it is /D that disables it here, not the newly disabled /A/B.
    EXPECT_FALSE(registry.enabled_in_hierarchy(c));
    EXPECT_EQ(run("world:is_in_group('/A', 'zeta')"), "true");
}

TEST_F(WorldHierarchy, RootStopsAfter256Ancestors) {
    // Builds one line of 301 entities, /Chain0 at the top and /Chain300 at the bottom, which is
    // longer than the walk is allowed to be.
    std::vector<StableEntityId> chain{add_entity("/Chain0")};
    for (int i = 1; i <= 300; ++i) {
        chain.push_back(add_entity("/Chain" + std::to_string(i), chain.back()));
    }
    // 256 steps up from /Chain300 end at /Chain44, since 300 - 256 = 44. From /Chain256 the same
    // number just reaches the true root, so the pair fixes the cap exactly.
    EXPECT_EQ(run("world:root('/Chain300').path"), "/Chain44");
    EXPECT_EQ(run("world:root('/Chain256').path"), "/Chain0");
    // A cycle ends at the step cap too instead of looping.
    registry.set_parent(chain[0], chain[300]);
    // From /Chain10 the walk passes /Chain0 after 10 steps and wraps to /Chain300 on the 11th. The
    // check asks for some entity of the chain, so it holds wherever the cap falls.
    EXPECT_THAT(run("world:root('/Chain10').path"), ::testing::StartsWith("/Chain"));
}

TEST_F(WorldHierarchy, UiTextChangesRaiseUiChangedOnlyWhenTheTextChanges) {
    const std::string writes = "{ writes = { 'UiText', 'UiLayout' } }";
    // Writing the text that is already there succeeds but must not raise the flag; the return
    // value reports that the target was found, not that it changed.
    EXPECT_EQ(run("world:ui_set_text('/UI/Label', 'hi')", writes), "true");
    EXPECT_FALSE(scripts.consume_ui_changed());
    // The doubled backslash leaves Lua with a zero byte inside the string. The stored text ends
    // there, so "new" remains.
    EXPECT_EQ(run("world:ui_set_text('/UI/Label', 'new\\0cut')", writes), "true");
    EXPECT_TRUE(scripts.consume_ui_changed());
    EXPECT_EQ(registry.try_get<UiText>(label)->text, "new");
    // A number is accepted as text and converted by Lua's usual rule.
    EXPECT_EQ(run("world:ui_set_text('/UI/Label', 12)", writes), "true");
    EXPECT_EQ(registry.try_get<UiText>(label)->text, "12");
    // The layout is visible by default, so setting true changes nothing and raises no flag.
    EXPECT_EQ(run("world:ui_set_visible('/UI/Label', true)", writes), "true");
    EXPECT_FALSE(scripts.consume_ui_changed());
    // An explicit nil is taken as false and hides the element, which is a real change and raises
    // the flag.
    EXPECT_EQ(run("world:ui_set_visible('/UI/Label', nil)", writes), "true");
    EXPECT_TRUE(scripts.consume_ui_changed());
    EXPECT_FALSE(registry.try_get<UiLayout>(label)->visible);
}

TEST_F(WorldHierarchy, FocusMovesAndStaysOnRefusal) {
    const StableEntityId other = add_entity("/UI/Other");
    // /UI/Other starts without a RuntimeUiInteraction, so a successful ui_focus has to create one
    // before the check below can read it.
    registry.registry.emplace<UiInteraction>(*registry.entt_entity(other));
    const std::string writes = "{ writes = { 'UiInteraction' } }";
    EXPECT_EQ(run("world:ui_focus('/UI/Fixed')", writes), "false");
    EXPECT_TRUE(registry.try_get<RuntimeUiInteraction>(label)->focused);
    EXPECT_EQ(run("world:ui_focus('/UI/Other')", writes), "true");
    EXPECT_FALSE(registry.try_get<RuntimeUiInteraction>(label)->focused);
    EXPECT_TRUE(registry.try_get<RuntimeUiInteraction>(other)->focused);
    // Moving the focus is not reported as a UI change.
    EXPECT_FALSE(scripts.consume_ui_changed());
    // A disabled element refuses focus as well, even though it is focusable and held the focus
    // until now.
    EXPECT_EQ(run("world:ui_set_enabled('/UI/Other', false)", writes), "true");
    EXPECT_EQ(run("world:ui_focus('/UI/Other')", writes), "false");
}

TEST_F(WorldHierarchy, UndecodableNameCountsAsNone) {
    const StableEntityId broken = add_entity("/Broken");
    // A single byte is not a decodable Name record. The search has to pass over such an entity and
    // still find beta elsewhere, without failing.
    registry.set_component(broken, {make_component_type_id(Name::type_name), {std::byte{1}}});
    EXPECT_EQ(run("world:find_name('beta').path"), "/A/B");
}

TEST_F(WorldHierarchy, RegistryWalksInALoopEndWithTheBudgetError) {
    StableEntityId parent = add_entity("/Deep0");
    for (int i = 1; i < 3000; ++i) {
        // Every 200th entity starts a new tree, giving 15 chains of 200. The first runs from
        // /Deep0 to /Deep199, so the walks are long but stay below 200 levels.
        parent = add_entity("/Deep" + std::to_string(i), i % 200 == 0 ? std::nullopt : std::optional(parent));
    }
    // Each call walks many entities in native code. The reparent target is the deepest descendant
    // of /Deep0, so the cycle check has to climb the whole chain before it refuses.
    for (const char* call : {"world:find_name('nobody', '/Deep0')", "world:children('/Deep0', true)",
                             "world:reparent('/Deep0', '/Deep199')"}) {
        // The loop asks for 100000 such walks, and the script must be stopped by the instruction
        // budget before it gets through them.
        const std::string result = run(std::string("(function() for i = 1, 100000 do ") + call + " end end)()");
        EXPECT_THAT(result, HasSubstr("script exceeded instruction budget")) << call;
    }
}

}  // namespace
}  // namespace tovel
