/*
 * Text gathers in one buffer, and its flag changes under the same mutex, so text appended after a
 * take or a clear makes append return true again.
 */
#include "apps/usd_editor/viewport/viewport_client_output_accumulator.hpp"

namespace tovel::editor {

bool ViewportClientOutputAccumulator::append(std::string_view text) {
    const std::lock_guard guard(lock_);
    pendingText_.append(text);
    const bool wasScheduled = deliveryScheduled_;
    deliveryScheduled_ = true;
    return !wasScheduled;
}

std::string ViewportClientOutputAccumulator::take() {
    const std::lock_guard guard(lock_);
    // Copied, not moved, since a move could give the buffer's storage away.
    std::string taken(pendingText_);
    pendingText_.clear();
    deliveryScheduled_ = false;
    return taken;
}

void ViewportClientOutputAccumulator::clear() {
    const std::lock_guard guard(lock_);
    pendingText_.clear();
    deliveryScheduled_ = false;
}

}  // namespace tovel::editor
