/*
 * Runs each job on a thread of its own, kept in a locked list until a later start or joinAll joins
 * it.
 */
#include "apps/usd_editor/model/background/worker_threads.hpp"

namespace tovel::editor {

void WorkerThreads::start(std::function<void()> job) {
    const std::lock_guard guard(lock_);
    // These joins are short although the lock is held: finished is set only after the job has
    // returned.
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.finished->load()) return false;
        worker.thread.join();
        return true;
    });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([job = std::move(job), finished] {
                            job();
                            finished->store(true);
                        }),
                        finished});
}

// If job A starts B while A is joined here, the next round takes B. A job must not call this, as
// it would join itself.
void WorkerThreads::joinAll() {
    for (;;) {
        std::vector<Worker> workers;
        {
            const std::lock_guard guard(lock_);
            workers.swap(workers_);
        }
        // Joined outside the lock: a job may start another one on its way out.
        if (workers.empty()) return;
        for (auto& worker : workers) worker.thread.join();
    }
}

std::size_t WorkerThreads::unjoined() const {
    const std::lock_guard guard(lock_);
    return workers_.size();
}

}  // namespace tovel::editor
