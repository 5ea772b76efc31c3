#include "libs/usd/usdUtils/stitch.hpp"

#include <algorithm>
#include <vector>

#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/usd/resolve.hpp"

namespace tovel::usd {

void UsdUtilsStitchLayers(const SdfLayerHandle& strongLayer, const SdfLayerHandle& weakLayer) {
    if (!strongLayer || !weakLayer) return;
    const auto& keys = SdfFieldKeys();
    const auto& children = SdfChildrenKeys();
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
        for (const TfToken& field : weakLayer->ListFields(path)) {
            // Children lists are kept by CreateSpec; weak-only names were added there.
            if (field == children.PrimChildren || field == children.PropertyChildren ||
                field == children.VariantSetChildren || field == children.VariantChildren)
                continue;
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
            // Dictionaries and maps merge by key, the strong layer's keys winning.
            VtValue strong = strongLayer->GetField(path, field);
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
}

}  // namespace tovel::usd
