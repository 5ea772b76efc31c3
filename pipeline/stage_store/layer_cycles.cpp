#include "pipeline/stage_store/layer_cycles.hpp"

#include "pipeline/stage_store/authoring_records.hpp"
#include "pipeline/stage_store/operation_frame.hpp"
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

}  // namespace

bool closes_layer_cycle(const usd::SdfLayerHandle& layer, const std::string& asset_path) {
    if (!layer || asset_path.empty()) return false;
    const std::string receiving = layer_key(layer);
    std::deque<std::string> pending{layer->ComputeAbsolutePath(asset_path)};
    std::set<std::string> seen;
    while (!pending.empty() && seen.size() < kMaxLayersFollowed) {
        const std::string next = pending.front();
        pending.pop_front();
        const std::string key = file_key(next);
        if (key == receiving) return true;
        if (!seen.insert(key).second) continue;
        const usd::SdfLayerRefPtr opened = usd::SdfLayer::FindOrOpen(next);
        if (!opened) continue;
        for (const std::string& named : opened->GetExternalReferences()) {
            pending.push_back(opened->ComputeAbsolutePath(named));
        }
    }
    return false;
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

}  // namespace tovel
