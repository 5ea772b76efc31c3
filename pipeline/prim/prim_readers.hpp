#pragma once

// What the scene reader asks of one prim: the typed attribute readers (exact
// value type, default time, no conversion), the predicates that classify a
// prim, the entity rule, and the kind parsers shared by component prims and
// the defaults an entity prim implies.

#include "libs/usd/gf/vec.hpp"
#include "libs/usd/sdf/types.hpp"
#include "libs/usd/usd/stage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovel {

// The attribute's value at the default time when it is exactly a T; absent
// for a missing attribute, a relationship, a blocked value or another type.
template <class T>
[[nodiscard]] std::optional<T> read_usd_attr(const usd::UsdPrim& prim, std::string_view name) {
    if (!prim) return std::nullopt;
    const usd::TfToken token{name};
    // Asked first without making the attribute's path: most names a reader
    // tries are absent from most prims.
    if (!prim.HasAttribute(token)) return std::nullopt;
    const usd::UsdAttribute attribute = prim.GetAttribute(token);
    T value{};
    if (!attribute.Get(&value)) return std::nullopt;
    return value;
}

[[nodiscard]] inline std::optional<bool> read_usd_bool_attr(const usd::UsdPrim& p, std::string_view n) {
    return read_usd_attr<bool>(p, n);
}
[[nodiscard]] inline std::optional<usd::TfToken> read_usd_token_attr(const usd::UsdPrim& p, std::string_view n) {
    return read_usd_attr<usd::TfToken>(p, n);
}
[[nodiscard]] inline std::optional<std::string> read_usd_string_attr(const usd::UsdPrim& p, std::string_view n) {
    return read_usd_attr<std::string>(p, n);
}
[[nodiscard]] inline std::optional<usd::GfVec3d> read_usd_double3_attr(const usd::UsdPrim& p, std::string_view n) {
    return read_usd_attr<usd::GfVec3d>(p, n);
}
[[nodiscard]] inline std::optional<usd::GfVec3f> read_usd_float3_attr(const usd::UsdPrim& p, std::string_view n) {
    return read_usd_attr<usd::GfVec3f>(p, n);
}
[[nodiscard]] inline std::optional<float> read_usd_float_attr(const usd::UsdPrim& p, std::string_view n) {
    return read_usd_attr<float>(p, n);
}
[[nodiscard]] inline std::optional<usd::GfVec2f> read_usd_float2_attr(const usd::UsdPrim& p, std::string_view n) {
    return read_usd_attr<usd::GfVec2f>(p, n);
}
[[nodiscard]] inline std::optional<std::int32_t> read_usd_int_attr(const usd::UsdPrim& p, std::string_view n) {
    return read_usd_attr<std::int32_t>(p, n);
}
[[nodiscard]] inline std::optional<double> read_usd_double_attr(const usd::UsdPrim& p, std::string_view n) {
    return read_usd_attr<double>(p, n);
}
[[nodiscard]] inline std::optional<usd::SdfAssetPath> read_usd_asset_attr(const usd::UsdPrim& p, std::string_view n) {
    return read_usd_attr<usd::SdfAssetPath>(p, n);
}

// Whether the prim's type is `schema` or derives from it.
[[nodiscard]] bool prim_is_a(const usd::UsdPrim& prim, std::string_view schema);

[[nodiscard]] bool is_tovel_entity(const usd::UsdPrim& prim);
[[nodiscard]] bool is_usd_composition_root(const usd::UsdPrim& prim);
[[nodiscard]] bool is_usd_package_root(const usd::UsdPrim& prim);
[[nodiscard]] bool is_camera_prim(const usd::UsdPrim& prim);
[[nodiscard]] bool is_light_kind(std::string_view type_name);
[[nodiscard]] bool is_inside_usd_composition(const usd::UsdPrim& prim);
// Mesh, Cube, Sphere, Cylinder or Cone.
[[nodiscard]] bool is_geometry_prim(const usd::UsdPrim& prim);
[[nodiscard]] bool is_runtime_scene_entity(const usd::UsdPrim& prim);

// The subtree that holds reusable prototypes; never read as scene content.
[[nodiscard]] bool is_reusable_prototype_path(std::string_view path);

[[nodiscard]] std::uint32_t shape_kind_from_string(std::string_view text);
[[nodiscard]] std::uint32_t light_kind_from_string(std::string_view text);
[[nodiscard]] std::uint32_t body_type_from_string(std::string_view text);
[[nodiscard]] std::uint32_t collider_from_string(std::string_view text);
[[nodiscard]] std::uint32_t axis_from_token(std::string_view text);

}  // namespace tovel
