/*
 * Gives the items of a pick pass small numbers that a render target can store, and turns into the
 * list that translates them back. build fills the list and both lookups, token_for reads the
 * lookups while drawing, and take_targets comes last because token_for answers 0 once the lookups
 * are cleared.
 */
#include "engine/render/passes/gpu_pick_identity.hpp"

#include <utility>

namespace tovel::runtime {

GpuGpuPickTargetMap GpuGpuPickTargetMap::build(std::span<const RenderItem> items) {
    GpuGpuPickTargetMap map;
    for (const RenderItem& item : items) {
        std::uint32_t token = 0;
        if (item.entity_id.value != 0) {
            if (const auto found = map.by_id_.find(item.entity_id); found != map.by_id_.end()) token = found->second;
        }
        if (token == 0 && !item.entity_path.empty()) {
            if (const auto found = map.by_path_.find(item.entity_path); found != map.by_path_.end()) token = found->second;
        }
        if (token == 0) {
            map.targets_.push_back({item.entity_id, item.entity_path});
            // Taken after the push, so the first identity gets 1 and 0 stays free for "nothing".
            token = static_cast<std::uint32_t>(map.targets_.size());
        }
        if (item.entity_id.value != 0) map.by_id_[item.entity_id] = token;
        if (!item.entity_path.empty()) map.by_path_[item.entity_path] = token;
    }
    return map;
}

float GpuGpuPickTargetMap::token_for(const RenderItem& item) const {
    if (item.entity_id.value != 0) {
        // A float holds whole numbers exactly up to 16,777,216, so tokens up to there survive the
        // conversion.
        if (const auto found = by_id_.find(item.entity_id); found != by_id_.end()) return static_cast<float>(found->second);
    }
    if (!item.entity_path.empty()) {
        if (const auto found = by_path_.find(item.entity_path); found != by_path_.end()) {
            return static_cast<float>(found->second);
        }
    }
    return 0.0f;
}

std::vector<GpuPickTarget> GpuGpuPickTargetMap::take_targets() {
    by_id_.clear();
    by_path_.clear();
    return std::exchange(targets_, {});
}

} // namespace tovel::runtime
