#include "pipeline/stage_store/usd_stage_store.hpp"

#include "libs/usd/gf/vec.hpp"
#include "pipeline/cook/material_texture_inputs.hpp"
#include "pipeline/prim/prim_readers.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_store/asset_path_rebase.hpp"
#include "pipeline/stage_store/catalog_assets.hpp"
#include "pipeline/stage_store/hiding_opinions.hpp"
#include "pipeline/stage_store/layer_text.hpp"
#include "pipeline/stage_store/operation_frame.hpp"
#include "pipeline/stage_store/preview_network.hpp"
#include "pipeline/stage_store/prim_writes.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

namespace tovel {

using usd::TfToken;
using usd::VtValue;
namespace Types = usd::SdfValueTypeNames;

namespace {

struct TextureSlot {
    const char* attribute;
    const char* input;
    const char* input_type;
    const char* node;
    const char* output;
    bool srgb;
};

constexpr std::array<TextureSlot, 5> kTextureSlots{{
    {"tovel:baseColorTexture", "diffuseColor", "color3f", "BaseColorTexture", "rgb", true},
    {"tovel:normalTexture", "normal", "normal3f", "NormalTexture", "rgb", false},
    {"tovel:roughnessTexture", "roughness", "float", "RoughnessTexture", "r", false},
    {"tovel:metallicTexture", "metallic", "float", "MetallicTexture", "r", false},
    {"tovel:emissiveTexture", "emissiveColor", "color3f", "EmissiveTexture", "rgb", true},
}};

const TextureSlot* texture_slot(std::string_view name) {
    for (const TextureSlot& slot : kTextureSlots) {
        if (name == slot.attribute) return &slot;
    }
    return nullptr;
}

// The editor points a texture slot at the texture asset of the stage that an
// asset edit placed (its prim path); the slot and the network need the file
// that asset reads, written relative to `base` like any typed texture path.
// A value naming no texture asset prim is taken as a file path itself: a
// full one (the stage names a texture a network reads by its file's full
// path, and a slot pointed at it is handed that) is written relative to
// `base` too, so the project still reads it once moved, copied or opened
// elsewhere.
std::string texture_slot_file(const usd::UsdStageRefPtr& stage, const std::string& value,
                              const std::filesystem::path& base) {
    if (!value.starts_with('/')) return value;
    const auto as_file = [&] { return relative_to_folder(value, base).value_or(value); };
    const std::optional<usd::SdfPath> path = parse_prim_path(value);
    if (!path) return as_file();
    const usd::UsdPrim prim = stage->GetPrimAtPath(*path);
    if (!prim) return as_file();
    const std::optional<TfToken> type = read_usd_token_attr(prim, "tovel:assetType");
    if (!type || (type->GetString() != "texture" && type->GetString() != "image")) return as_file();
    const std::optional<usd::SdfAssetPath> source = read_usd_asset_attr(prim, "tovel:source");
    if (!source || source->GetAssetPath().empty()) return value;
    const std::string& authored = source->GetAssetPath();
    if (authored.find("://") != std::string::npos) return authored;
    std::filesystem::path file(authored);
    if (!file.has_root_directory()) {
        const std::optional<std::filesystem::path> folder =
            authored_layer_directory(prim.GetAttribute(TfToken("tovel:source")));
        if (!folder) return value;
        file = *folder / file;
    }
    return relative_to_folder(file, base).value_or(value);
}

}  // namespace

bool UsdStageStore::apply_usd_property_operation(const std::string& scene, const UsdPropertyOperation& operation,
                                                 const std::string& layer_id) const {
    const std::optional<usd::SdfPath> path = parse_prim_path(operation.prim_path);
    if (!path || !is_valid_property_name(operation.property_name) ||
        !numbers_finite_as_doubles(operation.number_values)) {
        return false;
    }
    OperationFrame frame(scene, layer_id);
    if (!frame.ready()) return false;
    const TfToken name(operation.property_name);
    // A texture path is resolved beside the layer that holds it; a file
    // outside the project scope is never newly referenced.
    std::string texture_file;
    if (texture_slot(operation.property_name) && !operation.string_value.empty()) {
        const std::string layer_path = frame.edit_layer() ? frame.edit_layer()->GetRealPath() : std::string();
        const std::filesystem::path base = layer_path.empty() ? std::filesystem::path(scene_directory(scene))
                                                              : std::filesystem::path(layer_path).parent_path();
        texture_file = texture_slot_file(frame.stage, operation.string_value, base);
        if (!asset_path_in_project_scope(scene, base, texture_file)) return false;
    }
    frame.journal.record_prim(frame.edit_layer(), *path);
    if (operation.kind == UsdPropertyOperation::Kind::Reset) {
        if (!remove_layer_property_spec(frame.edit_layer(), *path, name)) return frame.fail();
        return frame.finish();
    }
    // A missing prim may be an asset of the project catalog not yet on the stage.
    usd::UsdPrim prim = frame.stage->GetPrimAtPath(*path);
    if (!prim) prim = materialize_project_catalog_asset_prim(frame.stage, scene, *path, frame.edit_layer(), std::nullopt);
    if (!prim) return frame.fail();

    const std::vector<double>& n = operation.number_values;
    const auto f = [&](std::size_t i) { return static_cast<float>(n[i]); };
    const std::string& text = texture_file.empty() ? operation.string_value : texture_file;
    // An attribute that already holds numbers takes them in its own type, so
    // a double3 is never sent through a float on its way.
    const usd::UsdAttribute existing = prim.GetAttribute(name);
    const std::optional<VtValue> in_existing_type =
        existing && !n.empty() ? numbers_value_for_type(existing.GetTypeName(), n) : std::nullopt;
    usd::SdfValueTypeName type;
    VtValue value;
    if (operation.property_name == "tovel:decalLayer") {
        type = Types::Int;
        if (!n.empty()) {
            value = VtValue(to_int32_truncated(std::round(static_cast<double>(f(0)))));
        } else {
            const std::int64_t parsed = parse_decimal_integer(text).value_or(0);
            value = VtValue(static_cast<std::int32_t>(std::clamp<std::int64_t>(
                parsed, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
        }
    } else if (in_existing_type) {
        type = existing.GetTypeName();
        value = *in_existing_type;
    } else if (n.size() >= 3) {
        type = Types::Color3f;
        value = *numbers_value_for_type(type, n);
    } else if (n.size() == 1) {
        type = Types::Float;
        value = *numbers_value_for_type(type, n);
    } else if (operation.property_name == "tovel:enabled" || operation.property_name == "tovel:doubleSided") {
        type = Types::Bool;
        value = VtValue(text.empty() ? operation.bool_value : (text == "true" || text == "1" || text == "yes" || text == "on"));
    } else if (operation.property_name == "tovel:shaderModel" || operation.property_name == "tovel:surfaceMode") {
        type = Types::Token;
        value = VtValue(TfToken(text));
    } else if (texture_slot(operation.property_name)) {
        type = Types::Asset;
        value = VtValue(usd::SdfAssetPath(text));
    } else {
        type = Types::String;
        value = VtValue(text);
    }
    // Only a double-typed attribute can hold a number beyond the float range;
    // anywhere else (a float, a colour, an integer, a material's float
    // shader input) the edit is refused rather than written as infinity.
    const bool feeds_float_shader_input =
        prim.GetTypeName() == TfToken("Material") &&
        (operation.property_name == "tovel:baseColor" || operation.property_name == "tovel:roughness" ||
         operation.property_name == "tovel:metallic");
    const bool holds_doubles = in_existing_type && is_double_precision_type(type) && !feeds_float_shader_input;
    if (!holds_doubles && !numbers_finite(n)) return frame.fail();
    if (!get_or_create_attr(prim, name, type).Set(value)) return frame.fail();
    // What the edit wrote, which no stronger opinion may hide.
    AuthoredFields authored;
    authored.values.push_back(path->AppendProperty(name));

    if (prim.GetTypeName() == TfToken("Material")) {
        const usd::UsdShadeShader surface = ensure_preview_surface_shader(prim, &authored);
        if (!surface) return frame.fail();
        const auto input = [&](const std::string& base) {
            authored.values.push_back(surface.GetPrim().GetPath().AppendProperty(TfToken("inputs:" + base)));
            return TfToken(base);
        };
        bool ok = true;
        if (operation.property_name == "tovel:baseColor" && n.size() >= 3) {
            std::optional<usd::UsdShadeShader> texture;
            ok = own_diffuse_texture(prim, surface, texture, authored) &&
                 set_preview_surface_tint(surface, texture, usd::GfVec3f(f(0), f(1), f(2)), authored);
        } else if ((operation.property_name == "tovel:roughness" || operation.property_name == "tovel:metallic") && !n.empty()) {
            ok = surface.CreateInput(input(operation.property_name.substr(6)), Types::Float).Set(VtValue(f(0)));
        } else if (const TextureSlot* slot = texture_slot(operation.property_name)) {
            // The material's colour outlives its diffuse texture: a texture
            // given takes it as its scale, one taken away leaves it as the
            // value.
            const bool tinted = std::string_view(slot->input) == "diffuseColor";
            const std::optional<usd::GfVec3f> tint = tinted ? preview_surface_tint(surface) : std::nullopt;
            ok = connect_preview_surface_texture(prim, TfToken(slot->input), Types::Get(slot->input_type),
                                                 TfToken(slot->node), TfToken(slot->output), text, slot->srgb,
                                                 &authored);
            if (ok && tint) {
                // The stage still composes the root's connection, which the
                // operation clears last: the node to tint is the one just
                // connected, by its name.
                std::optional<usd::UsdShadeShader> given;
                if (!text.empty()) given = usd::UsdShadeShader(prim.GetChild(TfToken(slot->node)));
                ok = set_preview_surface_tint(surface, given, *tint, authored);
            }
        }
        if (!ok) return frame.fail();
    }
    if (clear_hiding_root_opinions(frame, authored)) {
        return frame.finish_saving({frame.edit_layer(), frame.stage->GetRootLayer()});
    }
    return frame.finish();
}

}  // namespace tovel
