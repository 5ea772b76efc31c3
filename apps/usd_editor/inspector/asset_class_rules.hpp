#pragma once

// What the project asset and asset class inspectors show, as data: the
// folder badge, the replace button's label, the sections of a class card
// and the rows of a material class. The widgets build exactly these and
// read every value through the model's setting presentations.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/inspector/asset_setting_definitions.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

// The last component of `folder`, or "Project" for the project's top.
std::string projectAssetFolderBadge(std::string_view folder);
// "Replace Content..." for a class whose content comes from a source file
// (mesh, texture, sound, font, script, animation), else "Replace...".
std::string projectAssetReplaceLabel(const ProjectAssetItem& asset);
// Only a prefab USD layer opens as a stage ("USD" in capitals).
bool projectAssetOffersOpenStage(const ProjectAssetItem& asset);
std::string assetSelectionSummaryTitle(std::size_t count);

struct AssetClassContentSection {
    // "Replace Content…" or "Load Content…"; the flag the button passes on.
    std::string button;
    bool replacingExistingSource = false;
    std::string caption;
};

struct AssetClassSections {
    std::string heading;  // "Abstract Asset" or "Asset Inheritance"
    bool material = false;
    std::vector<FakeAssetSettingDefinition> importSettings;
    std::optional<AssetClassContentSection> content;
    std::vector<FakeAssetSettingDefinition> fakeSettings;
};

// The class type is the exact raw name of `assetType`: "Material" is none.
AssetClassSections assetClassSections(const ProjectAssetDescriptorInfo& descriptor, bool showFakeAssetSettings);

enum class DescriptorSettingControl { token, boolean, color, scalar, texture };

struct DescriptorMaterialRow {
    std::string title;
    std::string property;
    DescriptorSettingControl control = DescriptorSettingControl::token;
    // The default as the presentation is asked for it.
    std::string defaultValue;
    std::vector<std::string> values;  // the token row's options
};

// The value type every write and reset of a control sends.
std::string descriptorSettingValueType(DescriptorSettingControl control);
// The rows a material class shows for the shader model in effect (trimmed
// and lower-cased before the visible set is chosen).
std::vector<DescriptorMaterialRow> descriptorMaterialRows(std::string_view shaderModel);
// A stored scalar: the whole text a finite number, clamped to 0..1; any
// other text gives `fallback`.
double descriptorScalarValue(std::string_view text, double fallback);

}  // namespace tovel::editor
