// The project asset and asset class inspectors' rules as tables: badges,
// the replace label, Open Stage, the sections of a class card per type and
// flags, the material rows per shader model and the stored scalars.

#include <gtest/gtest.h>

#include "apps/usd_editor/inspector/asset_class_rules.hpp"

namespace tovel::editor {
namespace {

// Builds an asset with just the fields the label and Open Stage rules are tested on. Without an
// asset type the descriptor stays unset, which is a different case from a descriptor with an
// unknown type. The descriptor has to be created before its type can be written.
ProjectAssetItem withType(std::string kind, std::optional<std::string> assetType) {
    ProjectAssetItem asset;
    asset.path = "Assets/Thing.usda";
    asset.kind = std::move(kind);
    if (assetType) {
        asset.descriptor = ProjectAssetDescriptorInfo{};
        asset.descriptor->assetType = *assetType;
    }
    return asset;
}

// The badge is the last part of the folder path, so "Models/Props" gives "Props", and an empty
// folder reads "Project".
TEST(ProjectAssetInspectorRules, FolderBadgeReplaceLabelAndOpenStage) {
    EXPECT_EQ(projectAssetFolderBadge(""), "Project");
    EXPECT_EQ(projectAssetFolderBadge("Textures"), "Textures");
    EXPECT_EQ(projectAssetFolderBadge("Models/Props"), "Props");
    EXPECT_EQ(assetSelectionSummaryTitle(2), "2 Assets Selected");

    // Six lower-case types carry replaceable content. "Mesh" falls back to the plain label, which
    // pins the match as case-sensitive, as do an unset type and the unknown "vehicle". These
    // labels end in three dots, while the class card's buttons below use the single ellipsis
    // character.
    const struct {
        std::optional<std::string> assetType;
        const char* label;
    } labels[] = {{std::nullopt, "Replace..."},      {"prefab", "Replace..."},
                  {"material", "Replace..."},        {"Mesh", "Replace..."},
                  {"vehicle", "Replace..."},         {"mesh", "Replace Content..."},
                  {"texture", "Replace Content..."}, {"sound", "Replace Content..."},
                  {"font", "Replace Content..."},    {"script", "Replace Content..."},
                  {"animation", "Replace Content..."}};
    for (const auto& row : labels) {
        SCOPED_TRACE(row.assetType.value_or("(none)"));
        EXPECT_EQ(projectAssetReplaceLabel(withType("USD", row.assetType)), row.label);
    }

    // Both conditions are exact: kind "USD" and type "prefab". Lower-case "usd" is enough to
    // withdraw the offer.
    EXPECT_TRUE(projectAssetOffersOpenStage(withType("USD", "prefab")));
    EXPECT_FALSE(projectAssetOffersOpenStage(withType("usd", "prefab")));
    EXPECT_FALSE(projectAssetOffersOpenStage(withType("USD", "mesh")));
}

// Each row changes a few inputs and checks the whole set of sections, so a rule that leaks into
// another type shows up as a wrong count.
TEST(AssetClassInspectorRules, SectionsFollowTheTypeTheAbstractFlagAndTheSwitch) {
    using Optional = std::optional<bool>;
    // `sourceAuthoredLocally` has three states. For a texture, unset and false both give the Load
    // button; true gives Replace for the mesh and the script. The abstract mesh with the flag
    // unset has no content section at all. Fake rows need the switch, and a material has none even
    // with it on. The capitalised types at the end get a heading and nothing else.
    const struct {
        const char* assetType;
        bool abstract;
        Optional sourceAuthoredLocally;
        bool showFake;
        const char* heading;
        bool material;
        std::size_t importRows;
        const char* content;  // "" for none
        std::size_t fakeRows;
    } rows[] = {
        {"mesh", true, Optional(), true, "Abstract Asset", false, 1, "", 4},
        {"mesh", false, Optional(true), false, "Asset Inheritance", false, 1, "Replace Content\u2026", 0},
        {"material", false, Optional(), true, "Asset Inheritance", true, 0, "", 0},
        {"prefab", false, Optional(), true, "Asset Inheritance", false, 0, "", 3},
        {"prefab", false, Optional(), false, "Asset Inheritance", false, 0, "", 0},
        {"texture", false, Optional(), false, "Asset Inheritance", false, 0, "Load Content\u2026", 0},
        {"texture", false, Optional(false), true, "Asset Inheritance", false, 0, "Load Content\u2026", 4},
        {"script", false, Optional(true), true, "Asset Inheritance", false, 0, "Replace Content\u2026", 3},
        {"Material", false, Optional(), true, "Asset Inheritance", false, 0, "", 0},
        {"Mesh", true, Optional(), true, "Abstract Asset", false, 0, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.assetType) + (row.abstract ? " abstract" : ""));
        ProjectAssetDescriptorInfo descriptor;
        descriptor.assetType = row.assetType;
        descriptor.abstract = row.abstract;
        descriptor.sourceAuthoredLocally = row.sourceAuthoredLocally;
        const AssetClassSections sections = assetClassSections(descriptor, row.showFake);
        EXPECT_EQ(sections.heading, row.heading);
        EXPECT_EQ(sections.material, row.material);
        EXPECT_EQ(sections.importSettings.size(), row.importRows);
        // A missing content section is compared as empty text, so one column covers both its
        // presence and its button.
        EXPECT_EQ(sections.content ? sections.content->button : "", row.content);
        EXPECT_EQ(sections.fakeSettings.size(), row.fakeRows);
    }

