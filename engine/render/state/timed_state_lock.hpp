#pragma once

// Named locks and scopes that report slow waits, holds and steps.
//
// With timing logs off a TimedStateLock costs one flag test and the lock; no
// clock is read. Names must outlive the object (they are literals).

#include <chrono>
#include <mutex>
#include <string_view>

namespace tovel::runtime {

// What a holder of the renderer state lock does with the state. A change
// asks for a frame when the lock is released (see frame_demand.hpp); a
// reader (a query, the frame itself) does not.
enum class StateAccess { changes, reads };

class TimedStateLock {
public:
    // Locks the renderer state mutex.
    explicit TimedStateLock(std::string_view name, StateAccess access = StateAccess::changes);
    // Locks `mutex`, for callers that guard a state of their own.
    TimedStateLock(std::string_view name, std::mutex& mutex);
    ~TimedStateLock();
    TimedStateLock(const TimedStateLock&) = delete;
    TimedStateLock& operator=(const TimedStateLock&) = delete;

    // Releases early; the hold is reported then.
    void unlock();
    // A reader that found it had something to change after all asks for a
    // frame on release, as a change does.
    void ask_for_frame() { asks_for_frame_ = true; }
    [[nodiscard]] bool owns_lock() const { return owned_; }

private:
    std::string_view name_;
    std::mutex& mutex_;
    bool timing_;
    bool asks_for_frame_ = false;
    bool owned_ = false;
    std::chrono::steady_clock::time_point acquired_{};
};

class TimedScope {
public:
    explicit TimedScope(std::string_view name);
    ~TimedScope();
    TimedScope(const TimedScope&) = delete;
    TimedScope& operator=(const TimedScope&) = delete;

private:
    std::string_view name_;
    bool timing_;
    std::chrono::steady_clock::time_point start_{};
};

} // namespace tovel::runtime
