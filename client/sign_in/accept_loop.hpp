#pragma once

// The one-connection-at-a-time server loop of the local listeners
// (the sign-in redirect and the link hand-over socket).

#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace tovel::runtime {

class AcceptLoop {
public:
    using Serve = std::function<void(int connection)>;

    // Owns `listener` (a listening socket; closed when the loop ends) and
    // serves each accepted connection with `serve` on its own thread, one at
    // a time; the connection is closed after `serve` returns.
    AcceptLoop(int listener, Serve serve);
    // Stops the loop, ends the connection being served (its reads and writes
    // fail at once, so a stalled peer holds nobody) and joins the thread.
    ~AcceptLoop();
    AcceptLoop(const AcceptLoop&) = delete;
    AcceptLoop& operator=(const AcceptLoop&) = delete;

    [[nodiscard]] bool running() const { return thread_.joinable(); }

private:
    void run();

    int listener_;
    int wake_[2] = {-1, -1};
    std::mutex serving_mutex_;
    bool stopping_ = false;  // guarded by serving_mutex_
    int serving_ = -1;       // the connection being served; guarded by serving_mutex_
    Serve serve_;
    std::thread thread_;
};

// Writes all of `bytes`; false when the peer went away.
bool send_all_bytes(int fd, std::string_view bytes);

}  // namespace tovel::runtime
