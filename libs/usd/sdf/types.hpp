#pragma once

// The small value types of the layer data model.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libs/usd/sdf/path.hpp"
#include "libs/usd/sdf/time_sample_map.hpp"
#include "libs/usd/tf/token.hpp"
#include "libs/usd/vt/value.hpp"

namespace tovel::usd {

enum class SdfSpecifier { Def, Over, Class };
enum class SdfVariability { Varying, Uniform };
enum class SdfPermission { Public, Private };

// ORDER: the binary crate format stores these numbers.
enum class SdfSpecType {
    Unknown = 0,
    Attribute = 1,
    Connection = 2,
    Expression = 3,
    Mapper = 4,
    MapperArg = 5,
    Prim = 6,
    PseudoRoot = 7,
    Relationship = 8,
    RelationshipTarget = 9,
    Variant = 10,
    VariantSet = 11,
};

inline constexpr SdfSpecifier SdfSpecifierDef = SdfSpecifier::Def;
inline constexpr SdfSpecifier SdfSpecifierOver = SdfSpecifier::Over;
inline constexpr SdfSpecifier SdfSpecifierClass = SdfSpecifier::Class;
inline constexpr SdfVariability SdfVariabilityVarying = SdfVariability::Varying;
inline constexpr SdfVariability SdfVariabilityUniform = SdfVariability::Uniform;

const char* SdfSpecifierText(SdfSpecifier specifier);
bool SdfIsDefiningSpecifier(SdfSpecifier specifier);

// A time offset and scale applied to a sublayer, reference or payload:
// outer time = inner time * scale + offset.
struct SdfLayerOffset {
    double offset = 0.0;
    double scale = 1.0;
    double GetOffset() const { return offset; }
    double GetScale() const { return scale; }
    bool IsIdentity() const { return offset == 0.0 && scale == 1.0; }
    bool operator==(const SdfLayerOffset&) const = default;
    // The time in the outer layer for `time` in the inner one.
    double operator*(double time) const { return time * scale + offset; }
    // `this` applied after `inner`: (this * inner) * t == this * (inner * t).
    SdfLayerOffset operator*(const SdfLayerOffset& inner) const {
        return SdfLayerOffset{scale * inner.offset + offset, scale * inner.scale};
    }
    // The offset that undoes this one; the identity for a zero scale.
    SdfLayerOffset GetInverse() const {
        if (scale == 0.0) return SdfLayerOffset();
        return SdfLayerOffset{-offset / scale, 1.0 / scale};
    }
};

// An asset path as authored, with the resolved path filled in once resolved.
class SdfAssetPath {
public:
    SdfAssetPath() = default;
    explicit SdfAssetPath(std::string path) : path_(std::move(path)) {}
    SdfAssetPath(std::string path, std::string resolved) : path_(std::move(path)), resolved_(std::move(resolved)) {}
    const std::string& GetAssetPath() const { return path_; }
    const std::string& GetResolvedPath() const { return resolved_; }
    // Authored equality: the resolved form depends on where the layer sits.
    bool operator==(const SdfAssetPath& other) const { return path_ == other.path_; }

private:
    std::string path_;
    std::string resolved_;
};

struct SdfTimeCode {
    double time = 0.0;
    SdfTimeCode() = default;
    SdfTimeCode(double t) : time(t) {}
    double GetValue() const { return time; }
    bool operator==(const SdfTimeCode&) const = default;
};

// "None": a value that blocks weaker opinions.
struct SdfValueBlock {
    bool operator==(const SdfValueBlock&) const { return true; }
};

// A path expression kept as its text.
struct SdfPathExpression {
    std::string text;
    bool operator==(const SdfPathExpression&) const = default;
};

struct SdfReference {
    std::string assetPath;
    SdfPath primPath;
    SdfLayerOffset layerOffset;
    VtDictionary customData;
    SdfReference() = default;
    SdfReference(std::string asset, SdfPath prim = {}, SdfLayerOffset offset = {})
        : assetPath(std::move(asset)), primPath(std::move(prim)), layerOffset(offset) {}
    const std::string& GetAssetPath() const { return assetPath; }
    const SdfPath& GetPrimPath() const { return primPath; }
    const SdfLayerOffset& GetLayerOffset() const { return layerOffset; }
    bool IsInternal() const { return assetPath.empty(); }
    bool operator==(const SdfReference&) const = default;
};

struct SdfPayload {
    std::string assetPath;
    SdfPath primPath;
    SdfLayerOffset layerOffset;
    SdfPayload() = default;
    SdfPayload(std::string asset, SdfPath prim = {}, SdfLayerOffset offset = {})
        : assetPath(std::move(asset)), primPath(std::move(prim)), layerOffset(offset) {}
    const std::string& GetAssetPath() const { return assetPath; }
    const SdfPath& GetPrimPath() const { return primPath; }
    const SdfLayerOffset& GetLayerOffset() const { return layerOffset; }
    bool operator==(const SdfPayload&) const = default;
};

using SdfVariantSelectionMap = std::map<std::string, std::string>;
using SdfRelocate = std::pair<SdfPath, SdfPath>;
using SdfRelocates = std::vector<SdfRelocate>;
using SdfStringVector = std::vector<std::string>;
using SdfDoubleVector = std::vector<double>;
using SdfLayerOffsetVector = std::vector<SdfLayerOffset>;

}  // namespace tovel::usd
