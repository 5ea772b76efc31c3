/*
 * Reduces an asset's free-form shader model text to one of three fixed names, comparing after
 * trimming and without folding case.
 */
#include "apps/usd_editor/records/material_shader_model.hpp"

#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

std::string materialShaderModel(const UsdAsset& asset) {
    const std::string_view trimmed = trimmedWhitespace(asset.shaderModel);
    if (trimmed == "unlit") return "unlit";
    if (trimmed == "lit" || trimmed == "toon") return "lit";
    return "pbr";
}

}  // namespace tovel::editor
