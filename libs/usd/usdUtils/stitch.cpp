#include "libs/usd/usdUtils/stitch.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/usd/resolve.hpp"

namespace tovel::usd {

namespace {

// Both opinions of a list-valued field as the one op that composes as they
// do; nothing (the strong op kept, as before) where the legacy forms leave
// that undefined or the two hold different kinds of list.
template <class Op>
bool compose_as(const VtValue& strong, const VtValue& weak, std::optional<VtValue>& out) {
    if (!strong.IsHolding<Op>() || !weak.IsHolding<Op>()) return false;
    if (auto op = strong.UncheckedGet<Op>().ComposedOver(weak.UncheckedGet<Op>())) out = VtValue(std::move(*op));
    return true;
}
template <class... Ops>
std::optional<VtValue> composed_list_op(const VtValue& strong, const VtValue& weak) {
    std::optional<VtValue> out;
    (void)(compose_as<Ops>(strong, weak, out) || ...);
    return out;
}

// Children compose the weaker layer's names first, then those only the
// stronger one lists.
TfTokenVector composed_names(const TfTokenVector& strong, const TfTokenVector& weak) {
    TfTokenVector out = weak;
    std::unordered_set<TfToken> named(weak.begin(), weak.end());
    for (const TfToken& name : strong)
        if (named.insert(name).second) out.push_back(name);
    return out;
}

}  // namespace

void UsdUtilsStitchLayers(const SdfLayerHandle& strongLayer, const SdfLayerHandle& weakLayer,
                          UsdUtilsStitchTimeSamples samples) {
    if (!strongLayer || !weakLayer) return;
    const auto& keys = SdfFieldKeys();
    const auto& children = SdfChildrenKeys();
    // Both layers' sublayers stay listed, the strong layer's first, each
    // with its offset: dropping the weak layer's would drop their opinions.
    if (const std::vector<std::string> weak_sublayers = weakLayer->GetSubLayerPaths(); !weak_sublayers.empty()) {
        std::vector<std::string> sublayers = strongLayer->GetSubLayerPaths();
        const std::size_t strong_count = sublayers.size();
        const std::vector<SdfLayerOffset> weak_offsets = weakLayer->GetSubLayerOffsets();
        std::vector<std::size_t> taken;
        for (std::size_t i = 0; i < weak_sublayers.size(); ++i) {
            if (std::find(sublayers.begin(), sublayers.end(), weak_sublayers[i]) != sublayers.end()) continue;
            sublayers.push_back(weak_sublayers[i]);
            taken.push_back(i);
        }
        strongLayer->SetSubLayerPaths(sublayers);
        for (std::size_t k = 0; k < taken.size(); ++k) {
            if (taken[k] < weak_offsets.size() && !weak_offsets[taken[k]].IsIdentity()) {
                strongLayer->SetSubLayerOffset(weak_offsets[taken[k]], static_cast<int>(strong_count + k));
            }
        }
    }
    // Parents before children, so each spec's parent exists when it is made.
    std::vector<SdfPath> paths;
    for (const auto& [path, spec] : weakLayer->GetData().specs()) paths.push_back(path);
    std::sort(paths.begin(), paths.end());
    for (const SdfPath& path : paths) {
        SdfSpecType type = weakLayer->GetSpecType(path);
        if (!strongLayer->HasSpec(path) && !path.IsAbsoluteRootPath()) {
            if (type == SdfSpecType::Variant) {
                SdfPath set = path.GetParentPath().AppendVariantSelection(path.GetVariantSelection().first, "");
                if (!strongLayer->HasSpec(set)) strongLayer->CreateSpec(set, SdfSpecType::VariantSet);
            }
            if (!strongLayer->CreateSpec(path, type)) continue;
        }
        // Composition reads an attribute's value from the strongest layer
        // that gives it one, default or samples, whole.
        const bool strong_values =
            samples == UsdUtilsStitchTimeSamples::AsComposed &&
            (strongLayer->HasField(path, keys.Default) || strongLayer->HasField(path, keys.TimeSamples));
        for (const TfToken& field : weakLayer->ListFields(path)) {
            // Children lists are kept by CreateSpec; weak-only names were added there.
            if (field == children.PrimChildren || field == children.PropertyChildren ||
                field == children.VariantSetChildren || field == children.VariantChildren)
                continue;
            if (path.IsAbsoluteRootPath() && (field == keys.SubLayers || field == keys.SubLayerOffsets)) continue;
            if (field == keys.TimeSamples && strong_values) continue;
            VtValue weak = weakLayer->GetField(path, field);
            if (field == keys.TimeSamples && weak.IsHolding<SdfTimeSampleMap>()) {
                // Weak samples first, so a strong sample at the same time wins.
                const auto& weak_samples = weak.UncheckedGet<SdfTimeSampleMap>();
                std::vector<SdfTimeSampleMap::value_type> all(weak_samples.begin(), weak_samples.end());
                for (const auto& sample : strongLayer->GetFieldAs<SdfTimeSampleMap>(path, field)) all.push_back(sample);
                SdfTimeSampleMap merged(std::move(all));
                strongLayer->SetField(path, field, merged);
                continue;
            }
            if (!strongLayer->HasField(path, field)) {
                strongLayer->SetField(path, field, weak);
                continue;
            }
            VtValue strong = strongLayer->GetField(path, field);
            // An over defines nothing: the weak layer's def or class is what
            // the prim composes as.
            if (field == keys.Specifier) {
                if (strong.IsHolding<SdfSpecifier>() && strong.UncheckedGet<SdfSpecifier>() == SdfSpecifier::Over)
                    strongLayer->SetField(path, field, weak);
                continue;
            }
            if (const auto op = composed_list_op<SdfTokenListOp, SdfStringListOp, SdfPathListOp, SdfReferenceListOp,
                                                 SdfPayloadListOp, SdfIntListOp, SdfInt64ListOp, SdfUIntListOp,
                                                 SdfUInt64ListOp>(strong, weak)) {
                strongLayer->SetField(path, field, *op);
                continue;
            }
            // Dictionaries and maps merge by key, the strong layer's keys winning.
            if (strong.IsHolding<VtDictionary>() && weak.IsHolding<VtDictionary>()) {
                VtDictionary merged = strong.UncheckedGet<VtDictionary>();
                Usd_MergeDictionary(merged, weak.UncheckedGet<VtDictionary>());
                if (!(VtValue(merged) == strong)) strongLayer->SetField(path, field, VtValue(std::move(merged)));
            } else if (strong.IsHolding<SdfVariantSelectionMap>() && weak.IsHolding<SdfVariantSelectionMap>()) {
                SdfVariantSelectionMap merged = strong.UncheckedGet<SdfVariantSelectionMap>();
                merged.insert(weak.UncheckedGet<SdfVariantSelectionMap>().begin(), weak.UncheckedGet<SdfVariantSelectionMap>().end());
                if (merged.size() != strong.UncheckedGet<SdfVariantSelectionMap>().size())
                    strongLayer->SetField(path, field, VtValue(std::move(merged)));
            }
        }
    }
    // Once every prim and property is made: the names both layers list stand in the order
    // composition gives them.
    for (const SdfPath& path : paths) {
        for (const TfToken& field : {children.PrimChildren, children.PropertyChildren}) {
            const VtValue weak = weakLayer->GetField(path, field);
            const VtValue strong = strongLayer->GetField(path, field);
            if (!weak.IsHolding<TfTokenVector>() || !strong.IsHolding<TfTokenVector>()) continue;
            const TfTokenVector& listed = strong.UncheckedGet<TfTokenVector>();
            TfTokenVector names = composed_names(listed, weak.UncheckedGet<TfTokenVector>());
            if (names != listed) strongLayer->SetField(path, field, VtValue(std::move(names)));
        }
    }
}

}  // namespace tovel::usd
