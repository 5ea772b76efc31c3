/*
 * Answers whether an entity is instanced, and applies a small edit of name, translation, size and
 * colour to the default entity. Except for the name, each value is stored twice, on a component
 * prim and on the entity itself. The edit runs inside one OperationFrame: the entity is recorded
 * before the first write, a refused write ends in fail, and the rest ends in finish.
 */
#include "pipeline/stage_store/usd_stage_store.hpp"

#include "libs/usd/gf/vec.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_store/component_prims.hpp"
#include "pipeline/stage_store/operation_frame.hpp"
#include "pipeline/stage_store/prim_writes.hpp"

#include <cmath>

namespace tovel {

using usd::TfToken;
using usd::VtValue;
namespace Types = usd::SdfValueTypeNames;

namespace {

bool finite(const std::array<float, 3>& values) {
    return std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]);
}

}  // namespace

// An empty, unparsable or unknown path gives false, the same answer as an ordinary prim. The scene
// lock is taken before the stage is fetched and held until the return.
bool UsdStageStore::is_instanced_entity_path(const std::string& scene, const std::string& entity_path) const {
    if (entity_path.empty()) return false;
    const auto lock = scene_lock(scene);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    if (!stage) return false;
    const std::optional<usd::SdfPath> path = parse_prim_path(entity_path);
    if (!path) return false;
    const usd::UsdPrim prim = stage->GetPrimAtPath(*path);
    if (!prim) return false;
    return prim.IsInstanceProxy() || prim.IsInstance();
}

bool UsdStageStore::apply_entity_property_edit(const std::string& scene, const EntityPropertyEdit& edit,
                                               const std::string& layer_id) const {
    // One NaN or infinity rejects the whole edit before the frame is opened, so its valid fields
    // are not written either.
    if ((edit.translation && !finite(*edit.translation)) || (edit.color && !finite(*edit.color)) ||
        (edit.size && !std::isfinite(*edit.size))) {
        return false;
    }
    OperationFrame frame(scene, layer_id);
    if (!frame.ready()) return false;
    const usd::SdfPath entity_path(kDefaultEntityPath);
    const usd::UsdPrim entity = frame.stage->GetPrimAtPath(entity_path);
    if (!entity) return false;
    frame.journal.record_prim(frame.edit_layer(), entity_path);

    const auto with_component = [&](const char* type, const char* attribute, const usd::SdfValueTypeName& value_type,
                                    const VtValue& value) {
        // An instanced entity cannot carry components; its own attribute is
        // still written.
        const usd::UsdPrim component = ensure_component_prim(frame.stage, kDefaultEntityPath, type);
        if (!component) return true;
        // Defaults go in before the value. If tovel:dimensions were set first, seeding would find
        // it and skip, and a red cube being resized would get the generic blue.
        return ensure_component_defaults(component, type) &&
               get_or_create_attr(component, TfToken(attribute), value_type).Set(value);
    };
    if (edit.name && !get_or_create_attr(entity, TfToken("tovel:name"), Types::String).Set(VtValue(*edit.name))) {
        return frame.fail();
    }
    if (edit.translation) {
        const auto& t = *edit.translation;
        const VtValue value(usd::GfVec3d(t[0], t[1], t[2]));
        if (!with_component("Transform", "tovel:translation", Types::Double3, value) ||
            !get_or_create_attr(entity, TfToken("xformOp:translate"), Types::Double3).Set(value)) {
            return frame.fail();
        }
    }
    if (edit.size) {
        // A size of 2 becomes dimensions (2, 2, 2) on the component and a double 2.0 on the
        // entity. The component goes first, so seeding still reads the entity's old shape.
        const float size = *edit.size;
        if (!with_component("RenderShape", "tovel:dimensions", Types::Float3, VtValue(usd::GfVec3f(size, size, size))) ||
            !get_or_create_attr(entity, TfToken("size"), Types::Double).Set(VtValue(static_cast<double>(size)))) {
            return frame.fail();
        }
    }
    if (edit.color) {
        const auto& c = *edit.color;
        if (!with_component("RenderShape", "tovel:color", Types::Color3f, VtValue(usd::GfVec3f(c[0], c[1], c[2]))) ||
            !set_display_color(entity, c)) {
            return frame.fail();
        }
    }
    return frame.finish();
}

}  // namespace tovel
