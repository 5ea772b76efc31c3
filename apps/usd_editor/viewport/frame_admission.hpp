#pragma once

// How many copied frames wait to be painted. At most two may wait: a third
// frame is refused (acknowledged without a copy) so a busy GUI thread never
// holds the viewport's buffers. Paints that never come (a hidden or starved
// view) are written off after 2 s of refusals.

#include <cstdint>
#include <optional>

namespace tovel::editor {

class FrameAdmission {
public:
    static constexpr std::uint64_t kWriteOffNanoseconds = 2'000'000'000;
    // True when a frame may be copied now (the copy is counted).
    bool admit(std::uint64_t nowNanoseconds);
    // A paint showed every copy made so far.
    void painted() { waiting_ = 0; }
    // A copy counted by admit() was not made after all.
    void release() {
        if (waiting_ > 0) --waiting_;
    }
    int waiting() const { return waiting_; }

private:
    int waiting_ = 0;
    std::optional<std::uint64_t> saturatedSince_;
};

}  // namespace tovel::editor
