#include "libs/usd/usd/value_map.hpp"

namespace tovel::usd {

namespace {
SdfAssetPath map_asset(const SdfAssetPath& a, const SdfLayer& layer, bool resolve) {
    if (a.GetAssetPath().empty()) return a;
    if (resolve) return layer.ResolveAssetPath(a);
    return SdfAssetPath(layer.ComputeAbsolutePath(a.GetAssetPath()));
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
