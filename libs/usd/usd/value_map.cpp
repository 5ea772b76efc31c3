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

VtValue Usd_MapValueForStage(const VtValue& value, const SdfLayer& layer, const SdfLayerOffset& offset, bool resolve) {
    if (value.IsHolding<SdfAssetPath>()) return VtValue(map_asset(value.UncheckedGet<SdfAssetPath>(), layer, resolve));
    if (value.IsHolding<VtArray<SdfAssetPath>>()) {
        VtArray<SdfAssetPath> out = value.UncheckedGet<VtArray<SdfAssetPath>>();
        for (auto& a : out) a = map_asset(a, layer, resolve);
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
        for (auto& [k, v] : out) v = Usd_MapValueForStage(v, layer, offset, resolve);
        return VtValue(std::move(out));
    }
    return value;
}

}  // namespace tovel::usd
