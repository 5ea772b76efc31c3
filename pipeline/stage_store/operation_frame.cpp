#include "pipeline/stage_store/operation_frame.hpp"

#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_edit_logs.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_store/operation_batch.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"

namespace tovel {

OperationFrame::OperationFrame(const std::string& in_scene, const std::optional<std::string>& layer_id)
    : lock_(scene_lock(in_scene)), scene(in_scene) {
    if (layer_id && !UsdStageStore().is_edit_layer_enabled(scene, *layer_id)) return;
    usd::UsdStageRefPtr opened = editable_stage_for_scene(scene);
    if (!opened) return;
    if (layer_id) scope.emplace(opened, *layer_id);
    stage = std::move(opened);
}

OperationFrame::~OperationFrame() {
    if (!done_) fail();
}

bool OperationFrame::finish() {
    const usd::SdfLayerHandle layer = edit_layer() ? edit_layer() : stage->GetRootLayer();
    // One synced record of the places the operation touched instead of the
    // whole layer's text; the layer file is written at its next flush.
    // In a batch every write goes through the journal, which a later
    // refusal in the batch takes back: a log record could not be.
    if (!DeferredLayerSaves::active() && OperationBatch::active_journal() == nullptr) {
        std::optional<std::string> record = journal.places_record(layer);
        if (record && log_layer_edit(layer, journal.was_clean(layer), std::move(*record))) {
            settle();
            return true;
        }
    }
    return finish_saving({layer});
}

bool OperationFrame::finish_saving(const std::vector<usd::SdfLayerHandle>& layers) {
    for (const usd::SdfLayerHandle& layer : layers) {
        if (!journal.save(layer)) return fail();
    }
    settle();
    return true;
}

void OperationFrame::settle() {
    if (EditJournal* batch = OperationBatch::active_journal()) {
        batch->append(std::move(journal));
    } else {
        journal.commit();
    }
    done_ = true;
}

bool OperationFrame::fail() {
    done_ = true;
    if (journal.empty()) return false;
    journal.roll_back();
    // The stage followed the restored layers through their change counts,
    // but a composed stage that saw a layer-stack change is not trusted.
    if (stage) invalidate_editable_stage_cache(scene);
    return false;
}

}  // namespace tovel
