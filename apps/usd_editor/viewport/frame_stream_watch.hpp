#pragma once

// Whether the out-of-process viewport's frame stream has stalled. Counting
// wall time since the last frame alone misfires on a live runtime: on a
// loaded machine, or with a large frame, one software-rendered frame can take
// longer than the stall limit, and killing the runtime then throws away the
// frame and every drop or edit it was about to answer. So time spent while the
// runtime process keeps using the processor counts as progress; a runtime
// that is blocked or hung uses none and is restarted as before. A runtime that
// works without ever finishing a frame is restarted after a longer limit.

#include <cstdint>
#include <optional>

namespace tovel::editor {

class FrameStreamWatch {
public:
    static constexpr std::uint64_t kStallNanoseconds = 5'000'000'000;
    static constexpr std::uint64_t kBusyLimitNanoseconds = 60'000'000'000;
    // The runtime counts as working over a watch interval when it used at
    // least this share of one processor in it (a blocked one uses next to none).
    static constexpr double kBusyProcessorShare = 0.1;

    // A frame arrived (or the stream was opened again: pass the time and forget).
    void frameArrived(std::uint64_t at);
    void forget();
    // One watchdog sample: the runtime's processor time so far, or none when
    // it cannot be read (then only frames count).
    void sample(std::uint64_t at, std::optional<std::uint64_t> runtimeProcessorNanoseconds);
    // No frame since frameArrived() was last called.
    bool hasFrame() const { return lastFrameAt_.has_value(); }
    bool stalled(std::uint64_t at) const;

private:
    std::optional<std::uint64_t> lastFrameAt_;
    std::uint64_t lastProgressAt_ = 0;
    std::optional<std::uint64_t> sampledAt_;
    std::optional<std::uint64_t> sampledProcessor_;
};

// The processor time a running process has used, in nanoseconds; none when
// it cannot be read (gone, or not ours to read).
std::optional<std::uint64_t> processProcessorNanoseconds(int pid);

}  // namespace tovel::editor
