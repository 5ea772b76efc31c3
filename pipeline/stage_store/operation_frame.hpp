#pragma once

// The frame every authoring operation of one scene runs in: the scene's
// lock, the edit-layer check, the cached stage, the edit scope pointing at
// the chosen layer, and the journal that takes everything back when the
// operation ends in false. An operation records what it is about to touch
// in `journal`, writes, then ends with `finish` (save and commit) or `fail`;
// a frame left any other way (an exception) rolls back as well.

#include "libs/usd/usd/stage.hpp"
#include "pipeline/stage_cache/edit_journal.hpp"
#include "pipeline/stage_cache/scoped_edit_target.hpp"

#include <mutex>
#include <optional>
#include <string>

namespace tovel {

class OperationFrame {
    // First member: released last, after the edit scope has restored the target.
    std::unique_lock<std::recursive_mutex> lock_;

public:
    // Without `layer_id` (layer operations) the edit scope is not opened.
    OperationFrame(const std::string& scene, const std::optional<std::string>& layer_id);
    ~OperationFrame();
    OperationFrame(const OperationFrame&) = delete;
    OperationFrame& operator=(const OperationFrame&) = delete;

    // The layer is editable and the stage open.
    [[nodiscard]] bool ready() const { return stage != nullptr; }
    // The layer that receives the edits.
    [[nodiscard]] usd::SdfLayerHandle edit_layer() const { return scope ? scope->layer : usd::SdfLayerHandle(); }

    // Makes the edit layer's change durable: a record in the layer's edit
    // log (see layer_edit_logs), else a save through the journal; a failed
    // save rolls back.
    [[nodiscard]] bool finish();
    // Saves the given layers in order; the first failure rolls back all.
    [[nodiscard]] bool finish_saving(const std::vector<usd::SdfLayerHandle>& layers);
    // Rolls back and drops the cached stage; returns false.
    bool fail();

    std::string scene;
    usd::UsdStageRefPtr stage;
    std::optional<ScopedEditTarget> scope;
    EditJournal journal;

private:
    // The operation succeeded: its records are forgotten, or handed to the
    // batch it runs in.
    void settle();

    bool done_ = false;
};

}  // namespace tovel
