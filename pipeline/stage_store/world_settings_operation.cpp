/*
 * Turns a SetProperty operation on one of five world properties into a typed attribute on /World,
 * written through the operation frame. The property name first picks the value type and builds the
 * value; an unknown property or too few numbers returns false before any prim is recorded or
 * written. After that the order is journal, prim, attribute, and every exit goes through the
 * frame's fail or finish.
 */
#include "pipeline/stage_store/usd_stage_store.hpp"

#include "libs/usd/gf/vec.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_store/operation_frame.hpp"
#include "pipeline/stage_store/prim_writes.hpp"

#include <algorithm>

namespace tovel {

using usd::TfToken;
using usd::VtValue;

std::string world_setting_attribute(const std::string& property) { return "tovel:" + property; }

bool UsdStageStore::apply_world_settings_operation(const std::string& scene, const ComponentOperation& operation,
                                                   const std::string& layer_id) const {
    if (operation.kind != ComponentOperation::Kind::SetProperty) return false;
    if (!numbers_finite(operation.number_values)) return false;
    OperationFrame frame(scene, layer_id);
    if (!frame.ready()) return false;

    const std::vector<double>& numbers = operation.number_values;
    // Indexes without a bounds check, so a branch has to test numbers.size() before calling it.
    const auto f = [&](std::size_t i) { return static_cast<float>(numbers[i]); };
    const std::string& property = operation.property_name;
    const TfToken name(world_setting_attribute(property));
    usd::SdfValueTypeName type;
    VtValue value;
    if (property == "backgroundColor" || property == "ambientColor") {
        if (numbers.size() < 3) return false;
        type = usd::SdfValueTypeNames::Color3f;
        value = VtValue(usd::GfVec3f(f(0), f(1), f(2)));
    } else if (property == "ambientOcclusionEnabled") {
        type = usd::SdfValueTypeNames::Bool;
        value = VtValue(bool_or(operation, false));
    } else if (property == "ambientOcclusionStrength") {
        if (numbers.empty()) return false;
        type = usd::SdfValueTypeNames::Float;
        // Out-of-range strengths are pulled to the nearest end, not refused: 5 is stored as 3 and
        // -1 as 0.
        value = VtValue(std::clamp(f(0), 0.0f, 3.0f));
    } else if (property == "shadowsEnabled") {
        type = usd::SdfValueTypeNames::Bool;
        value = VtValue(bool_or(operation, true));
    } else {
        return false;
    }

    const usd::SdfPath world_path("/World");
    // Recorded before the prim is looked up or defined, so that the journal sees the layer as it
    // was before this operation changed it.
    frame.journal.record_prim(frame.edit_layer(), world_path);
    usd::UsdPrim world = frame.stage->GetPrimAtPath(world_path);
    if (!world) world = frame.stage->DefinePrim(world_path, TfToken("Xform"));
    if (!world) return frame.fail();
    if (!get_or_create_attr(world, name, type).Set(value)) return frame.fail();
    return frame.finish();
}

}  // namespace tovel
