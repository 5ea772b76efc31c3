#include "pipeline/stage_store/layer_cycles.hpp"

#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/stage_store/authoring_records.hpp"
#include "pipeline/stage_store/layer_files.hpp"
#include "pipeline/stage_store/operation_frame.hpp"
#include "pipeline/stage_store/sublayer_entries.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"

#include <deque>
#include <filesystem>
#include <set>
#include <system_error>

namespace tovel {

namespace fs = std::filesystem;

namespace {

// One spelling per file: "a/./b.usda" and "a/b.usda" are the same layer.
std::string file_key(const std::string& path) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(fs::path(path), error);
    return (error ? fs::path(path).lexically_normal() : canonical).string();
}

std::string layer_key(const usd::SdfLayerHandle& layer) {
    return file_key(layer->GetRealPath().empty() ? layer->GetIdentifier() : layer->GetRealPath());
}

// A stack deeper than this is no project's: the walk stops rather than
// opening without end.
constexpr std::size_t kMaxLayersFollowed = 4096;

// Whether the layer at `start` (an absolute path), or any layer it leads to
// through sublayers, references and payloads, is one of `targets` (keys).
bool leads_to(const std::string& start, const std::set<std::string>& targets) {
    std::deque<std::string> pending{start};
    std::set<std::string> seen;
    while (!pending.empty() && seen.size() < kMaxLayersFollowed) {
        const std::string next = pending.front();
        pending.pop_front();
        const std::string key = file_key(next);
        if (targets.contains(key)) return true;
        if (!seen.insert(key).second) continue;
        const usd::SdfLayerRefPtr opened = usd::SdfLayer::FindOrOpen(next);
        if (!opened) continue;
        for (const std::string& named : opened->GetExternalReferences()) {
            pending.push_back(opened->ComputeAbsolutePath(named));
        }
    }
    return false;
}

}  // namespace

bool closes_layer_cycle(const usd::SdfLayerHandle& layer, const std::string& asset_path) {
    if (!layer || asset_path.empty()) return false;
    return leads_to(layer->ComputeAbsolutePath(asset_path), {layer_key(layer)});
}

std::optional<std::string> content_layer_cycle(const usd::SdfLayerHandle& content, const std::string& anchor,
                                               const std::vector<std::string>& receiving) {
    if (!content) return std::nullopt;
    std::set<std::string> targets;
    for (const std::string& file : receiving) targets.insert(file_key(file));
    const fs::path folder = fs::path(anchor).parent_path();
    for (const std::string& named : content->GetExternalReferences()) {
        if (named.empty()) continue;
        const fs::path asset(named);
        if (leads_to((asset.is_absolute() ? asset : folder / asset).lexically_normal().string(), targets)) return named;
    }
    return std::nullopt;
}

std::optional<std::string> UsdStageStore::prim_operation_layer_cycle(const std::string& scene,
                                                                     const PrimOperation& operation,
                                                                     const std::string& layer_id) const {
    const bool reference = operation.kind == PrimOperation::Kind::AddReference;
    const std::string& asset = reference ? operation.reference_uri : operation.payload_uri;
    if ((!reference && operation.kind != PrimOperation::Kind::AddPayload) || asset.empty()) return std::nullopt;
    const OperationFrame frame(scene, layer_id);
    if (!frame.ready()) return std::nullopt;
    const usd::SdfLayerHandle layer = frame.edit_layer() ? frame.edit_layer() : frame.stage->GetRootLayer();
    if (!closes_layer_cycle(layer, asset)) return std::nullopt;
    const std::string receiving = fs::path(layer->GetRealPath().empty() ? layer->GetIdentifier() : layer->GetRealPath())
                                      .filename()
                                      .string();
    const std::string named = fs::path(asset).filename().string();
    const char* arc = reference ? "reference" : "load as a payload";
    if (file_key(layer->ComputeAbsolutePath(asset)) == layer_key(layer)) {
        return receiving + " cannot " + arc + " itself: choose another layer to edit";
    }
    return receiving + " cannot " + arc + " " + named + ": " + named + " already leads back to " + receiving;
}

