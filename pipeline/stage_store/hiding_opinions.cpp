#include "pipeline/stage_store/hiding_opinions.hpp"

#include <set>

namespace tovel {

bool clear_hiding_root_opinions(OperationFrame& frame, const std::vector<usd::SdfPath>& properties) {
    const usd::SdfLayerHandle edit_layer = frame.edit_layer();
    const usd::SdfLayerHandle root = frame.stage ? frame.stage->GetRootLayer() : usd::SdfLayerHandle();
    if (!edit_layer || !root || root == edit_layer) return false;
    std::set<usd::SdfPath> recorded;
    bool changed = false;
    for (const usd::SdfPath& property : properties) {
        const usd::SdfAttributeSpec written = edit_layer->GetAttributeAtPath(property);
        const usd::SdfAttributeSpec stronger = root->GetAttributeAtPath(property);
        if (!written || !stronger) continue;
        const bool value = written.HasDefaultValue() && stronger.HasDefaultValue();
        const bool connection = written.HasConnectionPaths() && stronger.HasConnectionPaths();
        if (!value && !connection) continue;
        if (recorded.insert(property.GetPrimPath()).second) frame.journal.record_prim(root, property.GetPrimPath());
        if (value) stronger.ClearDefaultValue();
        if (connection) stronger.ClearInfo(usd::SdfFieldKeys().ConnectionPaths);
        changed = true;
    }
    return changed;
}

}  // namespace tovel
