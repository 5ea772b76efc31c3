#pragma once

// Internal: walking the specs that give a composed prim or property its
// opinions, strongest first, and composing fields over them.

#include "libs/usd/usd/prim_data.hpp"
#include "libs/usd/sdf/layer.hpp"

namespace tovel::usd {

struct Usd_SpecSite {
    const SdfLayerRefPtr* layer;
    SdfPath path;
    const PcpNode* node;
    std::size_t layerIndex;
    // Maps the layer's times to stage times.
    SdfLayerOffset Offset() const { return node->mapToRoot.GetTimeOffset() * node->layerStack->GetLayerOffset(layerIndex); }
};

// Calls f(site) for each layer holding a spec at the prim (or, with a
// property name, at its property), strongest first, until f returns false.
template <class F>
void Usd_ForEachSpec(const Usd_PrimData& data, const TfToken& property, F&& f) {
    if (!data.index) return;
    for (int n : data.nodes) {
        const PcpNode& node = data.index->GetNodes()[n];
        if (!node.hasSpecs) continue;
        // A property path no one holds is in no layer.
        SdfPath path = property.IsEmpty() ? node.path : node.path.AppendPropertyIfHeld(property);
        if (path.IsEmpty()) continue;
        const auto& layers = node.layerStack->GetLayers();
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if (!layers[i]->HasSpec(path)) continue;
            if (!f(Usd_SpecSite{&layers[i], path, &node, i})) return;
        }
    }
}

// Merges `weaker` into `stronger` (keys of `stronger` win, nested dictionaries merge).
void Usd_MergeDictionary(VtDictionary& stronger, const VtDictionary& weaker);

// Whether `value` is a list op of plain values (numbers, strings, tokens)
// that leaves room for weaker opinions (not explicit).
bool Usd_IsOpenValueListOp(const VtValue& value);
// Composes the list op `stronger` over the weaker opinion `weaker` in place;
// false (and `stronger` left alone) when `weaker` is no list op of the same
// type or the two make no single op.
bool Usd_ComposeListOpOver(VtValue& stronger, const VtValue& weaker);

// The strongest opinion for `field`, each site's value passed through
// map(value, site) first (to stage times, say); dictionaries merge with
// weaker ones, and list ops of plain values compose with weaker ones (an
// `inactiveIds` prepended in one layer over ids set in another).
template <class Map>
VtValue Usd_ComposeMappedField(const Usd_PrimData& data, const TfToken& property, const TfToken& field, Map&& map) {
    VtValue result;
    Usd_ForEachSpec(data, property, [&](const Usd_SpecSite& site) {
        const VtValue* v = (*site.layer)->GetData().Get(site.path, field);
        if (!v) return true;
        decltype(auto) mapped = map(*v, site);
        if (result.IsEmpty()) {
            result = mapped;
            return result.IsHolding<VtDictionary>() || Usd_IsOpenValueListOp(result);
        }
        if (!result.IsHolding<VtDictionary>())
            return Usd_ComposeListOpOver(result, mapped) && Usd_IsOpenValueListOp(result);
        if (mapped.template IsHolding<VtDictionary>()) {
            VtDictionary merged = result.UncheckedGet<VtDictionary>();
            Usd_MergeDictionary(merged, mapped.template UncheckedGet<VtDictionary>());
            result = VtValue(std::move(merged));
        }
        return true;
    });
    return result;
}
// The strongest opinion for `field` as authored; dictionaries merge with weaker ones.
VtValue Usd_ComposeField(const Usd_PrimData& data, const TfToken& property, const TfToken& field);
// The same with time codes (also in arrays and dictionaries) moved to stage
// times: what metadata reads give.
VtValue Usd_ComposeFieldAtStageTimes(const Usd_PrimData& data, const TfToken& property, const TfToken& field);
// A list op field composed weakest to strongest.
template <class T>
std::vector<T> Usd_ComposeListField(const Usd_PrimData& data, const TfToken& property, const TfToken& field) {
    std::vector<const SdfListOp<T>*> ops;
    Usd_ForEachSpec(data, property, [&](const Usd_SpecSite& site) {
        const VtValue* v = (*site.layer)->GetData().Get(site.path, field);
        if (v && v->IsHolding<SdfListOp<T>>()) ops.push_back(&v->UncheckedGet<SdfListOp<T>>());
        return true;
    });
    std::vector<T> items;
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) (*it)->ApplyOperations(items);
    return items;
}
// Names composed weakest first, then reordered by `order_field` opinions.
TfTokenVector Usd_ComposeNames(const Usd_PrimData& data, const TfToken& children_field, const TfToken& order_field);
// The same names without a copy where one spec alone lists them and no spec
// reorders them: that spec's own list, valid while its layer is unchanged.
// A list set through the field API may repeat a name, which the composed
// form drops; a caller of this one skips a repeat itself. Otherwise the
// names are composed into `storage`, which is returned.
const TfTokenVector& Usd_ComposeNamesInPlace(const Usd_PrimData& data, const TfToken& children_field,
                                             const TfToken& order_field, TfTokenVector& storage);
}  // namespace tovel::usd