namespace {

std::string real_path(const usd::SdfLayerHandle& layer) {
    return layer->GetRealPath().empty() ? layer->GetIdentifier() : layer->GetRealPath();
}

// Why `content`, to live in the file receiving.front(), would compose one of
// `receiving`; `source` names where the content comes from.
std::optional<std::string> content_cycle_refusal(const usd::SdfLayerHandle& content,
                                                 const std::vector<std::string>& receiving, const std::string& source) {
    const std::optional<std::string> named = content_layer_cycle(content, receiving.front(), receiving);
    if (!named) return std::nullopt;
    const std::string layer = fs::path(receiving.front()).filename().string();
    const std::string asset = fs::path(*named).filename().string();
    if (file_key((fs::path(receiving.front()).parent_path() / *named).lexically_normal().string()) ==
        file_key(receiving.front())) {
        return layer + " cannot compose itself: " + source + " names " + asset;
    }
    return layer + " cannot compose " + asset + ": " + asset + " already leads back to " + layer;
}

std::optional<std::string> merge_down_layer_cycle(const std::string& scene, const LayerOperation& operation) {
    const OperationFrame frame(scene, std::nullopt);
    if (!frame.ready()) return std::nullopt;
    const usd::SdfLayerHandle root = layer_operation_root_layer(frame.stage);
    if (!root) return std::nullopt;
    const std::optional<MergeDownPair> pair = merge_down_pair(root, root->GetSubLayerPaths(), operation.identifier);
    if (!pair) return std::nullopt;  // refused by the merge itself
    const usd::SdfLayerRefPtr merged = merged_upper_content(*pair);
    if (!merged) return std::nullopt;
    return merged_content_cycle(*pair, merged);
}

std::optional<std::string> import_layer_cycle(const std::string& scene, const LayerOperation& operation) {
    if (operation.contents.empty()) return std::nullopt;
    const usd::SdfLayerRefPtr content = usd::SdfLayer::CreateAnonymous("VornAuthoredImport.usda");
    if (!content || !content->ImportFromString(operation.contents)) return std::nullopt;  // refused as text
    const bool into_existing = !operation.identifier.empty();
    const OperationFrame frame(scene, into_existing ? std::optional<std::string>(operation.identifier) : std::nullopt);
    if (!frame.ready() || (into_existing && !frame.edit_layer())) return std::nullopt;
    const usd::SdfLayerHandle root = frame.stage->GetRootLayer();
    // Text imported into a layer takes that layer's place; a new layer is
    // listed in the root's stack, so reaching the root reaches it too.
    std::vector<std::string> receiving;
    if (into_existing) {
        receiving.push_back(real_path(frame.edit_layer()));
    } else {
        receiving.push_back(unique_layer_file_path(root, scene, operation.name).string());
        receiving.push_back(real_path(root));
    }
    return content_cycle_refusal(content, receiving, "the imported text");
}

}  // namespace

// The lower layer takes the upper's content, and with it every asset path
// the upper names, now read from the lower layer's file: an upper layer that
// names the lower one (or leads to it) would have the lower compose itself.
std::optional<std::string> merged_content_cycle(const MergeDownPair& pair, const usd::SdfLayerHandle& merged) {
    return content_cycle_refusal(merged, {real_path(pair.lower)},
                                 fs::path(real_path(pair.upper.layer)).filename().string() + ", merged into it,");
}

std::optional<std::string> UsdStageStore::layer_operation_layer_cycle(const std::string& scene,
                                                                      const LayerOperation& operation) const {
    if (operation.kind == LayerOperation::Kind::Import) return import_layer_cycle(scene, operation);
    if (operation.kind == LayerOperation::Kind::MergeDown) return merge_down_layer_cycle(scene, operation);
    return std::nullopt;
}

}  // namespace tovel
