/*
 * Gives each face's material path a slot index and a UV transform, each remembered per path so the
 * stage is consulted once. New slots go straight into the caller's geometry, which is held by
 * reference and must outlive this object. The index lists grow along with the slots, so a
 * reference to one of them must not be kept across a call that may add a slot.
 */
#include "pipeline/cook/face_material_slots.hpp"

#include "pipeline/cook/composed_materials.hpp"
#include "pipeline/cook/material_compiler.hpp"
#include "pipeline/cook/material_texture_inputs.hpp"
#include "pipeline/cook/mesh_geometry_builder.hpp"

#include "libs/usd/usdShade/material_binding_api.hpp"

namespace tovel {
using namespace usd;

namespace {
// Not a prim path, so a material named like it keeps its own key.
constexpr const char* kUnboundKey = "__default__";
constexpr const char* kBaseColorInputs[] = {"diffuseColor", "base_color", "baseColor"};
}  // namespace

// Slots already in the geometry get an index list each, but `slots_` has no path entry for them.
FaceMaterialSlots::FaceMaterialSlots(MeshGeometry& io_geometry, UsdStageRefPtr stage, std::optional<SourceAsset> owner,
                                     bool stage_material_paths)
    : geometry_(io_geometry), stage_(std::move(stage)), owner_(std::move(owner)),
      stage_material_paths_(stage_material_paths), slot_indices_(io_geometry.material_slots.size()) {}

std::uint32_t FaceMaterialSlots::slot_for_face(const std::string& material_path) {
    const std::string key = material_path.empty() ? kUnboundKey : material_path;
    if (auto found = slots_.find(key); found != slots_.end()) return found->second;
    const std::string name = material_path.empty() ? "Default Material" : SdfPath(material_path).GetName();
    const std::uint32_t slot = append_material_slot(geometry_, name);
    if (!material_path.empty() && (owner_ || stage_material_paths_) && stage_) {
        if (const UsdPrim prim = stage_->GetPrimAtPath(SdfPath(material_path))) {
            // Composed paths win when both modes are set. The owner is dereferenced only in the
            // other branch, where the outer condition guarantees it is present.
            const std::string reference =
                stage_material_paths_ ? material_path : logical_composed_material_path(prim, *owner_);
            geometry_.material_slots[slot].material_path = reference;
            geometry_.material_slots[slot].material_id = make_stable_asset_id(reference);
        }
    }
    slots_.emplace(key, slot);
    // Keeps the returned index valid for slot_indices(); lists already filled are preserved.
    slot_indices_.resize(geometry_.material_slots.size());
    return slot;
}

std::optional<UvTransform> FaceMaterialSlots::uv_transform_for_face(const std::string& material_path) {
    if (material_path.empty() || !stage_) return std::nullopt;
    if (auto found = uv_transforms_.find(material_path); found != uv_transforms_.end()) return found->second;
    // Follows material, surface shader, base-colour input, texture shader and `st` input to the
    // node feeding `st`. A missing link gives none, as with a constant base colour.
    auto compute = [&]() -> std::optional<UvTransform> {
        const UsdShadeMaterial material(stage_->GetPrimAtPath(SdfPath(material_path)));
        if (!material) return std::nullopt;
        auto shader = material_surface_shader(material);
        if (!shader) return std::nullopt;
        const UsdShadeInput base = first_shader_input(*shader, kBaseColorInputs);
        auto base_source = base ? connected_shade_source(base.GetAttr()) : std::nullopt;
        if (!base_source) return std::nullopt;
        auto texture = texture_shader_from_source(base_source->prim, 0);
        if (!texture) return std::nullopt;
        const UsdShadeInput st = texture->GetInput(TfToken("st"));
        auto st_source = st ? connected_shade_source(st.GetAttr()) : std::nullopt;
        if (!st_source) return std::nullopt;
        return uv_transform_from_source(st_source->prim, 0);
    };
    // An empty result is stored too, so a material without a transform is not walked again.
    return uv_transforms_.emplace(material_path, compute()).first->second;
}

}  // namespace tovel
