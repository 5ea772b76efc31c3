/*
 * Two lookups give an asset class inspector its rows, one for the fake asset settings and one for
 * the import settings. Both return a reference to a table that is built on the first call and kept
 * until the program ends, so callers need not copy it. A type without rows gets the shared empty
 * list instead of an error. Small builders shape each row, so a row's kind, default and values
 * stay consistent.
 */
#include "apps/usd_editor/inspector/asset_setting_definitions.hpp"

#include <map>

namespace tovel::editor {
namespace {

// The default is stored as text, so true becomes "true". The values list stays empty because a
// boolean has no choices to list.
FakeAssetSettingDefinition toggle(std::string property, std::string title, bool defaultValue) {
    return {std::move(property), std::move(title),
            {FakeAssetSettingControl::Kind::boolean, defaultValue ? "true" : "false", {}}};
}

// Nothing here checks that the default is one of the values, so every row in the table has to keep
// to that itself. The Max Size row, for example, defaults to "2048", which is the second of its
// four values.
FakeAssetSettingDefinition token(std::string property, std::string title, std::string defaultValue,
                                 std::vector<std::string> values) {
    return {std::move(property), std::move(title),
            {FakeAssetSettingControl::Kind::token, std::move(defaultValue), std::move(values)}};
}

// The lookups return references, so the empty result needs an object that outlives the call.
const std::vector<FakeAssetSettingDefinition> kNone;

}  // namespace

const std::vector<FakeAssetSettingDefinition>& fakeAssetSettingDefinitions(ProjectAssetClassType type) {
    using T = ProjectAssetClassType;
    static const std::map<T, std::vector<FakeAssetSettingDefinition>> table{
        {T::prefab,
         {toggle("tovel:import:fakeStaticBatching", "Static Batching", true),
          toggle("tovel:import:fakeStripDisabledEntities", "Strip Disabled Entities", false),
          token("tovel:import:fakeInstancePolicy", "Instance Policy", "Automatic",
                {"Automatic", "Instanceable", "Unique"})}},
        {T::mesh,
         {toggle("tovel:import:fakeOptimizeMesh", "Optimize Mesh", true),
          toggle("tovel:import:fakeGenerateTangents", "Generate Tangents", true),
          toggle("tovel:import:fakeImportBlendShapes", "Import Blend Shapes", true),
          token("tovel:import:fakeCollision", "Collision", "None", {"None", "Convex", "Mesh"})}},
        {T::texture,
         {token("tovel:import:fakeColorSpace", "Color Space", "sRGB", {"sRGB", "Linear"}),
          toggle("tovel:import:fakeGenerateMipmaps", "Generate Mipmaps", true),
          token("tovel:import:fakeCompression", "Compression", "Automatic", {"Automatic", "Lossless", "Uncompressed"}),
          token("tovel:import:fakeMaxSize", "Max Size", "2048", {"1024", "2048", "4096", "8192"})}},
        {T::sound,
         {toggle("tovel:import:fakeNormalize", "Normalize", false),
          toggle("tovel:import:fakeStreamFromDisk", "Stream From Disk", true),
          token("tovel:import:fakeSampleRate", "Sample Rate", "Preserve", {"Preserve", "44100Hz", "48000Hz"})}},
        {T::font,
         {toggle("tovel:import:fakeGenerateSDF", "Generate SDF", true),
          token("tovel:import:fakeHinting", "Hinting", "Automatic", {"Automatic", "None", "Native"}),
          token("tovel:import:fakeAtlasSize", "Atlas Size", "2048", {"1024", "2048", "4096"})}},
        {T::script,
         {toggle("tovel:import:fakePrecompile", "Precompile", true),
          toggle("tovel:import:fakeDebugSymbols", "Debug Symbols", false),
          // The default is the middle value, not the first.
          token("tovel:import:fakeSandbox", "Sandbox", "Standard", {"Strict", "Standard", "Trusted"})}},
        {T::animation,
         {toggle("tovel:import:fakeLoop", "Loop", false), toggle("tovel:import:fakeRootMotion", "Root Motion", false),
          token("tovel:import:fakeAnimationCompression", "Compression", "Automatic",
                {"Automatic", "Reduced", "Lossless"})}},
    };
    // find leaves the const table unchanged and tells a type without an entry apart, which then
    // gets the empty list.
    const auto found = table.find(type);
    return found == table.end() ? kNone : found->second;
}

// These rows are separate from the fake ones: a mesh gets four rows from the table above and this
// one here.
const std::vector<FakeAssetSettingDefinition>& importSettingDefinitions(ProjectAssetClassType type) {
    static const std::vector<FakeAssetSettingDefinition> mesh{
        toggle("tovel:import:doubleSided", "Double-sided", false)};
    return type == ProjectAssetClassType::mesh ? mesh : kNone;
}

}  // namespace tovel::editor
