// The script templates: the catalogue, the exact texts of the plain and
// FPS templates, and every template through the script contract check and
// the real script sandbox (loaded, then run for a few ticks on an entity
// that carries it).

#include <gtest/gtest.h>

#include <vector>

#include "apps/usd_editor/model/write/script_templates.hpp"
#include "engine/scripting/lua_script_contract.hpp"
#include "engine/scripting/tests/script_test_support.hpp"

namespace tovel::editor {
namespace {

// Ids, labels and order are compared in one go, so a row added, renamed or moved in the catalogue
// needs the same change here. The ids matter beyond this list: templateIds() turns each into a
// sandbox test.
TEST(ScriptTemplates, Catalogue) {
    // Every entry, in the order the menu lists them: a swapped, renamed or
    // missing row shows here.
    const std::vector<ScriptExampleTemplate> expected{
        {"DrivingController", "Driving Controller"},
        {"FpsController", "FPS Controller"},
        {"CharacterController3D", "3D Character Controller"},
        {"CharacterController2D", "2D Character Controller"},
        {"TopDownController", "Top-Down Controller"},
        {"PlatformerController", "Platformer Controller"},
        {"OrbitCameraFollow", "Orbit Camera Follow"},
        {"ClickMoveController", "Click Move Controller"},
        {"PatrolAiController", "Patrol AI Controller"},
        {"InteractTrigger", "Interact Trigger"},
        {"TouchTiltController", "iPad Touch + Tilt Controller"},
        {"EcsDamageSystem", "ECS Damage System"},
        {"HierarchyAndEnable", "Hierarchy + Enable"},
        {"PhysicsRaycast", "Physics Raycast + Impulse"},
        {"WorldSpaceTransform", "World-Space Transform"},
        {"RuntimeSpawner", "Spawn + Lifetime"},
        {"HealthAndDeath", "Health + Death Effect"},
        {"AssetStreaming", "Asset Preloading"},
        {"GameStateCounter", "Game State Counter"},
        {"NativeTween", "Native Transform Tween"},
        {"NativeFollow", "Native Target Follow"},
        {"AnimationController", "Animation Controller"},
        {"AudioDirector", "Audio Director"},
        {"EffectBurst", "Effect Burst"},
        {"ProximityTrigger", "Proximity Trigger"},
        {"WaveDirector", "Enemy Wave Director"},
        {"MotionShowcase", "Orbit + Spin + Pulse"},
    };
    EXPECT_EQ(scriptExampleTemplates(), expected);
    // Every catalogued id has a text of its own, not the plain fallback.
    for (const auto& entry : scriptExampleTemplates()) {
        // Both sides get the same module name because the texts embed it; with two names they
        // would differ even when the id had fallen back to the plain text.
        EXPECT_NE(exampleLuaScriptContents(entry.id, "scripts.X"), plainLuaScriptContents("scripts.X")) << entry.id;
    }
}

TEST(ScriptTemplates, PlainAndFpsTextsLineForLine) {
    // The whole text counts, indentation and final newline included. The default speed stands in
    // it twice, as the property's default and after "or", so changing one means changing both.
    EXPECT_EQ(plainLuaScriptContents("scripts.Enemy_AI"),
              "return tovel.behavior(\"scripts.Enemy_AI\", {\n"
              "  properties = {\n"
              "    speed = { type = \"number\", default = 3.0 }\n"
              "  }\n"
              "}, function(world, entity, dt, script)\n"
              "  world:move_by_input(entity, script.speed or 3.0, dt)\n"
              "end)\n");
    EXPECT_EQ(exampleLuaScriptContents("FpsController", "scripts.FpsController"),
              "return tovel.behavior(\"scripts.FpsController\", {\n"
              "  properties = {\n"
              "    moveSpeed = { type = \"number\", default = 4.5 },\n"
              "    lookSensitivity = { type = \"number\", default = 0.12 },\n"
              "    eyeHeight = { type = \"number\", default = 1.7 }\n"
              "  }\n"
              "}, function(world, entity, dt, script)\n"
              "  world:move_by_input(entity, script.moveSpeed or 4.5, dt)\n"
              "end)\n");
    // An id outside the catalogue is the plain template under its own module.
    EXPECT_EQ(exampleLuaScriptContents("NotAnExample", "scripts.NotAnExample"),
              plainLuaScriptContents("scripts.NotAnExample"));
    // The flag false gives a property of type "string" with its default in quotes. Body lines go
    // in as passed, with no indentation added: the two spaces before world:spin come from the
    // argument.
    EXPECT_EQ(controllerScript("m", {{"label", false, "Hi"}}, {"  world:spin(entity, 1)"}),
              "return tovel.behavior(\"m\", {\n  properties = {\n    label = { type = \"string\", default = \"Hi\" }\n"
              "  }\n}, function(world, entity, dt, script)\n  world:spin(entity, 1)\nend)\n");
}

TEST(ScriptTemplates, ModuleNamesAndStoreItems) {
    EXPECT_EQ(scriptModuleName("Enemy AI"), "scripts.Enemy_AI");
    // A Lua identifier cannot start with a digit, so "9lives" gains a leading underscore.
    EXPECT_EQ(scriptModuleName("9lives"), "scripts._9lives");
    const auto item = [](std::string uri, std::string name, std::optional<std::string> source) {
        StoreCatalogItem result;
        result.uri = std::move(uri);
        result.name = std::move(name);
        result.source = std::move(source);
        return result;
    };
    // A source with the example: prefix wins over the URI: the blanks around it are trimmed, the
    // prefix is dropped, and "Other" is ignored.
    EXPECT_EQ(storeScriptExampleID(item("store://x/Other", "n", " example:WaveDirector\n")), "WaveDirector");
    EXPECT_EQ(storeScriptExampleID(item("store://catalog/scripts/Foo", "n", std::nullopt)), "Foo");
    // A source with another prefix counts as no source, so the URI's last segment decides; the
    // trailing slash does not make that segment empty.
    EXPECT_EQ(storeScriptExampleID(item("store://catalog/scripts/Foo/", "n", "other:thing")), "Foo");
    // With no usable URI segment the name is taken, its space and "!" each replaced by an
    // underscore. Unlike scriptModuleName, no "scripts." is put in front.
    EXPECT_EQ(storeScriptExampleID(item("", "My Script!", std::nullopt)), "My_Script_");
    EXPECT_EQ(storeScriptExampleID(item("///", "A b", std::nullopt)), "A_b");
}

struct TemplateCase {
    std::string id;
};

// The parameter is a catalogue id, or "plain" for the template that has no catalogue row.
class EveryTemplate : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryTemplate, PassesTheContractAndRunsInTheSandbox) {
    const std::string module = scriptModuleName(GetParam());
    const std::string source = GetParam() == "plain" ? plainLuaScriptContents(module)
                                                     : exampleLuaScriptContents(GetParam(), module);
    // A failed contract check does not end the test, so the sandbox results below are still
    // reported for the same source.
    EXPECT_TRUE(validate_lua_script_contract(source).empty())
        << testing::PrintToString(validate_lua_script_contract(source)) << "\n"
        << source;

