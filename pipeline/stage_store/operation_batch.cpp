#include "pipeline/stage_store/operation_batch.hpp"

#include "pipeline/stage_cache/editable_stage_cache.hpp"

#include <stdexcept>

namespace tovel {

namespace {
thread_local OperationBatch* open_batch = nullptr;
}  // namespace

OperationBatch::OperationBatch(const std::string& scene) : lock_(scene_lock(scene)), scene_(scene) {
    if (open_batch != nullptr) throw std::logic_error("operation batches do not nest");
    open_batch = this;
}

OperationBatch::~OperationBatch() {
    open_batch = nullptr;
    if (done_ || journal_.empty()) return;
    journal_.roll_back();
    // As after one operation's rollback: a composed stage that saw its
    // stack change is not trusted.
    invalidate_editable_stage_cache(scene_);
}

void OperationBatch::commit() {
    done_ = true;
    journal_.commit();
}

EditJournal* OperationBatch::active_journal() { return open_batch != nullptr ? &open_batch->journal_ : nullptr; }

}  // namespace tovel
