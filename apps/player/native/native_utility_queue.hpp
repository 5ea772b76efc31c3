#pragma once

#include <chrono>
#include <functional>

namespace tovel::runtime {

// The background queue of the native clients: delayed retries, cache writes
// and janitor runs, and the failure reports of attempts that end before a
// request is sent (so a renderer completion never runs on the thread that
// called the fetcher, which holds the renderer's state lock). One worker
// thread runs the tasks in due order; tasks must not block for long.
void run_on_utility_queue(std::function<void()> task, std::chrono::milliseconds delay = std::chrono::milliseconds(0));

// Blocks until no task is waiting or running on the queue and no request of
// the native HTTP session is in flight: the point where every fetch started
// before has ended or is waiting for nothing. For tests and orderly shutdown.
void wait_for_native_clients_idle();

}  // namespace tovel::runtime
