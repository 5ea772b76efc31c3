#pragma once

// Merging a batch of derived-artifact descriptors into the representation
// lists of a snapshot's assets.

#include "engine/core/scene/cooked_scene.hpp"

#include <span>

namespace tovel {

// Keeps, for every asset, only representations made from its current content
// (same id, kind and content hash; not "preview", not failed, and a URL when
// ready). A descriptor of the batch replaces an older entry with the same
// (usage_semantic, representation, recipe_key); later descriptors win over
// earlier ones. Every list ends sorted by that key, byte-wise. An asset whose
// content hash is 0 keeps no representations.
void attach_runtime_asset_representations(CookedSceneSnapshot& snapshot,
                                          std::span<const DerivedArtifactDescriptor> descriptors);

}  // namespace tovel
