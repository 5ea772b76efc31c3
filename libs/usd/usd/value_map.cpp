#include "libs/usd/usd/value_map.hpp"

#include "libs/usd/ar/resolver.hpp"

namespace tovel::usd {

namespace {
// The form a flattened layer keeps: paths relative to the layer ("./x",
// "../x") become absolute; a search path ("textures/x.png") does only when
// it names an existing file next to the layer; absolute paths stay as written.
std::string anchor(const std::string& path, const SdfLayer& layer) {
    if (path.empty() || path[0] == '/') return path;
    if (path.rfind("./", 0) == 0 || path.rfind("../", 0) == 0) return layer.ComputeAbsolutePath(path);
    std::string anchored = layer.ComputeAbsolutePath(path);
    return ArGetResolver().Resolve(anchored).empty() ? path : anchored;
}

SdfAssetPath map_asset(const SdfAssetPath& a, const SdfLayer& layer, bool resolve) {
    if (a.GetAssetPath().empty()) return a;
    if (resolve) return layer.ResolveAssetPath(a);
    return SdfAssetPath(anchor(a.GetAssetPath(), layer));
}
}  // namespace

namespace {
// Asset paths mapped by `assets` (none when null), time codes by `offset`.
VtValue map_value(const VtValue& value, const SdfLayer* assets, const SdfLayerOffset& offset, bool resolve) {
    if (assets && value.IsHolding<SdfAssetPath>())
        return VtValue(map_asset(value.UncheckedGet<SdfAssetPath>(), *assets, resolve));
    if (assets && value.IsHolding<VtArray<SdfAssetPath>>()) {
        VtArray<SdfAssetPath> out = value.UncheckedGet<VtArray<SdfAssetPath>>();
        for (auto& a : out) a = map_asset(a, *assets, resolve);
        return VtValue(std::move(out));
    }
    if (offset.IsIdentity()) {
        if (!value.IsHolding<VtDictionary>()) return value;
    }
    if (value.IsHolding<SdfTimeCode>()) return VtValue(SdfTimeCode(offset * value.UncheckedGet<SdfTimeCode>().time));
    if (value.IsHolding<VtArray<SdfTimeCode>>()) {
        VtArray<SdfTimeCode> out = value.UncheckedGet<VtArray<SdfTimeCode>>();
        for (auto& t : out) t = SdfTimeCode(offset * t.time);
        return VtValue(std::move(out));
    }
    if (value.IsHolding<VtDictionary>()) {
        VtDictionary out = value.UncheckedGet<VtDictionary>();
        for (auto& [k, v] : out) v = map_value(v, assets, offset, resolve);
        return VtValue(std::move(out));
    }
    return value;
}
}  // namespace

VtValue Usd_MapValueForStage(const VtValue& value, const SdfLayer& layer, const SdfLayerOffset& offset, bool resolve) {
    return map_value(value, &layer, offset, resolve);
}

VtValue Usd_MapTimeCodesForStage(const VtValue& value, const SdfLayerOffset& offset) {
    // Nothing to move: skip even the dictionary walk.
    if (offset.IsIdentity()) return value;
    return map_value(value, nullptr, offset, false);
}

}  // namespace tovel::usd
