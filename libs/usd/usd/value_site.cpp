#include "libs/usd/usd/value_site.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/usd/interpolation.hpp"

namespace tovel::usd {

namespace {

// A clip set's "times": (stage time, clip time) pairs in stage-time order
// (pairs sharing a stage time, a jump, keep their authored order). Between
// two pairs the clip time moves linearly; before the first and after the
// last it holds. At a jump's stage time the later pair counts.
class ClipTimeMapping {
public:
    explicit ClipTimeMapping(VtArray<GfVec2d> pairs) : pairs_(std::move(pairs)) {
        std::stable_sort(pairs_.begin(), pairs_.end(),
                         [](const GfVec2d& a, const GfVec2d& b) { return a[0] < b[0]; });
    }
    bool empty() const { return pairs_.empty(); }
    const VtArray<GfVec2d>& pairs() const { return pairs_; }

    double clip_time(double stage) const {
        const auto& p = std::as_const(pairs_);
        if (p.empty()) return stage;
        auto after = std::upper_bound(p.begin(), p.end(), stage,
                                      [](double t, const GfVec2d& pair) { return t < pair[0]; });
        if (after == p.begin()) return p.front()[1];
        if (after == p.end()) return p.back()[1];
        const GfVec2d& lo = *std::prev(after);
        const GfVec2d& hi = *after;
        return lo[1] + (stage - lo[0]) * (hi[1] - lo[1]) / (hi[0] - lo[0]);
    }

private:
    VtArray<GfVec2d> pairs_;
};

// The clip's value at clip time `t`: its samples interpolated linearly where
// the type blends, else the earlier one held; outside them the end ones hold.
VtValue value_at(const SdfTimeSampleMap& samples, double t) {
    auto upper = samples.lower_bound(t);
    if (upper != samples.end() && upper->first == t) return upper->second;
    if (upper == samples.begin()) return upper->second;
    if (upper == samples.end()) return std::prev(upper)->second;
    auto lower = std::prev(upper);
    VtValue blended;
    if (!lower->second.IsHolding<SdfValueBlock>() && !upper->second.IsHolding<SdfValueBlock>() &&
        Usd_InterpolateLinear(lower->second, upper->second, (t - lower->first) / (upper->first - lower->first),
                              &blended))
        return blended;
    return lower->second;
}

// Stage-time samples of one clip over [from, to) through `mapping`: the
// stage times of the mapping's pairs, the clip's own sample times mapped back
// along every stretch that passes them, and the start of the range, each
// with the clip's value there. Between them the clip's value changes as the
// interpolation between these samples does, so reading the result gives the
// clip's value at the mapped time.
void add_mapped_samples(const SdfTimeSampleMap& clip, const ClipTimeMapping& mapping, double from, double to,
                        std::vector<SdfTimeSampleMap::value_type>& out) {
    auto add = [&](double stage) {
        if (stage >= from && stage < to) out.emplace_back(stage, value_at(clip, mapping.clip_time(stage)));
    };
    if (std::isfinite(from)) add(from);
    const auto& pairs = mapping.pairs();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        add(pairs[i][0]);
        if (i + 1 == pairs.size()) break;
        const double s0 = pairs[i][0], s1 = pairs[i + 1][0];
        const double c0 = pairs[i][1], c1 = pairs[i + 1][1];
        if (!(s1 > s0) || c1 == c0) continue;
        for (auto it = clip.lower_bound(std::min(c0, c1)); it != clip.end() && it->first <= std::max(c0, c1); ++it)
            add(s0 + (it->first - c0) * (s1 - s0) / (c1 - c0));
    }
}

// Samples of attribute `name` from the clips authored on the node's prim or
// its nearest ancestor with clips, in the authoring layer's time. Each clip
// answers over the stretch of time it is active, at the clip time "times"
// maps that stage time to (the stage time itself without "times"). With a
// manifest, only the attributes it declares come from the clips, and a clip
// without samples of a declared attribute gives the manifest's default.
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

                // With a manifest, an attribute it does not declare has no
                // clip values; one it declares falls back to its default.
                const VtValue* manifest_default = nullptr;
                SdfLayerRefPtr manifest;
                if (const VtValue* m = find("manifestAssetPath"); m && m->IsHolding<SdfAssetPath>() &&
                                                                   !m->UncheckedGet<SdfAssetPath>().GetAssetPath().empty()) {
                    manifest = SdfLayer::FindOrOpenRelativeToLayer(layers[li], m->UncheckedGet<SdfAssetPath>().GetAssetPath());
                    if (!manifest || !manifest->HasSpec(clip_attr)) continue;
                    manifest_default = manifest->GetData().Get(clip_attr, SdfFieldKeys().Default);
                }
                ClipTimeMapping mapping(VtArray<GfVec2d>{});
                if (const VtValue* times = find("times"); times && times->IsHolding<VtArray<GfVec2d>>())
                    mapping = ClipTimeMapping(times->UncheckedGet<VtArray<GfVec2d>>());

                auto entries = active->UncheckedGet<VtArray<GfVec2d>>();
                std::sort(entries.begin(), entries.end(), [](const GfVec2d& a, const GfVec2d& b) { return a[0] < b[0]; });
                const auto& paths = assets->UncheckedGet<VtArray<SdfAssetPath>>();
                // Collected in the order clips answer and sorted once (a
                // later sample at one time replaces an earlier one).
                std::vector<SdfTimeSampleMap::value_type> samples;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    const double index = entries[i][1];
                    if (!(index >= 0) || index >= double(paths.size())) continue;
                    const auto clip_index = std::size_t(index);
                    SdfLayerRefPtr clip = SdfLayer::FindOrOpenRelativeToLayer(layers[li], paths[clip_index].GetAssetPath());
                    if (!clip) continue;
                    // The first clip also covers earlier times, the last later ones.
                    double from = i == 0 ? -std::numeric_limits<double>::infinity() : entries[i][0];
                    double to = i + 1 == entries.size() ? std::numeric_limits<double>::infinity() : entries[i + 1][0];
                    const VtValue* ts = clip->GetData().Get(clip_attr, SdfFieldKeys().TimeSamples);
                    if (!ts || !ts->IsHolding<SdfTimeSampleMap>() || ts->UncheckedGet<SdfTimeSampleMap>().empty()) {
                        if (manifest_default) {
                            samples.emplace_back(std::isfinite(from) ? from : entries[i][0], *manifest_default);
                            if (!*layer_out) *layer_out = manifest;
                        }
                        continue;
                    }
                    const auto& clip_samples = ts->UncheckedGet<SdfTimeSampleMap>();
                    if (mapping.empty()) {
                        for (const auto& [t, value] : clip_samples)
                            if (t >= from && t < to) samples.emplace_back(t, value);
                    } else {
                        add_mapped_samples(clip_samples, mapping, from, to, samples);
                    }
                    if (!*layer_out) *layer_out = clip;
                }
                if (samples.empty()) continue;
                *offset_out = node.mapToRoot.GetTimeOffset() * node.layerStack->GetLayerOffset(li);
                *layer_index_out = li;
                return std::make_shared<const SdfTimeSampleMap>(std::move(samples));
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
