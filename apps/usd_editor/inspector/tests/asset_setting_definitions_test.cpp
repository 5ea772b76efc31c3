// The class inspector's setting tables: every type's rows in order, their
// controls and defaults (the script sandbox defaults to its middle value).

#include <gtest/gtest.h>

#include "apps/usd_editor/inspector/asset_setting_definitions.hpp"

namespace tovel::editor {
namespace {

// Pins the class inspector's setting tables as plain data, so that a row renamed, dropped or moved
// fails here. The helper cuts a table down to the tails of its property names, which the test
// compares for the listed class types before it looks at a few definitions in full.
std::vector<std::string> properties(const std::vector<FakeAssetSettingDefinition>& definitions) {
    std::vector<std::string> names;
    // Cuts by length without comparing the prefix; a name shorter than it makes substr throw.
    for (const FakeAssetSettingDefinition& each : definitions) names.push_back(each.property.substr(std::string("tovel:import:fake").size()));
    return names;
}

TEST(AssetSettingDefinitions, RowsPerClassType) {
    using T = ProjectAssetClassType;
    struct Case {
        T type;
        std::vector<std::string> rows;
    };
    // Vectors compare in order, so swapping two rows fails as well. The empty list for material
    // requires a table without rows.
    const Case cases[] = {
        {T::prefab, {"StaticBatching", "StripDisabledEntities", "InstancePolicy"}},
        {T::mesh, {"OptimizeMesh", "GenerateTangents", "ImportBlendShapes", "Collision"}},
        {T::material, {}},
        {T::texture, {"ColorSpace", "GenerateMipmaps", "Compression", "MaxSize"}},
        {T::sound, {"Normalize", "StreamFromDisk", "SampleRate"}},
        {T::font, {"GenerateSDF", "Hinting", "AtlasSize"}},
        {T::script, {"Precompile", "DebugSymbols", "Sandbox"}},
        {T::animation, {"Loop", "RootMotion", "AnimationCompression"}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(properties(fakeAssetSettingDefinitions(each.type)), each.rows) << rawValue(each.type);
    }
    const auto& script = fakeAssetSettingDefinitions(T::script);
    // Compared whole: property, title, control kind, default and the order of the choices.
    EXPECT_EQ(script[2], (FakeAssetSettingDefinition{"tovel:import:fakeSandbox", "Sandbox",
                                                     {FakeAssetSettingControl::Kind::token, "Standard",
                                                      {"Strict", "Standard", "Trusted"}}}));
    EXPECT_EQ(script[1].control, (FakeAssetSettingControl{FakeAssetSettingControl::Kind::boolean, "false", {}}));
    EXPECT_EQ(fakeAssetSettingDefinitions(T::prefab)[0].control.defaultValue, "true");

    // Import settings are a table apart from the fake ones: texture has four rows there and none
    // here.
    ASSERT_EQ(importSettingDefinitions(T::mesh).size(), 1u);
    EXPECT_EQ(importSettingDefinitions(T::mesh)[0].title, "Double-sided");
    EXPECT_EQ(importSettingDefinitions(T::mesh)[0].control.defaultValue, "false");
    EXPECT_TRUE(importSettingDefinitions(T::texture).empty());
}

}  // namespace
}  // namespace tovel::editor
