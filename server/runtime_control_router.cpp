/*
 * Lets one thread block until another hands it the answer with the matching request id. The waiter
 * and the answering thread share a Pending entry in `pending_`, guarded by `mutex_`, and one
 * condition variable wakes all waiters, each of which rechecks its own entry. The waiter alone
 * removes its entry, however the wait ends.
 */
#include "server/runtime_control_router.hpp"

namespace tovel::server {

RuntimeControlRouter::Outcome RuntimeControlRouter::await_answer(
    const std::string& request_id, const std::string& runtime_id, const std::function<void()>& deliver,
    std::chrono::milliseconds timeout, const std::function<bool()>& cancelled,
    protocol::v1::RuntimeControlResponse& out) {
    auto pending = std::make_shared<Pending>();
    pending->runtime_id = runtime_id;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return Outcome::cancelled;
        // Parked before delivery, so even an immediate answer finds its entry.
        if (!pending_.emplace(request_id, pending).second) return Outcome::duplicate_id;
    }
    // Runs without the lock, and the timeout starts only once it returns.
    deliver();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    Outcome outcome = Outcome::timed_out;
    while (true) {
        // Looked at before closing and the deadline, so an answer that has already arrived wins
        // over both.
        if (pending->response) {
            out = std::move(*pending->response);
            outcome = Outcome::answered;
            break;
        }
        if (closed_) {
            outcome = Outcome::cancelled;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        // The caller's cancellation has no wake-up of its own: look at it
        // between short waits.
        answered_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                               std::chrono::milliseconds(200)));
        // `cancelled` runs with the mutex held, so it must not call back into this router.
        if (!pending->response && cancelled && cancelled()) {
            outcome = Outcome::cancelled;
            break;
        }
    }
    pending_.erase(request_id);
    return outcome;
}

bool RuntimeControlRouter::answer(const protocol::v1::RuntimeControlResponse& response) {
    {
        std::lock_guard lock(mutex_);
        const auto found = pending_.find(response.request_id());
        // The first answer wins; a repeat is turned away even before the waiter wakes.
        if (found == pending_.end() || found->second->response) return false;
        if (!response.runtime_id().empty() && response.runtime_id() != found->second->runtime_id) return false;
        found->second->response = response;
    }
    answered_.notify_all();
    return true;
}

void RuntimeControlRouter::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    answered_.notify_all();
}

}  // namespace tovel::server
