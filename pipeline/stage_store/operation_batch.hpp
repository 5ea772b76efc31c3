#pragma once

// Several layer operations applied as one change. While a batch is open on
// a thread, each operation that succeeds there hands what its journal
// recorded to the batch instead of forgetting it; a batch that ends without
// `commit` takes every one of them back, newest first (files, specs and the
// process's muted layers), so that an operation refused part way through
// leaves nothing of the ones before it. Batches do not nest (a second one on
// the thread throws).

#include "pipeline/stage_cache/edit_journal.hpp"

#include <mutex>
#include <string>

namespace tovel {

class OperationBatch {
    // First member: released last, after a rollback has finished.
    std::unique_lock<std::recursive_mutex> lock_;

public:
    explicit OperationBatch(const std::string& scene);
    ~OperationBatch();
    OperationBatch(const OperationBatch&) = delete;
    OperationBatch& operator=(const OperationBatch&) = delete;

    // Keeps what the batch's operations did.
    void commit();

    // The journal of the batch open on the calling thread, or null: an
    // operation records there what it writes outside its own journal, and
    // hands its journal over once it has succeeded.
    [[nodiscard]] static EditJournal* active_journal();

private:
    std::string scene_;
    EditJournal journal_;
    bool done_ = false;
};

}  // namespace tovel
