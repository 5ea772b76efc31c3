/*
 * Turns asset records into labels, flags and row lists without touching a widget or the model. The
 * descriptor's raw type name is parsed into a class type, and that type, the abstract flag and the
 * source flag pick the sections and their wording. Material rows are cut from one constant table
 * by the properties visible for a shader model. No other state is kept, so equal input gives equal
 * output.
 */
#include "apps/usd_editor/inspector/asset_class_rules.hpp"

#include <algorithm>
#include <array>

#include "apps/usd_editor/inspector/material_scalar_slider.hpp"
#include "apps/usd_editor/model/catalog/asset_classes.hpp"

namespace tovel::editor {
namespace {

// Written as an exclusion, so a class type added later counts as file based unless it is named
// here. The replace label and the content section both rely on this answer, which keeps them in
// agreement.
bool usesSourceFile(ProjectAssetClassType type) {
    return type != ProjectAssetClassType::prefab && type != ProjectAssetClassType::material;
}

}  // namespace

std::string projectAssetFolderBadge(std::string_view folder) {
    if (folder.empty()) return "Project";
    // "Textures/Wood" gives "Wood", and a folder without a slash is returned whole.
    const std::size_t slash = folder.rfind('/');
    return std::string(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
}

std::string projectAssetReplaceLabel(const ProjectAssetItem& asset) {
    if (asset.descriptor) {
        // A missing descriptor, an unknown type name, a prefab and a material all end at the plain
        // label below.
        const std::optional<ProjectAssetClassType> type = projectAssetClassTypeFromRaw(asset.descriptor->assetType);
        if (type && usesSourceFile(*type)) return "Replace Content...";
    }
    return "Replace...";
}

bool projectAssetOffersOpenStage(const ProjectAssetItem& asset) {
    return asset.kind == "USD" && projectAssetClassType(asset) == ProjectAssetClassType::prefab;
}

std::string assetSelectionSummaryTitle(std::size_t count) { return std::to_string(count) + " Assets Selected"; }

AssetClassSections assetClassSections(const ProjectAssetDescriptorInfo& descriptor, bool showFakeAssetSettings) {
    AssetClassSections sections;
    sections.heading = descriptor.abstract ? "Abstract Asset" : "Asset Inheritance";
    sections.material = descriptor.assetType == "material";
    const std::optional<ProjectAssetClassType> type = projectAssetClassTypeFromRaw(descriptor.assetType);
    // An unknown type keeps its heading but gets no import settings, content or fake settings.
    if (!type) return sections;
    sections.importSettings = importSettingDefinitions(*type);
    // An abstract class gets no content section, whatever its type.
    if (!descriptor.abstract && usesSourceFile(*type)) {
        // An absent flag counts as false, so replacing is offered only when the source is known to
        // be authored on this asset; otherwise the wording is for loading.
        const bool replacing = descriptor.sourceAuthoredLocally.value_or(false);
        sections.content = AssetClassContentSection{
            replacing ? "Replace Content\u2026" : "Load Content\u2026", replacing,
            replacing ? "Drop a compatible file to replace this asset's content."
                      : "Choose or drop a compatible file to fill this asset."};
    }
    if (showFakeAssetSettings) sections.fakeSettings = fakeAssetSettingDefinitions(*type);
    return sections;
}

std::string descriptorSettingValueType(DescriptorSettingControl control) {
    switch (control) {
    case DescriptorSettingControl::token: return "token";
    case DescriptorSettingControl::boolean: return "bool";
    case DescriptorSettingControl::color: return "color3";
    case DescriptorSettingControl::scalar: return "float";
    case DescriptorSettingControl::texture: return "asset";
    }
    // Reached only by a value outside the enumeration, since the cases above cover each
    // enumerator.
    return "token";
}

std::vector<DescriptorMaterialRow> descriptorMaterialRows(std::string_view shaderModel) {
    using Control = DescriptorSettingControl;
    // Built once, on the first call. The array size has to follow the entries: with too few, the
    // remainder would be blank rows. Property names must match those of the visible set exactly,
    // or the row never appears.
    static const std::array<DescriptorMaterialRow, 9> rows{{
        {"Surface", "tovel:shaderModel", Control::token, "pbr", {"pbr", "lit", "unlit"}},
        {"Color", "tovel:baseColor", Control::color, "0.15,0.55,1", {}},
        {"Roughness", "tovel:roughness", Control::scalar, "0.55", {}},
        {"Metallic", "tovel:metallic", Control::scalar, "0.0", {}},
        {"Base Color Map", "tovel:baseColorTexture", Control::texture, "", {}},
        {"Normal Map", "tovel:normalTexture", Control::texture, "", {}},
        {"Roughness Map", "tovel:roughnessTexture", Control::texture, "", {}},
        {"Metallic Map", "tovel:metallicTexture", Control::texture, "", {}},
        {"Emissive Map", "tovel:emissiveTexture", Control::texture, "", {}},
    }};
    const std::vector<std::string> visible = materialDescriptorVisibleProperties(shaderModel);
    std::vector<DescriptorMaterialRow> shown;
    // Walking the table and not the visible set keeps the table's order on screen, however the set
    // is ordered.
    for (const DescriptorMaterialRow& row : rows) {
        if (std::find(visible.begin(), visible.end(), row.property) != visible.end()) shown.push_back(row);
    }
    return shown;
}

double descriptorScalarValue(std::string_view text, double fallback) {
    // "1.4" gives 1, "-0.2" gives 0 and "abc" gives the fallback, which is returned as passed,
    // without clamping.
    const std::optional<double> number = materialSliderNumber(text);
    if (!number) return fallback;
    return std::clamp(*number, 0.0, 1.0);
}

}  // namespace tovel::editor
