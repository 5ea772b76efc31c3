// Preview support by kind, the query and key texts of project assets and
// materials (number texts included), the request identity and when a
// request is forced, the display a state gives, and the fields of a
// project asset's picture.

#include <gtest/gtest.h>

#include "apps/usd_editor/asset_browser/model/asset_preview_rules.hpp"

namespace tovel::editor {
namespace {

// Case is ignored but spaces are not trimmed: "USD Package" is supported, "usd package " with a
// trailing space is not. An empty kind has no preview.
TEST(AssetPreviewRules, SupportFollowsTheKindInAnyCase) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"Mesh", true},  {"model", true}, {"USD", true},     {"USDZ", true},    {"USD Package", true},
        {"Image", true}, {"texture", true}, {"Script", true}, {"audio", true},   {"Sound", true},
        {"MATERIAL", true}, {"Font", false}, {"Layer", false}, {"", false},     {"usd package ", false},
    };
    for (const auto& [kind, supported] : cases) EXPECT_EQ(assetPreviewSupported(kind), supported) << kind;
}

// The generation is trimmed, and a blank one counts as missing. The content hash then takes its
// place as decimal text, and with neither the field is left out. The last row is the largest
// 64-bit unsigned value, which a signed or floating-point conversion would spoil.
TEST(AssetPreviewRules, ProjectQueryCarriesTheGenerationWhenThereIsOne) {
    struct Case {
        std::optional<std::string> generation;
        std::optional<std::uint64_t> hash;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"  g7\n", 42, "g7"},
        {"   ", 42, "42"},
        {"   ", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, 18446744073709551615ULL, "18446744073709551615"},
    };
    for (const Case& c : cases) {
        ProjectAssetItem asset;
        asset.path = "Textures/Checker.png";
        asset.kind = "Image";
        asset.sourceGeneration = c.generation;
        asset.contentHash = c.hash;
        // The comparison covers the order of the fields too, with the generation last.
        AssetPreviewQuery expected{{"type", "project"}, {"path", "Textures/Checker.png"}, {"kind", "Image"}};
        if (c.expected) expected.emplace_back("generation", *c.expected);
        EXPECT_EQ(projectAssetPreviewQuery(asset), expected) << c.generation.value_or("<none>");
    }
}

// The shared base material. Its numbers try the text format: 0.30000000000000004 needs all its
// digits, 1e-05 needs an exponent, and the whole numbers must still show ".0". The colour has four
// components, and only one texture is set.
UsdAsset material() {
    UsdAsset m;
    m.path = "/World/Looks/Red";
    m.name = "Red";
    m.shaderModel = "pbr";
    m.baseColor = {1.0, 0.30000000000000004, 1e-05, 1.0};
    m.roughness = 0.5;
    m.metallic = 0;
    m.emissiveTexture = "Textures/Glow.png";
    return m;
}

// The fourth colour component is not sent. Textures that are not set go out as empty values
// instead of being dropped, so the list has the same fields either way.
TEST(AssetPreviewRules, MaterialQueryTakesThreeComponentsAndSendsEveryTexture) {
    const AssetPreviewQuery expected{
        {"type", "material"},   {"path", "/World/Looks/Red"}, {"name", "Red"},
        {"r", "1.0"},           {"g", "0.30000000000000004"}, {"b", "1e-05"},
        {"shader", "pbr"},      {"roughness", "0.5"},         {"metallic", "0.0"},
        {"baseColorTexture", ""}, {"normalTexture", ""},      {"roughnessTexture", ""},
        {"metallicTexture", ""}, {"emissiveTexture", "Textures/Glow.png"},
    };
    EXPECT_EQ(materialAssetPreviewQuery(material()), expected);
}

