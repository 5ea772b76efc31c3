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

// What a field both layers hold comes out as when the weaker one's opinion
// changes it; nothing where the stronger one's value stands. Time samples
// are the caller's.
std::optional<VtValue> combined_field(const TfToken& field, const VtValue& strong, const VtValue& weak) {
    // An over defines nothing: the weak layer's def or class is what the
    // prim composes as.
    if (field == SdfFieldKeys().Specifier) {
        if (strong.IsHolding<SdfSpecifier>() && strong.UncheckedGet<SdfSpecifier>() == SdfSpecifier::Over) return weak;
        return std::nullopt;
    }
    if (const auto op = composed_list_op<SdfTokenListOp, SdfStringListOp, SdfPathListOp, SdfReferenceListOp,
                                         SdfPayloadListOp, SdfIntListOp, SdfInt64ListOp, SdfUIntListOp,
                                         SdfUInt64ListOp>(strong, weak)) {
        return op;
    }
    // Dictionaries and maps merge by key, the strong layer's keys winning.
    if (strong.IsHolding<VtDictionary>() && weak.IsHolding<VtDictionary>()) {
        VtDictionary merged = strong.UncheckedGet<VtDictionary>();
        Usd_MergeDictionary(merged, weak.UncheckedGet<VtDictionary>());
        if (!(VtValue(merged) == strong)) return VtValue(std::move(merged));
    } else if (strong.IsHolding<SdfVariantSelectionMap>() && weak.IsHolding<SdfVariantSelectionMap>()) {
        SdfVariantSelectionMap merged = strong.UncheckedGet<SdfVariantSelectionMap>();
        merged.insert(weak.UncheckedGet<SdfVariantSelectionMap>().begin(), weak.UncheckedGet<SdfVariantSelectionMap>().end());
        if (merged.size() != strong.UncheckedGet<SdfVariantSelectionMap>().size()) return VtValue(std::move(merged));
    }
    return std::nullopt;
}

// Both layers' samples of an attribute, a strong sample winning at a time
// both give one.
SdfTimeSampleMap merged_samples(const VtValue& weak, const SdfTimeSampleMap& strong) {
    std::vector<SdfTimeSampleMap::value_type> all;
    if (weak.IsHolding<SdfTimeSampleMap>()) {
        const auto& weak_samples = weak.UncheckedGet<SdfTimeSampleMap>();
        all.assign(weak_samples.begin(), weak_samples.end());
    }
    for (const auto& sample : strong) all.push_back(sample);
    return SdfTimeSampleMap(std::move(all));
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
                strongLayer->SetField(path, field,
                                      merged_samples(weak, strongLayer->GetFieldAs<SdfTimeSampleMap>(path, field)));
                continue;
            }
            if (!strongLayer->HasField(path, field)) {
                strongLayer->SetField(path, field, weak);
                continue;
            }
            const VtValue strong = strongLayer->GetField(path, field);
            if (std::optional<VtValue> combined = combined_field(field, strong, weak)) {
                strongLayer->SetField(path, field, *combined);
            }
        }
    }
    // Once every prim and property is made: the names both layers list stand in the order
    // composition gives them, and a variant set's variants (or a prim's sets)
    // in the order the weak layer wrote them, the strong layer's own after.
    for (const SdfPath& path : paths) {
        for (const TfToken& field : {children.PrimChildren, children.PropertyChildren, children.VariantSetChildren,
                                     children.VariantChildren}) {
            const VtValue weak = weakLayer->GetField(path, field);
            const VtValue strong = strongLayer->GetField(path, field);
            if (!weak.IsHolding<TfTokenVector>() || !strong.IsHolding<TfTokenVector>()) continue;
            const TfTokenVector& listed = strong.UncheckedGet<TfTokenVector>();
            TfTokenVector names = composed_names(listed, weak.UncheckedGet<TfTokenVector>());
            if (names != listed) strongLayer->SetField(path, field, VtValue(std::move(names)));
        }
    }
}

