// The model's worker threads: running ones are kept until joined, joinAll
// waits for every job (also one started by a job on its way out).

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "apps/usd_editor/model/background/worker_threads.hpp"

namespace tovel::editor {
namespace {

TEST(WorkerThreads, RunningThreadsAreKeptUntilJoined) {
    WorkerThreads workers;
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    for (int i = 0; i < 3; ++i) {
        workers.start([&] {
            std::unique_lock guard(lock);
            released.wait(guard, [&] { return release; });
        });
    }
    // None has finished, so starting more reaps none.
    EXPECT_EQ(workers.unjoined(), 3u);
    {
        const std::lock_guard guard(lock);
        release = true;
    }
    released.notify_all();
    workers.joinAll();
    EXPECT_EQ(workers.unjoined(), 0u);
}

TEST(WorkerThreads, JoinAllWaitsForJobsStartedByJobs) {
    std::atomic<int> ran{0};
    {
        WorkerThreads workers;
        workers.start([&] {
            ++ran;
            workers.start([&] { ++ran; });
        });
        workers.joinAll();
        EXPECT_EQ(ran.load(), 2);
        EXPECT_EQ(workers.unjoined(), 0u);
    }
    // The destructor joins too: nothing is left running past it.
    {
        WorkerThreads workers;
        workers.start([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 3);
}

}  // namespace
}  // namespace tovel::editor
