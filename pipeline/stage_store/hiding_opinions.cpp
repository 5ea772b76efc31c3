#include "pipeline/stage_store/hiding_opinions.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace tovel {

bool clear_hiding_root_opinions(OperationFrame& frame, const AuthoredFields& authored) {
    const usd::SdfLayerHandle edit_layer = frame.edit_layer();
    const usd::SdfLayerHandle root = frame.stage ? frame.stage->GetRootLayer() : usd::SdfLayerHandle();
    if (!edit_layer || !root || root == edit_layer) return false;
    std::set<usd::SdfPath> recorded;
    bool changed = false;
    // `clear` takes the field out of the root's attribute when it holds it.
    const auto hand_over = [&](const usd::SdfPath& property, auto holds, auto clear) {
        const usd::SdfAttributeSpec stronger = root->GetAttributeAtPath(property);
        if (!stronger || !holds(stronger)) return;
        if (recorded.insert(property.GetPrimPath()).second) frame.journal.record_prim(root, property.GetPrimPath());
        clear(stronger);
        changed = true;
        // What is left declaring the attribute alone goes with it: the edit
        // declares it too, with the type the stage composed, and the root's
        // file keeps no empty line for it.
        const usd::SdfFieldKeysType& keys = usd::SdfFieldKeys();
        const auto declares = [&keys](const usd::TfToken& field) {
            return field == keys.TypeName || field == keys.Custom || field == keys.Variability;
        };
        const std::vector<usd::TfToken> left = stronger.ListFields();
        if (std::all_of(left.begin(), left.end(), declares)) {
            root->GetPrimAtPath(property.GetPrimPath()).RemoveProperty(stronger);
        }
    };
    for (const usd::SdfPath& property : authored.values) {
        hand_over(
            property, [](const usd::SdfAttributeSpec& held) { return held.HasDefaultValue(); },
            [](const usd::SdfAttributeSpec& held) { held.ClearDefaultValue(); });
    }
    for (const usd::SdfPath& property : authored.connections) {
        hand_over(
            property, [](const usd::SdfAttributeSpec& held) { return held.HasConnectionPaths(); },
            [](const usd::SdfAttributeSpec& held) { held.ClearInfo(usd::SdfFieldKeys().ConnectionPaths); });
    }
    return changed;
}

}  // namespace tovel