bool UsdUtilsStitchIntoWeakLayer(const SdfLayerHandle& weakLayer, const SdfLayerHandle& strongLayer,
                                 UsdUtilsStitchTimeSamples samples) {
    if (!strongLayer || !weakLayer) return false;
    const auto& keys = SdfFieldKeys();
    const auto& children = SdfChildrenKeys();
    const SdfPath root = SdfPath::AbsoluteRootPath();
    std::vector<SdfPath> paths;
    for (const auto& [path, spec] : strongLayer->GetData().specs()) paths.push_back(path);
    std::sort(paths.begin(), paths.end());
    // A spec the two layers hold as different kinds would come out as the
    // strong layer's kind: nothing is written, and the caller stitches whole.
    for (const SdfPath& path : paths) {
        if (weakLayer->HasSpec(path) && weakLayer->GetSpecType(path) != strongLayer->GetSpecType(path)) return false;
    }
    const auto is_children_field = [&](const TfToken& field) {
        return field == children.PrimChildren || field == children.PropertyChildren ||
               field == children.VariantSetChildren || field == children.VariantChildren;
    };

    // The strong layer's sublayers first, then those only the weak one lists.
    const std::vector<std::string> strong_sublayers = strongLayer->GetSubLayerPaths();
    if (const std::vector<std::string> weak_sublayers = weakLayer->GetSubLayerPaths(); !weak_sublayers.empty()) {
        // Each listed once, as the stitch lists them.
        std::vector<std::string> sublayers = strong_sublayers;
        std::vector<SdfLayerOffset> offsets = strongLayer->GetSubLayerOffsets();
        const std::vector<SdfLayerOffset> weak_offsets = weakLayer->GetSubLayerOffsets();
        for (std::size_t i = 0; i < weak_sublayers.size(); ++i) {
            if (std::find(sublayers.begin(), sublayers.end(), weak_sublayers[i]) != sublayers.end()) continue;
            sublayers.push_back(weak_sublayers[i]);
            offsets.push_back(i < weak_offsets.size() ? weak_offsets[i] : SdfLayerOffset());
        }
        if (sublayers != weak_sublayers) weakLayer->SetSubLayerPaths(sublayers);
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            if (!(weakLayer->GetSubLayerOffset(static_cast<int>(i)) == offsets[i])) {
                weakLayer->SetSubLayerOffset(offsets[i], static_cast<int>(i));
            }
        }
    } else {
        for (const TfToken& field : {keys.SubLayers, keys.SubLayerOffsets}) {
            if (strongLayer->HasField(root, field)) weakLayer->SetField(root, field, strongLayer->GetField(root, field));
        }
    }

    // Parents before children, so each spec's parent exists when it is made.
    std::unordered_set<SdfPath, SdfPathHash> made;
    for (const SdfPath& path : paths) {
        const SdfSpecType type = strongLayer->GetSpecType(path);
        const bool held = weakLayer->HasSpec(path);
        if (!held) {
            if (type == SdfSpecType::Variant) {
                const SdfPath set = path.GetParentPath().AppendVariantSelection(path.GetVariantSelection().first, "");
                if (!weakLayer->HasSpec(set) && weakLayer->CreateSpec(set, SdfSpecType::VariantSet)) made.insert(set);
            }
            if (!weakLayer->CreateSpec(path, type)) continue;
            made.insert(path);
        }
        const bool strong_values = samples == UsdUtilsStitchTimeSamples::AsComposed &&
                                   (strongLayer->HasField(path, keys.Default) ||
                                    strongLayer->HasField(path, keys.TimeSamples));
        for (const TfToken& field : strongLayer->ListFields(path)) {
            if (is_children_field(field)) continue;
            if (path.IsAbsoluteRootPath() && (field == keys.SubLayers || field == keys.SubLayerOffsets)) continue;
            const VtValue strong = strongLayer->GetField(path, field);
            if (!held || !weakLayer->HasField(path, field)) {
                weakLayer->SetField(path, field, strong);
                continue;
            }
            const VtValue weak = weakLayer->GetField(path, field);
            if (field == keys.TimeSamples) {
                if (strong_values || !strong.IsHolding<SdfTimeSampleMap>()) {
                    weakLayer->SetField(path, field, strong);
                } else {
                    weakLayer->SetField(path, field, VtValue(merged_samples(weak, strong.UncheckedGet<SdfTimeSampleMap>())));
                }
                continue;
            }
            std::optional<VtValue> combined = combined_field(field, strong, weak);
            weakLayer->SetField(path, field, combined ? *combined : strong);
        }
        // Composition reads an attribute's value from the strongest layer
        // that gives it one, default or samples, whole.
        if (held && strong_values && !strongLayer->HasField(path, keys.TimeSamples)) {
            weakLayer->EraseField(path, keys.TimeSamples);
        }
    }

    // The children lists: a spec made here lists what the strong layer
    // lists; one both held keeps the weak layer's names in their order, the
    // names only the strong layer gave after them in its order. Those are
    // the names of the specs made here, which CreateSpec appended: only
    // their order is set again, and a list that gained none is not read.
    const auto child_of = [&children](const SdfPath& path, const TfToken& field, const TfToken& name) {
        if (field == children.PrimChildren) return path.AppendChild(name);
        if (field == children.PropertyChildren) return path.AppendProperty(name);
        if (field == children.VariantSetChildren) return path.AppendVariantSelection(name.GetString(), "");
        return path.GetParentPath().AppendVariantSelection(path.GetVariantSelection().first, name.GetString());
    };
    for (const SdfPath& path : paths) {
        const bool new_here = made.contains(path);
        for (const TfToken& field : {children.PrimChildren, children.PropertyChildren, children.VariantSetChildren,
                                     children.VariantChildren}) {
            const VtValue listed = strongLayer->GetField(path, field);
            if (!listed.IsHolding<TfTokenVector>()) continue;
            const TfTokenVector& strong_names = listed.UncheckedGet<TfTokenVector>();
            TfTokenVector added;
            for (const TfToken& name : strong_names) {
                if (new_here || made.contains(child_of(path, field, name))) added.push_back(name);
            }
            if (added.empty()) continue;
            if (new_here) {
                weakLayer->SetField(path, field, listed);
                continue;
            }
            TfTokenVector names = weakLayer->GetFieldAs<TfTokenVector>(path, field);
            if (names.size() < added.size()) continue;
            names.resize(names.size() - added.size());
            names.insert(names.end(), added.begin(), added.end());
            weakLayer->SetField(path, field, VtValue(std::move(names)));
        }
    }
    return true;
}

}  // namespace tovel::usd
