#pragma once

// UsdStageStore: the inspector's one entry point to USD scene files. It holds
// no data: every member is const and takes the scene path (the root layer's
// file, as the caller spells it) first, and all instances behave alike, so
// callers make one wherever they need it. Behind it lives the process-wide
// editable stage cache (tools/usd_inspector/stage_cache): readers and the
// authoring operations share each scene's cached stage, so a read sees every
// edit the process made, saved or not.
//
// Every authoring operation (apply_*, import_*, the layer operations) is all
// or nothing: it returns true with every layer it changed saved, or false
// with every layer (in memory and on disk), the muted-layer list and the
// project's files as they were. Each holds the scene's lock for its whole
// run, so operations and reads of one scene never overlap.

#include <string>

namespace tovel {

class UsdStageStore {
public:
    // ---- layer stack queries ----
    // True when `layer_id` names a layer of the scene's stage and that layer
    // is not muted by the operation root's list.
    [[nodiscard]] bool is_edit_layer_enabled(const std::string& scene, const std::string& layer_id) const;
    // The identifier of the cached stage's root layer; empty when the scene
    // does not open.
    [[nodiscard]] std::string root_layer_identifier(const std::string& scene) const;
    // The first direct sublayer of the scene file that opens and is not
    // muted, else the root layer's identifier; empty when the file does not
    // open. Read from the file's layer, not the cached stage.
    [[nodiscard]] std::string preferred_edit_layer_identifier(const std::string& scene) const;
    // True when the operation root layer has no sublayer and holds prims:
    // a layer stack should be set up before layered editing.
    [[nodiscard]] bool requires_layer_stack_initialization(const std::string& scene) const;
};

}  // namespace tovel
