#pragma once

// SdfValueTypeName: the type names attributes are declared with ("float3",
// "point3f[]", "token", "matrix4d", ...). A name carries its scalar kind,
// whether it is an array, and its role (Point, Normal, Color, ...). Roles
// share the C++ type of their plain form: point3f and float3 both hold GfVec3f.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libs/usd/gf/half.hpp"
#include "libs/usd/gf/matrix.hpp"
#include "libs/usd/gf/quat.hpp"
#include "libs/usd/gf/vec.hpp"
#include "libs/usd/sdf/types.hpp"
#include "libs/usd/tf/token.hpp"
#include "libs/usd/vt/value.hpp"

namespace tovel::usd {

// ORDER: the value kinds map one to one onto the C++ types in SdfVisitKind.
enum class SdfValueKind : std::uint8_t {
    Invalid, Bool, UChar, Int, UInt, Int64, UInt64, Half, Float, Double, TimeCode, String, Token, Asset,
    Matrix2d, Matrix3d, Matrix4d, Quatd, Quatf, Quath,
    Vec2d, Vec2f, Vec2h, Vec2i, Vec3d, Vec3f, Vec3h, Vec3i, Vec4d, Vec4f, Vec4h, Vec4i,
    Opaque, PathExpression,
};

struct SdfOpaqueValue {
    bool operator==(const SdfOpaqueValue&) const { return true; }
};

template <class T>
struct SdfTypeTag {
    using type = T;
};

// Calls `f(SdfTypeTag<T>{})` with the scalar C++ type of `kind`; returns
// false for Invalid.
template <class F>
bool SdfVisitKind(SdfValueKind kind, F&& f) {
    switch (kind) {
        case SdfValueKind::Bool: f(SdfTypeTag<bool>{}); return true;
        case SdfValueKind::UChar: f(SdfTypeTag<unsigned char>{}); return true;
        case SdfValueKind::Int: f(SdfTypeTag<int>{}); return true;
        case SdfValueKind::UInt: f(SdfTypeTag<unsigned int>{}); return true;
        case SdfValueKind::Int64: f(SdfTypeTag<std::int64_t>{}); return true;
        case SdfValueKind::UInt64: f(SdfTypeTag<std::uint64_t>{}); return true;
        case SdfValueKind::Half: f(SdfTypeTag<GfHalf>{}); return true;
        case SdfValueKind::Float: f(SdfTypeTag<float>{}); return true;
        case SdfValueKind::Double: f(SdfTypeTag<double>{}); return true;
        case SdfValueKind::TimeCode: f(SdfTypeTag<SdfTimeCode>{}); return true;
        case SdfValueKind::String: f(SdfTypeTag<std::string>{}); return true;
        case SdfValueKind::Token: f(SdfTypeTag<TfToken>{}); return true;
        case SdfValueKind::Asset: f(SdfTypeTag<SdfAssetPath>{}); return true;
        case SdfValueKind::Matrix2d: f(SdfTypeTag<GfMatrix2d>{}); return true;
        case SdfValueKind::Matrix3d: f(SdfTypeTag<GfMatrix3d>{}); return true;
        case SdfValueKind::Matrix4d: f(SdfTypeTag<GfMatrix4d>{}); return true;
        case SdfValueKind::Quatd: f(SdfTypeTag<GfQuatd>{}); return true;
        case SdfValueKind::Quatf: f(SdfTypeTag<GfQuatf>{}); return true;
        case SdfValueKind::Quath: f(SdfTypeTag<GfQuath>{}); return true;
        case SdfValueKind::Vec2d: f(SdfTypeTag<GfVec2d>{}); return true;
        case SdfValueKind::Vec2f: f(SdfTypeTag<GfVec2f>{}); return true;
        case SdfValueKind::Vec2h: f(SdfTypeTag<GfVec2h>{}); return true;
        case SdfValueKind::Vec2i: f(SdfTypeTag<GfVec2i>{}); return true;
        case SdfValueKind::Vec3d: f(SdfTypeTag<GfVec3d>{}); return true;
        case SdfValueKind::Vec3f: f(SdfTypeTag<GfVec3f>{}); return true;
        case SdfValueKind::Vec3h: f(SdfTypeTag<GfVec3h>{}); return true;
        case SdfValueKind::Vec3i: f(SdfTypeTag<GfVec3i>{}); return true;
        case SdfValueKind::Vec4d: f(SdfTypeTag<GfVec4d>{}); return true;
        case SdfValueKind::Vec4f: f(SdfTypeTag<GfVec4f>{}); return true;
        case SdfValueKind::Vec4h: f(SdfTypeTag<GfVec4h>{}); return true;
        case SdfValueKind::Vec4i: f(SdfTypeTag<GfVec4i>{}); return true;
        case SdfValueKind::Opaque: f(SdfTypeTag<SdfOpaqueValue>{}); return true;
        case SdfValueKind::PathExpression: f(SdfTypeTag<SdfPathExpression>{}); return true;
        case SdfValueKind::Invalid: return false;
    }
    return false;
}

class SdfValueTypeName {
public:
    SdfValueTypeName() = default;