// Key and query treat a short colour differently. The key lists just the components given, while
// the query fills the missing ones from 0.15, 0.55 and 1.0: {0.25, 0.5} is "0.25,0.5" in the key,
// and the query's blue is "1.0".
TEST(AssetPreviewRules, MaterialKeyListsWhatTheStageGives) {
    struct Case {
        std::vector<double> color;
        std::string shader;
        std::string keyColorAndShader;  // the key's shader and colour fields
        std::string r, g, b;
    };
    // The last two rows pin the shader names: " toon " becomes "lit", and "Unlit" with a capital
    // becomes "pbr", although "unlit" is kept as it is.
    const std::vector<Case> cases{
        {{1.0, 0.30000000000000004, 1e-05, 1.0}, "pbr", ":pbr:1.0,0.30000000000000004,1e-05,1.0:", "1.0",
         "0.30000000000000004", "1e-05"},
        {{0.25, 0.5}, "lit", ":lit:0.25,0.5:", "0.25", "0.5", "1.0"},
        {{}, "unlit", ":unlit::", "0.15", "0.55", "1.0"},
        {{0.1}, " toon ", ":lit:0.1:", "0.1", "0.55", "1.0"},
        {{0.1}, "Unlit", ":pbr:0.1:", "0.1", "0.55", "1.0"},
    };
    for (const Case& c : cases) {
        UsdAsset m = material();
        m.baseColor = c.color;
        m.shaderModel = c.shader;
        const std::string key = materialAssetPreviewKey(m, "scope-a");
        // After the colour come roughness, metallic and five texture paths joined by "|". The
        // first four are empty, which leaves four bars before the emissive path.
        EXPECT_EQ(key, "material|scope-a|/World/Looks/Red" + c.keyColorAndShader + "0.5:0.0:||||Textures/Glow.png")
            << c.shader;
        const AssetPreviewQuery query = materialAssetPreviewQuery(m);
        // Read by position: type, path and name fill 0 to 2, so red, green and blue are 3 to 5 and
        // the shader is 6.
        EXPECT_EQ(query[3].second, c.r);
        EXPECT_EQ(query[4].second, c.g);
        EXPECT_EQ(query[5].second, c.b);
        // Cuts the shader out of the expected key text: in ":pbr:0.1:" the second colon is at 4,
        // so three characters from 1 give "pbr". Key and query must agree on it.
        EXPECT_EQ(query[6].second, c.keyColorAndShader.substr(1, c.keyColorAndShader.find(':', 1) - 1));
    }
}

// Each variant differs from the base in one field, so a failure names the field the key ignores. A
// field missing from the key would let an outdated picture be reused.
TEST(AssetPreviewRules, MaterialKeyChangesWithEveryRenderedParameterAndTheScope) {
    const UsdAsset base = material();
    const std::string baseKey = materialAssetPreviewKey(base, "scope-a");
    std::vector<std::pair<std::string, UsdAsset>> changed;
    auto add = [&](std::string name, auto change) {
        UsdAsset m = base;
        change(m);
        changed.emplace_back(std::move(name), std::move(m));
    };
    add("emissive", [](UsdAsset& m) { m.emissiveTexture = "Textures/Other.png"; });
    add("normal", [](UsdAsset& m) { m.normalTexture = "n.png"; });
    // The next double above 0.5. A key that rounded its numbers would miss this change.
    add("roughness", [](UsdAsset& m) { m.roughness = 0.50000000000000011; });
    add("metallic", [](UsdAsset& m) { m.metallic = 1; });
    // Alpha counts in the key even though the query does not send it.
    add("alpha", [](UsdAsset& m) { m.baseColor[3] = 0.5; });
    for (const auto& [name, m] : changed) EXPECT_NE(materialAssetPreviewKey(m, "scope-a"), baseKey) << name;
    EXPECT_NE(materialAssetPreviewKey(base, "scope-b"), baseKey);
    // The query carries the name but the key does not, so renaming a material keeps its picture.
    UsdAsset renamed = base;
    renamed.name = "Other name";
    EXPECT_EQ(materialAssetPreviewKey(renamed, "scope-a"), baseKey) << "the name is not rendered";
}

// The identity is checked as a whole text, with 140000 standing in for a state address. A request
// is forced only when a picture is already there and at least one epoch is above 0; without a
// picture even a raised epoch does not force it.
TEST(AssetPreviewRules, RequestIdentityAndForce) {
    EXPECT_EQ(assetPreviewRequestIdentity("project-preview|s|a.png|7", 2, 3, 140000), "project-preview|s|a.png|7|epoch:2|targeted:3|140000");
    struct Case {
        std::int64_t viewEpoch, stateEpoch;
        bool hasImage, forced;
    };
    const std::vector<Case> cases{
        {0, 0, true, false}, {1, 0, true, true}, {0, 1, true, true}, {1, 0, false, false}, {0, 2, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assetPreviewRequestForced(c.viewEpoch, c.stateEpoch, c.hasImage), c.forced)
            << c.viewEpoch << " " << c.stateEpoch << " " << c.hasImage;
    }
}

