#pragma once

// The model's short-lived background threads: one per job (a stage
// inspector run, decoding a reply, retiring an edit helper). Threads that
// have finished are joined as new ones start, so a long session does not
// collect them; joinAll (and the destructor) waits for the rest.
//
// A job reports back only through a queued call to the GUI thread
// (GenerationalResults), so its owner must join the threads before it
// destroys the state those calls reach.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tovel::editor {

class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads() { joinAll(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Any thread.
    void start(std::function<void()> job);
    // Waits for every thread started so far. Jobs started meanwhile by those
    // threads are waited for too.
    void joinAll();
    // Threads started and not yet joined (finished or not).
    std::size_t unjoined() const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    mutable std::mutex lock_;
    std::vector<Worker> workers_;
};

}  // namespace tovel::editor
