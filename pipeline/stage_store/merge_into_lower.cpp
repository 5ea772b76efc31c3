#include "pipeline/stage_store/merge_into_lower.hpp"

#include "libs/usd/usdUtils/stitch.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/stage_cache/layer_subtree.hpp"
#include "pipeline/stage_store/sublayer_entries.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <vector>

namespace tovel {

using usd::SdfLayer;
using usd::SdfLayerRefPtr;
using usd::SdfPath;

namespace {

// The paths of the specs `layer` holds, parents before children (but a
// variant set after its variants, which the walks below allow for).
std::vector<SdfPath> sorted_spec_paths(const SdfLayerRefPtr& layer) {
    std::vector<SdfPath> paths;
    for (const auto& [path, spec] : layer->GetData().specs()) paths.push_back(path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Records, before the stitch writes them, the places of `lower` that the
// specs of `content` reach: a spec the lower layer holds, alone; a new one
// as an absent subtree, once, at the highest that is new.
void record_stitched_places(EditJournal& journal, const SdfLayerRefPtr& lower, const SdfLayerRefPtr& content) {
    std::unordered_set<SdfPath, usd::SdfPathHash> absent;
    for (const SdfPath& path : sorted_spec_paths(content)) {
        if (path.IsAbsoluteRootPath()) continue;  // the layer's metadata, recorded by the caller
        if (lower->HasSpec(path)) {
            journal.record_spec_fields(lower, path);
            continue;
        }
        const SdfPath owner = owning_spec_path(path);
        if (absent.contains(owner) || absent.contains(path.GetParentPath())) {
            absent.insert(path);
            continue;
        }
        // A variant whose set is new too: the set is recorded absent, which
        // takes its variants with it.
        const SdfPath top = lower->HasSpec(owner) ? path : owner;
        journal.record_prim(lower, top);
        absent.insert(top);
        absent.insert(path);
    }
}

std::vector<SdfPath> root_prim_paths(const SdfLayerRefPtr& layer) {
    std::vector<SdfPath> paths;
    for (const usd::SdfPrimSpec& prim : layer->GetRootPrims()) {
        if (prim) paths.push_back(prim.GetPath());
    }
    return paths;
}

}  // namespace

void merge_into_lower(EditJournal& journal, const SdfLayerRefPtr& lower, const SdfLayerRefPtr& content) {
    journal.record_layer_metadata(lower);
    // Should the stitch refuse, these records still hold what the places
    // held: a rollback puts back the same.
    record_stitched_places(journal, lower, content);
    if (usd::UsdUtilsStitchIntoWeakLayer(lower, content, usd::UsdUtilsStitchTimeSamples::AsComposed)) return;
    const SdfLayerRefPtr whole = SdfLayer::CreateAnonymous("TovelMergeDown.usda");
    whole->TransferContent(content);
    usd::UsdUtilsStitchLayers(whole, lower, usd::UsdUtilsStitchTimeSamples::AsComposed);
    // Each root prim once: a record copies the prim's whole subtree, and
    // both layers open /World as a rule.
    std::set<SdfPath> roots;
    for (const SdfLayerRefPtr& layer : {lower, whole}) {
        for (SdfPath& path : root_prim_paths(layer)) roots.insert(std::move(path));
    }
    for (const SdfPath& path : roots) journal.record_prim(lower, path);
    lower->TransferContent(whole);
}

std::optional<MergeDownPlaces> merge_down_places(const usd::UsdStageRefPtr& stage, const std::string& identifier) {
    const usd::SdfLayerHandle root = stage ? layer_operation_root_layer(stage) : usd::SdfLayerHandle();
    if (!root) return std::nullopt;
    const std::optional<MergeDownPair> pair = merge_down_pair(root, root->GetSubLayerPaths(), identifier);
    if (!pair) return std::nullopt;
    const SdfLayerRefPtr content = merged_upper_content(*pair);
    if (!content) return std::nullopt;
    MergeDownPlaces places{pair->lower, sorted_spec_paths(content)};
    std::erase(places.paths, SdfPath::AbsoluteRootPath());
    return places;
}

}  // namespace tovel
