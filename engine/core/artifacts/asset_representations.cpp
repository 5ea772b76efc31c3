/*
 * Rebuilds each asset's representation list from its old entries and a batch of descriptors. The
 * batch is first grouped by asset id, so each asset looks only at its own candidates. Old entries
 * go in first and matching candidates then replace those with an equal key, so the batch wins.
 */
#include "engine/core/artifacts/asset_representations.hpp"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tovel {

namespace {

// std::string compares through char_traits<char>, which compares as unsigned
// char, so this is the byte-wise order the lists are kept in.
auto key_of(const DerivedArtifactDescriptor& d) {
    // The tuple holds references into the descriptor, so use it at once and do not keep it past
    // the descriptor's life.
    return std::tie(d.usage_semantic, d.representation, d.recipe_key);
}

// An empty URL rules out only a ready artifact; one still being made may lack it and stays listed.
bool is_usable(const DerivedArtifactDescriptor& d) {
    return d.usage_semantic != "preview" && d.state != DerivedArtifactState::failed &&
           !(d.state == DerivedArtifactState::ready && d.content_url.empty());
}

bool fits(const DerivedArtifactDescriptor& d, const CookedAssetBlob& asset) {
    return is_usable(d) && d.logical_asset_id == asset.asset_id && d.asset_kind == asset.kind &&
           d.source_generation == asset.content_hash;
}

}  // namespace

void attach_runtime_asset_representations(CookedSceneSnapshot& snapshot,
                                          std::span<const DerivedArtifactDescriptor> descriptors) {
    // Holds pointers into the caller's batch, which must stay unchanged during the call;
    // descriptors are copied only when they are accepted.
    std::unordered_map<StableAssetId, std::vector<const DerivedArtifactDescriptor*>> candidates;
    candidates.reserve(descriptors.size());
    for (const auto& d : descriptors) {
        if (is_usable(d) && d.logical_asset_id.is_set() && d.source_generation != 0) {
            candidates[d.logical_asset_id].push_back(&d);
        }
    }

    for (auto& asset : snapshot.assets) {
        auto old = std::move(asset.representations);
        // A moved-from vector has no guaranteed content, so it is cleared before it is refilled.
        asset.representations.clear();
        // Without a content hash nothing can prove a representation matches.
        if (asset.content_hash == 0) continue;

        auto& list = asset.representations;
        for (auto& entry : old) {
            if (fits(entry, asset)) list.push_back(std::move(entry));
        }
        if (const auto found = candidates.find(asset.asset_id); found != candidates.end()) {
            for (const auto* candidate : found->second) {
                // Grouping compared only the id, so kind and content hash still have to be checked
                // here.
                if (!fits(*candidate, asset)) continue;
                // Erasing before appending keeps one entry per key: if the batch holds the same
                // key twice, the second removes the first.
                std::erase_if(list, [&](const DerivedArtifactDescriptor& e) { return key_of(e) == key_of(*candidate); });
                list.push_back(*candidate);
            }
        }
        std::sort(list.begin(), list.end(),
                  [](const DerivedArtifactDescriptor& a, const DerivedArtifactDescriptor& b) { return key_of(a) < key_of(b); });
    }
}

}  // namespace tovel
