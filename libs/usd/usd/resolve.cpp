#include "libs/usd/usd/resolve.hpp"

#include <algorithm>
#include <unordered_set>

#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/usd/value_map.hpp"

namespace tovel::usd {

void Usd_MergeDictionary(VtDictionary& stronger, const VtDictionary& weaker) {
    for (const auto& [key, value] : weaker) {
        auto it = stronger.find(key);
        if (it == stronger.end()) {
            stronger.emplace(key, value);
        } else if (it->second.IsHolding<VtDictionary>() && value.IsHolding<VtDictionary>()) {
            VtDictionary merged = it->second.UncheckedGet<VtDictionary>();
            Usd_MergeDictionary(merged, value.UncheckedGet<VtDictionary>());
            it->second = VtValue(std::move(merged));
        }
    }
}

namespace {

template <class T>
bool compose_list_op_over(VtValue& stronger, const VtValue& weaker) {
    if (!weaker.IsHolding<SdfListOp<T>>()) return false;
    auto composed = stronger.UncheckedGet<SdfListOp<T>>().ComposedOver(weaker.UncheckedGet<SdfListOp<T>>());
    if (!composed) return false;
    stronger = VtValue(std::move(*composed));
    return true;
}

// Calls f(T{}) with the item type of the plain-value list op `value` holds;
// false when it holds none.
template <class F>
bool with_value_list_op_type(const VtValue& value, F&& f) {
    if (value.IsHolding<SdfIntListOp>()) return f(int{});
    if (value.IsHolding<SdfInt64ListOp>()) return f(std::int64_t{});
    if (value.IsHolding<SdfUIntListOp>()) return f(0u);
    if (value.IsHolding<SdfUInt64ListOp>()) return f(std::uint64_t{});
    if (value.IsHolding<SdfStringListOp>()) return f(std::string());
    if (value.IsHolding<SdfTokenListOp>()) return f(TfToken());
    return false;
}

}  // namespace

bool Usd_IsOpenValueListOp(const VtValue& value) {
    return with_value_list_op_type(value, [&](auto item) {
        return !value.UncheckedGet<SdfListOp<decltype(item)>>().IsExplicit();
    });
}

bool Usd_ComposeListOpOver(VtValue& stronger, const VtValue& weaker) {
    return with_value_list_op_type(stronger, [&](auto item) { return compose_list_op_over<decltype(item)>(stronger, weaker); });
}

VtValue Usd_ComposeField(const Usd_PrimData& data, const TfToken& property, const TfToken& field) {
    return Usd_ComposeMappedField(data, property, field,
                                  [](const VtValue& v, const Usd_SpecSite&) -> const VtValue& { return v; });
}

VtValue Usd_ComposeFieldAtStageTimes(const Usd_PrimData& data, const TfToken& property, const TfToken& field) {
    return Usd_ComposeMappedField(data, property, field, [](const VtValue& v, const Usd_SpecSite& site) {
        return Usd_MapTimeCodesForStage(v, site.Offset());
    });
}

TfTokenVector Usd_ComposeNames(const Usd_PrimData& data, const TfToken& children_field, const TfToken& order_field) {
    struct Site {
        const SdfLayerRefPtr* layer;
        SdfPath path;
    };
    std::vector<Site> sites;
    Usd_ForEachSpec(data, TfToken(), [&](const Usd_SpecSite& site) {
        sites.push_back({site.layer, site.path});
        return true;
    });
    TfTokenVector names;
    // Membership by hash: a parent may have a great many children.
    std::unordered_set<TfToken, TfTokenHash> named;
    for (auto it = sites.rbegin(); it != sites.rend(); ++it) {
        const auto& layer_data = (*it->layer)->GetData();
        if (const VtValue* v = layer_data.Get(it->path, children_field); v && v->IsHolding<TfTokenVector>())
            for (const auto& name : v->UncheckedGet<TfTokenVector>())
                if (named.insert(name).second) names.push_back(name);
        if (const VtValue* v = layer_data.Get(it->path, order_field); v && v->IsHolding<TfTokenVector>()) {
            SdfTokenListOp op;
            op.SetOrderedItems(v->UncheckedGet<TfTokenVector>());
            op.ApplyOperations(names);
        }
    }
    return names;
}

}  // namespace tovel::usd