    // The name as it was found: an older spelling stays as written. "" when
    // this is the invalid (unknown) name.
    const TfToken& GetAsToken() const;
    std::string GetAsString() const { return GetAsToken().GetString(); }
    SdfValueKind GetKind() const;
    bool IsArray() const;
    bool IsScalar() const { return *this && !IsArray(); }
    // "Point", "Normal", "Vector", "Color", "TextureCoordinate", "Frame", "Transform" or "".
    const TfToken& GetRole() const;
    SdfValueTypeName GetScalarType() const;
    SdfValueTypeName GetArrayType() const;
    // The current name of an older spelling ("Vec3f[]" -> "float3[]"); itself otherwise.
    SdfValueTypeName GetCanonical() const;
    // The value an unauthored attribute of this type reads as (zero, identity, empty).
    VtValue GetDefaultValue() const;
    // Whether `value` holds this name's C++ type.
    bool Holds(const VtValue& value) const;

    explicit operator bool() const { return index_ != 0; }
    // Older spellings ("Vec3f[]", "ColorFloat") equal their current names.
    bool operator==(const SdfValueTypeName& other) const;
    // Same C++ type, roles aside (float3 and color3f match).
    bool HasSameCppType(const SdfValueTypeName& other) const {
        return GetKind() == other.GetKind() && IsArray() == other.IsArray();
    }

    static SdfValueTypeName Find(std::string_view name);
    // The plain (role-free) name for a value's C++ type; invalid when none.
    static SdfValueTypeName FindForValue(const VtValue& value);
    static SdfValueTypeName ForKind(SdfValueKind kind, bool array);
    static std::vector<SdfValueTypeName> All();

private:
    explicit SdfValueTypeName(std::uint16_t index) : index_(index) {}
    std::uint16_t index_ = 0;
};

// The names of the common types, as the Parts spell them.
namespace SdfValueTypeNames {
SdfValueTypeName Get(std::string_view name);
extern const SdfValueTypeName& Bool;
extern const SdfValueTypeName& Int;
extern const SdfValueTypeName& Float;
extern const SdfValueTypeName& Double;
extern const SdfValueTypeName& String;
extern const SdfValueTypeName& Token;
extern const SdfValueTypeName& Asset;
extern const SdfValueTypeName& Float2;
extern const SdfValueTypeName& Float3;
extern const SdfValueTypeName& Double3;
extern const SdfValueTypeName& Color3f;
extern const SdfValueTypeName& Point3f;
extern const SdfValueTypeName& Normal3f;
extern const SdfValueTypeName& Vector3f;
extern const SdfValueTypeName& TexCoord2f;
extern const SdfValueTypeName& Quatf;
extern const SdfValueTypeName& Matrix4d;
extern const SdfValueTypeName& IntArray;
extern const SdfValueTypeName& FloatArray;
extern const SdfValueTypeName& TokenArray;
extern const SdfValueTypeName& Float3Array;
extern const SdfValueTypeName& Point3fArray;
extern const SdfValueTypeName& Normal3fArray;
extern const SdfValueTypeName& Color3fArray;
extern const SdfValueTypeName& TexCoord2fArray;
extern const SdfValueTypeName& Matrix4dArray;
extern const SdfValueTypeName& QuatfArray;
}  // namespace SdfValueTypeNames

}  // namespace tovel::usd
