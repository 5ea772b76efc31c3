#include "libs/usd/usd/value_site.hpp"

#include <algorithm>

#include "libs/usd/sdf/schema.hpp"

namespace tovel::usd {

namespace {

// Samples of attribute `name` from the clips authored on the node's prim or
// its nearest ancestor with clips, in the authoring layer's time. Each clip
// gives its samples over the stretch of time it is active; clip times are
// taken as stage times (clip "times" remapping is not applied).
std::shared_ptr<const SdfTimeSampleMap> clip_samples(const PcpNode& node, const TfToken& name, SdfLayerRefPtr* layer_out,
                                                     SdfLayerOffset* offset_out, std::size_t* layer_index_out) {
    const TfToken& clips_field = SdfFieldKeys().Clips;
    const auto& layers = node.layerStack->GetLayers();
    SdfPath prim = node.path.StripAllVariantSelections();
    for (SdfPath owner = prim; !owner.IsEmpty() && !owner.IsAbsoluteRootPath(); owner = owner.GetParentPath()) {
        for (std::size_t li = 0; li < layers.size(); ++li) {
            const VtValue* v = layers[li]->GetData().Get(owner, clips_field);
            if (!v || !v->IsHolding<VtDictionary>()) continue;
            for (const auto& [set_name, set_value] : v->UncheckedGet<VtDictionary>()) {
                if (!set_value.IsHolding<VtDictionary>()) continue;
                const auto& set = set_value.UncheckedGet<VtDictionary>();
                auto find = [&](const char* key) -> const VtValue* {
                    auto it = set.find(key);
                    return it == set.end() ? nullptr : &it->second;
                };
                const VtValue* assets = find("assetPaths");
                const VtValue* prim_path = find("primPath");
                const VtValue* active = find("active");
                if (!assets || !prim_path || !active || !assets->IsHolding<VtArray<SdfAssetPath>>() ||
                    !prim_path->IsHolding<std::string>() || !active->IsHolding<VtArray<GfVec2d>>())
                    continue;
                SdfPath clip_root(prim_path->UncheckedGet<std::string>());
                if (clip_root.IsEmpty()) continue;
                SdfPath clip_attr = prim.ReplacePrefix(owner, clip_root).AppendProperty(name);
                auto entries = active->UncheckedGet<VtArray<GfVec2d>>();
                std::sort(entries.begin(), entries.end(), [](const GfVec2d& a, const GfVec2d& b) { return a[0] < b[0]; });
                const auto& paths = assets->UncheckedGet<VtArray<SdfAssetPath>>();
                auto samples = std::make_shared<SdfTimeSampleMap>();
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    auto clip_index = std::size_t(entries[i][1]);
                    if (entries[i][1] < 0 || clip_index >= paths.size()) continue;
                    SdfLayerRefPtr clip = SdfLayer::FindOrOpenRelativeToLayer(layers[li], paths[clip_index].GetAssetPath());
                    if (!clip) continue;
                    const VtValue* ts = clip->GetData().Get(clip_attr, SdfFieldKeys().TimeSamples);
                    if (!ts || !ts->IsHolding<SdfTimeSampleMap>()) continue;
                    // The first clip also covers earlier times, the last later ones.
                    double from = i == 0 ? -std::numeric_limits<double>::infinity() : entries[i][0];
                    double to = i + 1 == entries.size() ? std::numeric_limits<double>::infinity() : entries[i + 1][0];
                    for (const auto& [t, value] : ts->UncheckedGet<SdfTimeSampleMap>())
                        if (t >= from && t < to) (*samples)[t] = value;
                    if (!*layer_out) *layer_out = clip;
                }
                if (samples->empty()) continue;
                *offset_out = node.mapToRoot.GetTimeOffset() * node.layerStack->GetLayerOffset(li);
                *layer_index_out = li;
                return samples;
            }
        }
    }
    return nullptr;
}

}  // namespace

bool Usd_FindValueSite(const Usd_PrimData& data, const TfToken& name, bool defaultTime, Usd_ValueSite* out) {
    if (!data.index) return false;
    const auto& keys = SdfFieldKeys();
    for (int n : data.nodes) {
        const PcpNode& node = data.index->GetNodes()[n];
        SdfPath path = node.path.AppendProperty(name);
        if (path.IsEmpty()) continue;
        const auto& layers = node.layerStack->GetLayers();
        if (node.hasSpecs) {
            for (std::size_t i = 0; i < layers.size(); ++i) {
                if (!layers[i]->HasSpec(path)) continue;
                const auto& layer_data = layers[i]->GetData();
                SdfLayerOffset offset = node.mapToRoot.GetTimeOffset() * node.layerStack->GetLayerOffset(i);
                if (!defaultTime) {
                    const VtValue* ts = layer_data.Get(path, keys.TimeSamples);
                    if (ts && ts->IsHolding<SdfTimeSampleMap>() && !ts->UncheckedGet<SdfTimeSampleMap>().empty()) {
                        *out = Usd_ValueSite{layers[i], path, offset, &ts->UncheckedGet<SdfTimeSampleMap>(), nullptr, nullptr};
                        return true;
                    }
                }
                if (const VtValue* v = layer_data.Get(path, keys.Default)) {
                    *out = Usd_ValueSite{layers[i], path, offset, nullptr, v, nullptr};
                    return true;
                }
            }
        }
        // Value clips answer for times only, after the node's own layers.
        if (defaultTime) continue;
        SdfLayerRefPtr clip_layer;
        SdfLayerOffset offset;
        std::size_t layer_index = 0;
        if (auto samples = clip_samples(node, name, &clip_layer, &offset, &layer_index)) {
            *out = Usd_ValueSite{clip_layer, path, offset, samples.get(), nullptr, samples};
            return true;
        }
    }
    return false;
}

}  // namespace tovel::usd
