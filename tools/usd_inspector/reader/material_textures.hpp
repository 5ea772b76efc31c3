#pragma once

// Every texture a material names becomes a texture asset of the scene: the
// material's slots are linked to declared texture assets (or to new ones for
// readable files no asset declares), rewritten to one spelling, and listed
// as the material's dependencies.

#include "tools/usd_inspector/scene/source_scene.hpp"

#include <string>

namespace tovel {

// The one spelling of a texture source. Until the cooker's source identities
// are shared here this is the absolute path with symbolic links resolved
// where they exist.
[[nodiscard]] std::string texture_source_identity(const std::string& path);

void resolve_material_texture_assets(SourceScene& scene);

}  // namespace tovel
