/*
 * Measures how long a mutex is waited for and held, and how long a scope runs, and hands the
 * figures to log_timing_if_slow. Both lock constructors meet in the one that takes a mutex, and
 * unlock() is the single way out, called early by the holder or else by the destructor. The timing
 * flag is read once, at construction, so an object is timed from start to end or not at all.
 */
#include "engine/render/state/timed_state_lock.hpp"

#include "engine/render/state/frame_demand.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/runtime_app_state.hpp"

namespace tovel::runtime {

namespace {

std::int64_t nanoseconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
}

} // namespace

TimedStateLock::TimedStateLock(std::string_view name, StateAccess access)
    : TimedStateLock(name, renderer_state().mutex) {
    // The constructor that takes a mutex leaves this false, so a lock on a caller's own mutex asks
    // for no frame by default.
    asks_for_frame_ = access == StateAccess::changes;
}

TimedStateLock::TimedStateLock(std::string_view name, std::mutex& mutex)
    : name_(name), mutex_(mutex), timing_(timing_logs_enabled()) {
    std::chrono::steady_clock::time_point wait_start{};
    if (timing_) wait_start = std::chrono::steady_clock::now();
    mutex_.lock();
    owned_ = true;
    if (timing_) {
        acquired_ = std::chrono::steady_clock::now();
        log_timing_if_slow(name_, "mutex-wait", nanoseconds_between(wait_start, acquired_));
    }
}

TimedStateLock::~TimedStateLock() { unlock(); }

void TimedStateLock::unlock() {
    // After an early unlock() the destructor stops here: no second report, release or frame
    // request.
    if (!owned_) return;
    if (timing_) log_timing_if_slow(name_, "mutex-hold", nanoseconds_between(acquired_, std::chrono::steady_clock::now()));
    owned_ = false;
    mutex_.unlock();
    // Comes after the release, so request_frame() does not run with this mutex held by the lock.
    if (asks_for_frame_) request_frame();
}

TimedScope::TimedScope(std::string_view name) : name_(name), timing_(timing_logs_enabled()) {
    if (timing_) start_ = std::chrono::steady_clock::now();
}

TimedScope::~TimedScope() {
    if (timing_) log_timing_if_slow(name_, "duration", nanoseconds_between(start_, std::chrono::steady_clock::now()));
}

} // namespace tovel::runtime
