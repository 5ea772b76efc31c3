/*
 * Tells a hung runtime from a slow one by keeping two times, the last frame and the last sign of
 * progress; busy processor samples push the second forward, and stalled() measures against both.
 */
#include "apps/usd_editor/viewport/frame_stream_watch.hpp"

#include <time.h>

namespace tovel::editor {

void FrameStreamWatch::frameArrived(std::uint64_t at) {
    lastFrameAt_ = at;
    lastProgressAt_ = at;
}

void FrameStreamWatch::forget() { *this = FrameStreamWatch{}; }

void FrameStreamWatch::sample(std::uint64_t at, std::optional<std::uint64_t> runtimeProcessorNanoseconds) {
    // A first sample, an unreadable one or a count that went backwards only replaces the baseline,
    // since the unsigned subtraction below would wrap.
    if (sampledAt_ && sampledProcessor_ && runtimeProcessorNanoseconds && at > *sampledAt_ &&
        *runtimeProcessorNanoseconds >= *sampledProcessor_) {
        const double used = static_cast<double>(*runtimeProcessorNanoseconds - *sampledProcessor_);
        const double elapsed = static_cast<double>(at - *sampledAt_);
        // Over a 1 s interval, 0.1 s of processor time is enough to count.
        if (lastFrameAt_ && used >= kBusyProcessorShare * elapsed) lastProgressAt_ = at;
    }
    sampledAt_ = at;
    sampledProcessor_ = runtimeProcessorNanoseconds;
}

bool FrameStreamWatch::stalled(std::uint64_t at) const {
    if (!lastFrameAt_) return false;
    return at - lastProgressAt_ > kStallNanoseconds || at - *lastFrameAt_ > kBusyLimitNanoseconds;
}

std::optional<std::uint64_t> processProcessorNanoseconds(int pid) {
    clockid_t clock{};
    if (pid <= 0 || ::clock_getcpuclockid(pid, &clock) != 0) return std::nullopt;
    timespec used{};
    if (::clock_gettime(clock, &used) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(used.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(used.tv_nsec);
}

}  // namespace tovel::editor
