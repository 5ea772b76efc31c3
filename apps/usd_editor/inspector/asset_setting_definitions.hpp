#pragma once

// The settings an asset class inspector lists from its own tables: the
// import settings of a mesh class and the fake asset settings of each class
// type. Each row is written and read through the model like any other
// descriptor setting; the tables only say which rows exist, their titles,
// controls and defaults.

#include <string>
#include <vector>

#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

struct FakeAssetSettingControl {
    enum class Kind { boolean, token };
    Kind kind = Kind::boolean;
    // "true" or "false" for a boolean; one of `values` for a token.
    std::string defaultValue;
    std::vector<std::string> values;
    bool operator==(const FakeAssetSettingControl&) const = default;
};

struct FakeAssetSettingDefinition {
    std::string property;
    std::string title;
    FakeAssetSettingControl control;
    bool operator==(const FakeAssetSettingDefinition&) const = default;
};

// Empty for the material type.
const std::vector<FakeAssetSettingDefinition>& fakeAssetSettingDefinitions(ProjectAssetClassType type);
// Only the mesh type has import settings.
const std::vector<FakeAssetSettingDefinition>& importSettingDefinitions(ProjectAssetClassType type);

}  // namespace tovel::editor
