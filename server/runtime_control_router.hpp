#pragma once

// Pairs SendRuntimeControl calls with the runtime's answers: a request is
// parked under its request id until the runtime's SubmitRuntimeControlResponse
// with that id arrives, the wait runs out, or the server stops.

#include "protocol/tovel_runtime.pb.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tovel::server {

class RuntimeControlRouter {
public:
    enum class Outcome { answered, duplicate_id, timed_out, cancelled };

    // Parks the request, runs `deliver` (which queues it to the runtime), and
    // waits until the answer, `timeout`, `cancelled()` or close().
    Outcome await_answer(const std::string& request_id, const std::string& runtime_id,
                         const std::function<void()>& deliver, std::chrono::milliseconds timeout,
                         const std::function<bool()>& cancelled, protocol::v1::RuntimeControlResponse& out);

    // True when a parked request took the answer.
    bool answer(const protocol::v1::RuntimeControlResponse& response);

    // Wakes every waiter as cancelled; later calls are cancelled at once.
    void close();

private:
    struct Pending {
        std::string runtime_id;
        std::optional<protocol::v1::RuntimeControlResponse> response;
    };
    std::mutex mutex_;
    std::condition_variable answered_;
    std::map<std::string, std::shared_ptr<Pending>> pending_;
    bool closed_ = false;
};

}  // namespace tovel::server
