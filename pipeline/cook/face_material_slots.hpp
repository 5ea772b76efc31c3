#pragma once

// Material slots of a mesh being compiled from composed USD faces: each
// distinct face material path gets one slot (created, named and bound on
// first use), and each material's base-colour UV transform is found once.

#include "pipeline/cook/uv_transform.hpp"
#include "pipeline/scene/source_scene.hpp"

#include "engine/core/mesh/mesh_geometry.hpp"
#include "libs/usd/usd/stage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovel {

class FaceMaterialSlots {
public:
    // Slots are bound only with an owner (logical material paths) or with
    // `stage_material_paths` (the composed paths themselves).
    FaceMaterialSlots(MeshGeometry& io_geometry, usd::UsdStageRefPtr stage, std::optional<SourceAsset> owner,
                      bool stage_material_paths);

    // The slot of a face bound to `material_path` ("" for none: the shared
    // "Default Material" slot, never bound).
    std::uint32_t slot_for_face(const std::string& material_path);
    // The UV transform in front of the material's base-colour texture.
    [[nodiscard]] std::optional<UvTransform> uv_transform_for_face(const std::string& material_path);

    // One index list per slot of the geometry.
    [[nodiscard]] std::vector<std::vector<std::uint32_t>>& slot_indices() { return slot_indices_; }

private:
    MeshGeometry& geometry_;
    usd::UsdStageRefPtr stage_;
    std::optional<SourceAsset> owner_;
    bool stage_material_paths_;
    std::unordered_map<std::string, std::uint32_t> slots_;
    std::unordered_map<std::string, std::optional<UvTransform>> uv_transforms_;
    std::vector<std::vector<std::uint32_t>> slot_indices_;
};

}  // namespace tovel