// A disabled preview gives the symbol even with an image, and an image wins over a pending
// request. The large layout starts above 7, so exactly 7 is still small.
TEST(AssetPreviewRules, DisplayFollowsTheState) {
    using D = AssetPreviewDisplay;
    struct Case {
        bool enabled, image, pending;
        D display;
    };
    const std::vector<Case> cases{
        {false, true, true, D::symbol}, {true, false, false, D::symbol}, {true, false, true, D::placeholder},
        {true, true, false, D::image},  {true, true, true, D::image},
    };
    for (const Case& c : cases) EXPECT_EQ(assetPreviewDisplay(c.enabled, c.image, c.pending), c.display);
    EXPECT_FALSE(assetPreviewLargeLayout(7));
    EXPECT_TRUE(assetPreviewLargeLayout(7.5));
}

// The descriptor is set only when a class type is passed; without one the asset has just its kind
// to go by.
ProjectAssetItem asset(std::string path, std::string kind, std::optional<std::string> classType = std::nullopt) {
    ProjectAssetItem item;
    item.path = std::move(path);
    item.name = "Asset";
    item.kind = std::move(kind);
    item.sourceGeneration = "9";
    if (classType) {
        ProjectAssetDescriptorInfo descriptor;
        descriptor.identifier = "id";
        descriptor.assetType = *classType;
        item.descriptor = descriptor;
    }
    return item;
}

// The composed epoch passed in is 5, so an expected 0 shows that the epoch was not taken over. The
// argument column is the caller's wish for a preview, and the enabled column is what remains after
// the support check.
TEST(AssetPreviewRules, ProjectAssetPreviewFields) {
    struct Case {
        ProjectAssetItem asset;
        bool argument;
        bool script;
        std::string tintKind;
        bool enabled;
        std::int64_t epoch;
        bool persist;
    };
    // "Main.USDA" checks that the extension is matched in any case. "Red.usda" has kind "USD" but
    // class "material", and the class wins. The font asks for a preview and is refused.
    const std::vector<Case> cases{
        {asset("Scripts/Spin.lua", "SCRIPT"), false, true, "SCRIPT", false, 0, true},
        {asset("Textures/Checker.png", "Image"), true, false, "Image", true, 0, true},
        {asset("Textures/Checker.png", "Image"), false, false, "Image", false, 0, true},
        {asset("Scenes/Main.USDA", "USD"), true, false, "USD", true, 5, false},
        {asset("Looks/Red.usda", "USD", "material"), true, false, "Material", true, 5, false},
        {asset("Fonts/A.ttf", "Font"), true, false, "Font", false, 0, true},
    };
    for (const Case& c : cases) {
        const ProjectAssetPreviewSpec spec =
            projectAssetPreviewSpec(c.asset, c.argument, "scope", "cache-key", 5, "symbol");
        EXPECT_EQ(spec.script, c.script) << c.asset.path;
        EXPECT_EQ(spec.tintKind, c.tintKind) << c.asset.path;
        EXPECT_EQ(spec.previewEnabled, c.enabled) << c.asset.path;
        EXPECT_EQ(spec.refreshEpoch, c.epoch) << c.asset.path;
        EXPECT_EQ(spec.persistToDisk, c.persist) << c.asset.path;
        EXPECT_EQ(spec.systemName, "symbol");
        // A script's key is just scope and path, while other assets have a "project-preview-state"
        // prefix, so a script's text state and a picture state at the same path get different
        // keys.
        if (c.script) {
            EXPECT_EQ(spec.stateKey, "scope|" + c.asset.path);
        } else {
            EXPECT_EQ(spec.previewKey, "cache-key");
            EXPECT_EQ(spec.stateKey, "project-preview-state|scope|" + c.asset.path);
            EXPECT_EQ(spec.query, projectAssetPreviewQuery(c.asset));
        }
    }
}

}  // namespace
}  // namespace tovel::editor