    ProjectAssetDescriptorInfo replacing;
    replacing.assetType = "sound";
    replacing.sourceAuthoredLocally = true;
    // Copied by value on purpose: the sections are a temporary, and a reference into their
    // optional would dangle after this line.
    const AssetClassContentSection content = *assetClassSections(replacing, false).content;
    EXPECT_TRUE(content.replacingExistingSource);
    EXPECT_EQ(content.caption, "Drop a compatible file to replace this asset's content.");
    // Clearing the flag on the same descriptor must switch both the caption and
    // `replacingExistingSource`, which shows that the flag alone drives them.
    replacing.sourceAuthoredLocally.reset();
    EXPECT_EQ(assetClassSections(replacing, false).content->caption,
              "Choose or drop a compatible file to fill this asset.");
    EXPECT_FALSE(assetClassSections(replacing, false).content->replacingExistingSource);
}

// The lists shrink from nine rows to seven to four. Lit drops the two metallic rows, and unlit
// also drops roughness, the normal map and the roughness map.
TEST(AssetClassInspectorRules, MaterialRowsFollowTheSurfaceInEffect) {
    const std::vector<std::string> all{"Surface",        "Color",      "Roughness",     "Metallic",    "Base Color Map",
                                       "Normal Map",     "Roughness Map", "Metallic Map", "Emissive Map"};
    const std::vector<std::string> lit{"Surface",    "Color",         "Roughness",   "Base Color Map",
                                       "Normal Map", "Roughness Map", "Emissive Map"};
    const std::vector<std::string> unlit{"Surface", "Color", "Base Color Map", "Emissive Map"};
    // Surrounding white space and case are ignored, as " Unlit " and "LIT\n" show. An empty or
    // unknown model gets the full list, and "toon" is treated as lit.
    const struct {
        const char* shaderModel;
        const std::vector<std::string>* titles;
    } rows[] = {{"pbr", &all},   {"", &all},     {"glass", &all},      {"lit", &lit},
                {"toon", &lit},  {"unlit", &unlit}, {" Unlit ", &unlit}, {"LIT\n", &lit}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shaderModel);
        // Titles are collected in the order returned, so the comparison checks the order of the
        // rows as well as their presence.
        std::vector<std::string> titles;
        for (const DescriptorMaterialRow& shown : descriptorMaterialRows(row.shaderModel)) {
            titles.push_back(shown.title);
        }
        EXPECT_EQ(titles, *row.titles);
    }
    // The indices rely on the order checked above: 0 is Surface, 1 Color, 2 Roughness and 3
    // Metallic. A row inserted before these shifts the expectations.
    const std::vector<DescriptorMaterialRow> rowsOfPbr = descriptorMaterialRows("pbr");
    EXPECT_EQ(rowsOfPbr[0].values, (std::vector<std::string>{"pbr", "lit", "unlit"}));
    EXPECT_EQ(rowsOfPbr[1].defaultValue, "0.15,0.55,1");
    EXPECT_EQ(rowsOfPbr[2].defaultValue, "0.55");
    EXPECT_EQ(rowsOfPbr[3].defaultValue, "0.0");
    // Ties each control to the value type name it stands for; a new control needs a row here to be
    // covered.
    const struct {
        DescriptorSettingControl control;
        const char* valueType;
    } types[] = {{DescriptorSettingControl::token, "token"},   {DescriptorSettingControl::boolean, "bool"},
                 {DescriptorSettingControl::color, "color3"},  {DescriptorSettingControl::scalar, "float"},
                 {DescriptorSettingControl::texture, "asset"}};
    for (const auto& row : types) EXPECT_EQ(descriptorSettingValueType(row.control), row.valueType);
}

// The whole text must be a number, so a space on either side gives the fallback. Finite values are
// clamped to 0 to 1: "1.7" gives 1 and "-1" gives 0. "1e300" is finite and clamps to 1, while
// "inf" and "nan" fall back. "abc" appears with two fallbacks to show that the argument is
// returned and not a fixed default.
TEST(AssetClassInspectorRules, StoredScalarsReadWholeFiniteNumbersClamped) {
    const struct {
        const char* text;
        double fallback;
        double shown;
    } rows[] = {{"0.3", 0.55, 0.3}, {"1.7", 0.55, 1.0}, {"2", 0.55, 1.0},  {"-1", 0.55, 0.0},
                {"abc", 0.55, 0.55}, {"", 0.55, 0.55},  {" 0.3", 0.55, 0.55}, {"0.3 ", 0.55, 0.55},
                {"abc", 0.0, 0.0},  {"nan", 0.55, 0.55}, {"1e300", 0.55, 1.0}, {"inf", 0.55, 0.55}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_DOUBLE_EQ(descriptorScalarValue(row.text, row.fallback), row.shown);
    }
}

}  // namespace
}  // namespace tovel::editor