    test::ScriptWorld world;
    const StableEntityId entity = world.add_entity("/World/Subject");
    world.add_transform(entity);
    // The entity's script, the registered module and the name inside the source must all be the
    // same string, hence the single module variable.
    world.add_script(entity, module);
    world.add_entity("/World/Player");
    world.add_module(module, source);
    world.load();
    EXPECT_TRUE(world.messages().empty()) << testing::PrintToString(world.messages()) << "\n" << source;
    // An empty message list alone would also fit a world that loaded nothing, so this checks that
    // a module is really there.
    EXPECT_TRUE(world.scripts.has_modules());
    // Press jump on one tick, so the bodies behind a jump edge run too.
    world.input.jump_pressed = true;
    world.tick();
    // The second tick runs with jump released, so the path without a jump edge is run as well.
    world.input.jump_pressed = false;
    world.tick();
    // Read after both ticks; only diagnostics of error severity fail the test, lesser ones pass.
    for (const LuaScriptDiagnostic& diagnostic : world.scripts.diagnostics()) {
        EXPECT_NE(diagnostic.severity, kLuaDiagnosticError) << diagnostic.message << "\n" << source;
    }
}

std::vector<std::string> templateIds() {
    std::vector<std::string> ids{"plain"};
    for (const auto& entry : scriptExampleTemplates()) ids.push_back(entry.id);
    return ids;
}

// The id becomes the test's name, so ids must be unique, non-empty and made of letters, digits or
// underscores, as GoogleTest requires; a catalogue id "plain" would clash with the extra entry.
INSTANTIATE_TEST_SUITE_P(Catalogue, EveryTemplate, ::testing::ValuesIn(templateIds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace tovel::editor
