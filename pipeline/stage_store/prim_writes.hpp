#pragma once

// Small writers several authoring operations share, and the checks every
// operation applies to the names and numbers it is given before it writes.

#include "libs/usd/usd/stage.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

// Sets xformOpOrder to translate, rotateXYZ, scale (replacing any order).
bool ensure_xform_order(const usd::UsdPrim& prim);

// Makes /World/TovelAssets, the scope a scene's assets live in, a Scope
// only where the stage defines no prim there: a project keeping its assets
// below a prim of its own type (an Xform, as Garden's) keeps that type, so
// bringing an asset in retypes no entity of its scene.
bool define_assets_scope(const usd::UsdStageRefPtr& stage);

// Sets primvars:displayColor to a one-element array of the colour.
bool set_display_color(const usd::UsdPrim& prim, const std::array<float, 3>& color);

// Removes the property opinion at `path`.`name` from `layer` alone; false
// when the layer holds none (or the arguments name nothing).
bool remove_layer_property_spec(const usd::SdfLayerHandle& layer, const usd::SdfPath& path, const usd::TfToken& name);

// An identifier: a letter or "_", then letters, digits or "_".
[[nodiscard]] bool is_valid_prim_name(std::string_view name);
// Identifiers joined by ":".
[[nodiscard]] bool is_valid_property_name(std::string_view name);
// An absolute path of a prim (not the root).
[[nodiscard]] std::optional<usd::SdfPath> parse_prim_path(std::string_view text);

// A base-10 integer with optional leading blanks and sign, the whole text
// consumed; its magnitude saturates at 2^40 (beyond any 32-bit value), so
// long digit runs never overflow. None for anything else.
[[nodiscard]] std::optional<std::int64_t> parse_decimal_integer(std::string_view text);

// An operation's numbers as the value to set on an attribute of `type`, at
// the precision they were sent. UsdAttribute::Set converts a value to the
// attribute's own type, so a double-typed attribute (double, double2 to 4,
// point3d, vector3d, matrix2d to 4d, quatd, timecode) receives the numbers
// unchanged and a float-typed one has each rounded once. Half and integer
// attributes get each number narrowed to a 32-bit float first, as they always
// have. The first numbers fill the type's components (a quaternion's real part
// first, a matrix row by row); extra numbers are ignored. None for a type that
// holds no numbers (bool, text, arrays) or when there are too few numbers.
[[nodiscard]] std::optional<usd::VtValue> numbers_value_for_type(const usd::SdfValueTypeName& type,
                                                                 const std::vector<double>& numbers);

// Every number narrowed to a 32-bit float is finite.
[[nodiscard]] bool numbers_finite(const std::vector<double>& numbers);
// Every number is finite as a double: no NaN, no infinity.
[[nodiscard]] bool numbers_finite_as_doubles(const std::vector<double>& numbers);
// A scalar, vector, quaternion or matrix type whose components are doubles
// (double, double2 to 4, point3d, vector3d, quatd, matrix2d to 4d, timecode):
// such an attribute holds any finite double, where a float-typed one cannot
// hold a number beyond the float range.
[[nodiscard]] bool is_double_precision_type(const usd::SdfValueTypeName& type);
// The number narrowed to 32 bits and truncated toward zero, clamped to the
// 32-bit integer range first (never converted out of range).
[[nodiscard]] std::int32_t to_int32_truncated(double value);

}  // namespace tovel
