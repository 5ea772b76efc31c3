#pragma once

#include <string>

#include "apps/usd_editor/records/asset_record.hpp"

namespace tovel::editor {

// "unlit", "lit" (also for "toon") or "pbr" for anything else; trimmed, exact
// (so "Unlit" is "pbr"). The inspector's menu and the preview keys both read
// it: a key that normalised differently would ask for a picture of another
// material.
std::string materialShaderModel(const UsdAsset& asset);

}  // namespace tovel::editor
