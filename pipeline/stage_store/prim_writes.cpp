/*
 * Writes a few standard prim and property opinions to a stage or layer, and turns caller-supplied
 * text and numbers into checked values. Writers report success as a bool, while parsers and the
 * number converter return an empty optional for input they cannot use. The numeric helpers form
 * two families: some judge or convert values at 32-bit float precision, others keep full doubles,
 * and the attribute's type name tells which applies. No function depends on an earlier call to
 * another.
 */
#include "pipeline/stage_store/prim_writes.hpp"

#include "libs/usd/gf/vec.hpp"
#include "libs/usd/vt/array.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace tovel {

using usd::TfToken;

// A prim that exists at the path but carries only overs is not defined, so it still goes on to
// DefinePrim. Once a defined prim is there, further calls return early and write nothing. The
// stage is dereferenced at once, so it must not be null.
bool define_assets_scope(const usd::UsdStageRefPtr& stage) {
    static const usd::SdfPath assets("/World/TovelAssets");
    const usd::UsdPrim existing = stage->GetPrimAtPath(assets);
    if (existing && existing.IsDefined()) return true;
    return static_cast<bool>(stage->DefinePrim(assets, usd::TfToken("Scope")));
}

bool ensure_xform_order(const usd::UsdPrim& prim) {
    // USD applies the last listed op to a point first: geometry is scaled, then rotated, then
    // translated. Reordering the tokens would move existing prims, for example by letting the
    // scale stretch the translation.
    const usd::VtArray<TfToken> order{TfToken("xformOp:translate"), TfToken("xformOp:rotateXYZ"), TfToken("xformOp:scale")};
    return get_or_create_attr(prim, TfToken("xformOpOrder"), usd::SdfValueTypeNames::TokenArray).Set(usd::VtValue(order));
}

bool set_display_color(const usd::UsdPrim& prim, const std::array<float, 3>& color) {
    const usd::VtArray<usd::GfVec3f> colors{usd::GfVec3f(color[0], color[1], color[2])};
    return get_or_create_attr(prim, TfToken("primvars:displayColor"), usd::SdfValueTypeNames::Color3fArray)
        .Set(usd::VtValue(colors));
}

bool remove_layer_property_spec(const usd::SdfLayerHandle& layer, const usd::SdfPath& path, const TfToken& name) {
    // These checks run before AppendProperty, so a property path is only built from a prim or root
    // path and a non-empty name.
    if (!layer || path.IsEmpty() || !path.IsAbsoluteRootOrPrimPath() || name.GetString().empty()) return false;
    const usd::SdfPath property_path = path.AppendProperty(name);
    const usd::SdfPrimSpec prim = layer->GetPrimAtPath(path);
    const usd::SdfPropertySpec property = layer->GetPropertyAtPath(property_path);
    // Both specs must exist in this layer, because the property is removed through the prim spec
    // that owns it.
    if (!prim || !property) return false;
    return prim.RemoveProperty(property);
}

bool is_valid_prim_name(std::string_view name) { return usd::SdfPath::IsValidIdentifier(name); }

bool is_valid_property_name(std::string_view name) { return usd::SdfPath::IsValidNamespacedIdentifier(name); }

std::optional<usd::SdfPath> parse_prim_path(std::string_view text) {
    // The path parser accepts relative and ".." forms; an entity path must
    // name one prim absolutely, so each element is checked as a name too.
    if (text.size() < 2 || text.front() != '/' || text.back() == '/') return std::nullopt;
    // Walks the elements between slashes. For "/World/Chair" it checks [1,6) "World", then [7,12)
    // "Chair", and stops once start is 13. A doubled slash yields an empty element, which is no
    // identifier, so "/A//B" is rejected, as are "." and "..".
    std::size_t start = 1;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        if (!is_valid_prim_name(text.substr(start, end - start))) return std::nullopt;
        start = end + 1;
    }
    const usd::SdfPath path{std::string(text)};
    if (path.IsEmpty() || !path.IsAbsolutePath() || !path.IsPrimPath()) return std::nullopt;
    return path;
}

std::optional<std::int64_t> parse_decimal_integer(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    // Reads at most one sign and steps past it. Text that ends here, such as "" or "-", has no
    // digits and gives none.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        // Clamping after each digit keeps the next step small: at most 2^40 * 10 + 9, far inside
        // 64 bits. Once the cap is reached further digits leave it there, but they are still
        // checked, so a stray letter late in a long run is rejected.
        value = std::min<std::int64_t>(value * 10 + (text[at] - '0'), std::int64_t{1} << 40);
    }
    return negative ? -value : value;
}

