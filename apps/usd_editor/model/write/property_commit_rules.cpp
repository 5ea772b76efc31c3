/*
 * Decides which property edits the viewport can preview and builds the key a deferred commit waits
 * under. Both are pure lookups on their arguments; the preview table is built once, on first use,
 * and not changed afterwards.
 */
#include "apps/usd_editor/model/write/property_commit_rules.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace tovel::editor {
namespace {

struct PreviewRow {
    std::string_view componentType;
    std::initializer_list<std::string_view> properties;
};

const std::array<PreviewRow, 6>& previewTable() {
    static const std::array<PreviewRow, 6> table{{
        {"WorldSettings",
         {"backgroundColor", "ambientColor", "ambientOcclusionEnabled", "ambientOcclusionStrength", "shadowsEnabled"}},
        {"RenderShape", {"color", "dimensions"}},
        {"MeshAsset", {"proxyDimensions"}},
        {"Light", {"color", "intensity", "range"}},
        {"Material",
         {"baseColor", "roughness", "metallic", "shaderModel", "baseColorTexture", "normalTexture",
          "roughnessTexture", "metallicTexture", "emissiveTexture"}},
        {"MaterialBinding", {"material"}},
    }};
    return table;
}

}  // namespace

std::string sliderCommitKey(std::string_view componentType, std::string_view propertyName,
                            const std::vector<std::string>& entityPaths) {
    // Path order counts: type Light, property intensity and targets /A, /B give
    // "Light|intensity|/A|/B", while /B, /A give a different key.
    std::string key(componentType);
    key += '|';
    key += propertyName;
    for (const std::string& path : entityPaths) {
        key += '|';
        key += path;
    }
    return key;
}

bool supportsViewportPropertyPreview(std::string_view componentType, std::string_view propertyName) {
    for (const PreviewRow& row : previewTable()) {
        if (row.componentType != componentType) continue;
        // The first row for a component type settles the answer, so a second row for the same type
        // would not be consulted.
        return std::find(row.properties.begin(), row.properties.end(), propertyName) != row.properties.end();
    }
    return false;
}

}  // namespace tovel::editor
