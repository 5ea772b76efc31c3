/*
 * Keeps one mutex-guarded count of unfinished work and lets a thread block until it reaches zero;
 * each start needs its own finish, since a surplus finish would wrap the unsigned count and leave
 * waiters blocked.
 */
#include "apps/player/native/native_idle.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tovel::runtime {
namespace {

std::mutex& idle_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::condition_variable& idle_changed() {
    static std::condition_variable changed;
    return changed;
}
std::uint64_t outstanding = 0;

}  // namespace

void native_work_started() {
    std::lock_guard lock(idle_mutex());
    ++outstanding;
}

void native_work_finished() {
    std::lock_guard lock(idle_mutex());
    if (--outstanding == 0) idle_changed().notify_all();
}

void wait_for_native_work_idle() {
    std::unique_lock lock(idle_mutex());
    idle_changed().wait(lock, [] { return outstanding == 0; });
}

}  // namespace tovel::runtime