std::optional<usd::VtValue> numbers_value_for_type(const usd::SdfValueTypeName& type,
                                                   const std::vector<double>& numbers) {
    using Kind = usd::SdfValueKind;
    if (!type || type.IsArray()) return std::nullopt;
    enum class Shape { scalar, vec2, vec3, vec4, quat, matrix2, matrix3, matrix4 };
    // The switch settles two things: the shape, which fixes how many numbers are used, and whether
    // they are rounded to float first. Cases marked narrow fall through to share the shape of
    // their wider siblings.
    Shape shape = Shape::scalar;
    bool narrow = false;
    switch (type.GetKind()) {
        case Kind::UChar: case Kind::Int: case Kind::UInt: case Kind::Int64: case Kind::UInt64: case Kind::Half:
            narrow = true;
            break;
        case Kind::Float: case Kind::Double: case Kind::TimeCode:
            break;
        case Kind::Vec2h: case Kind::Vec2i: narrow = true; [[fallthrough]];
        case Kind::Vec2f: case Kind::Vec2d: shape = Shape::vec2; break;
        case Kind::Vec3h: case Kind::Vec3i: narrow = true; [[fallthrough]];
        case Kind::Vec3f: case Kind::Vec3d: shape = Shape::vec3; break;
        case Kind::Vec4h: case Kind::Vec4i: narrow = true; [[fallthrough]];
        case Kind::Vec4f: case Kind::Vec4d: shape = Shape::vec4; break;
        case Kind::Quath: narrow = true; [[fallthrough]];
        case Kind::Quatf: case Kind::Quatd: shape = Shape::quat; break;
        case Kind::Matrix2d: shape = Shape::matrix2; break;
        case Kind::Matrix3d: shape = Shape::matrix3; break;
        case Kind::Matrix4d: shape = Shape::matrix4; break;
        default:
            return std::nullopt;
    }
    // Indexed by Shape, so the entries must stay in the enumerators' order; a new shape needs its
    // count at the same position.
    static constexpr std::size_t kCounts[] = {1, 2, 3, 4, 4, 4, 9, 16};
    const std::size_t count = kCounts[static_cast<std::size_t>(shape)];
    if (numbers.size() < count) return std::nullopt;
    std::vector<double> v(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(count));
    if (narrow) {
        // The round trip through float drops digits a float cannot hold: 16777217 becomes 16777216
        // before it reaches an integer attribute.
        for (double& number : v) number = static_cast<double>(static_cast<float>(number));
    }
    // Overwrites the whole matrix passed in. The copy fits because v was cut to exactly the
    // shape's element count, such as 9 for matrix3.
    const auto matrix = [&v](auto value) {
        std::copy(v.begin(), v.end(), value.data());
        return usd::VtValue(value);
    };
    switch (shape) {
        case Shape::scalar: return usd::VtValue(v[0]);
        case Shape::vec2: return usd::VtValue(usd::GfVec2d(v[0], v[1]));
        case Shape::vec3: return usd::VtValue(usd::GfVec3d(v[0], v[1], v[2]));
        case Shape::vec4: return usd::VtValue(usd::GfVec4d(v[0], v[1], v[2], v[3]));
        case Shape::quat: return usd::VtValue(usd::GfQuatd(v[0], v[1], v[2], v[3]));
        case Shape::matrix2: return matrix(usd::GfMatrix2d());
        case Shape::matrix3: return matrix(usd::GfMatrix3d());
        case Shape::matrix4: return matrix(usd::GfMatrix4d());
    }
    return std::nullopt;
}

// Stricter than the double check: 1e39 is finite as a double but becomes infinity as a float, so
// it fails here. An empty list passes.
bool numbers_finite(const std::vector<double>& numbers) {
    for (const double number : numbers) {
        if (!std::isfinite(static_cast<float>(number))) return false;
    }
    return true;
}

bool numbers_finite_as_doubles(const std::vector<double>& numbers) {
    return std::all_of(numbers.begin(), numbers.end(), [](double number) { return std::isfinite(number); });
}

// Not the opposite of the narrow flag in numbers_value_for_type: Float and the Vec*f kinds are
// neither narrowed there nor accepted here.
bool is_double_precision_type(const usd::SdfValueTypeName& type) {
    using Kind = usd::SdfValueKind;
    if (!type || type.IsArray()) return false;
    switch (type.GetKind()) {
        case Kind::Double: case Kind::TimeCode: case Kind::Vec2d: case Kind::Vec3d: case Kind::Vec4d:
        case Kind::Quatd: case Kind::Matrix2d: case Kind::Matrix3d: case Kind::Matrix4d:
            return true;
        default:
            return false;
    }
}

std::int32_t to_int32_truncated(double value) {
    const double narrowed = static_cast<double>(static_cast<float>(value));
    // NaN has to leave before the clamp, since min and max would pass it through to an undefined
    // integer cast.
    if (std::isnan(narrowed)) return 0;
    constexpr double kLow = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    // Both limits are exact as doubles, so clamping here makes the cast valid. 2147483647 rounds
    // up to 2147483648 as a float and is clamped back; -2.7 gives -2, and infinities land on the
    // limits.
    return static_cast<std::int32_t>(std::trunc(std::min(std::max(narrowed, kLow), kHigh)));
}

}  // namespace tovel
