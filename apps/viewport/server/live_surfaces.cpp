#include "apps/viewport/server/live_surfaces.hpp"

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <csignal>

namespace tovel::viewport {

namespace {

// One session at a time holds three objects, six while a resize swaps them;
// the room left is for a session ending while the next begins.
constexpr std::size_t kSlots = 64;
std::array<std::atomic<std::uint32_t>, kSlots> live_ids{};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "read from a signal handler");

// "/tovel-viewport-<id in decimal>" into `out` without allocating.
void write_name(std::uint32_t id, char (&out)[32]) {
    static constexpr char prefix[] = "/tovel-viewport-";
    std::size_t length = 0;
    for (const char c : prefix) {
        if (c != '\0') out[length++] = c;
    }
    char digits[10];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + id % 10);
        id /= 10;
    } while (id != 0);
    while (count > 0) out[length++] = digits[--count];
    out[length] = '\0';
}

extern "C" void unlink_then_end(int signal_number) {
    unlink_live_surfaces();
    // SA_RESETHAND restored the default action; the signal is delivered
    // again once this handler returns.
    ::raise(signal_number);
}

} // namespace

void note_live_surface(std::uint32_t surface_id) noexcept {
    for (auto& slot : live_ids) {
        std::uint32_t empty = 0;
        if (slot.compare_exchange_strong(empty, surface_id)) return;
    }
}

void forget_live_surface(std::uint32_t surface_id) noexcept {
    for (auto& slot : live_ids) {
        std::uint32_t expected = surface_id;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

void unlink_live_surfaces() noexcept {
    for (auto& slot : live_ids) {
        const std::uint32_t id = slot.exchange(0);
        if (id == 0) continue;
        char name[32];
        write_name(id, name);
        ::shm_unlink(name);
    }
}

void unlink_live_surfaces_on_terminating_signals() {
    struct sigaction action {};
    action.sa_handler = unlink_then_end;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
}

} // namespace tovel::viewport
