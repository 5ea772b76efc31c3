#pragma once

// The hand-over between the viewport client's output reader (a thread of its
// own) and the GUI thread: the reader appends each chunk under the lock; only
// the append that finds no delivery scheduled asks for one, so a burst of
// output costs one hop to the GUI thread, delivered in order as one text.

#include <mutex>
#include <string>
#include <string_view>

namespace tovel::editor {

class ViewportClientOutputAccumulator {
public:
    // True when the caller must schedule the delivery (none was scheduled).
    bool append(std::string_view text);
    // The delivery: everything appended so far, emptied (capacity kept), and
    // the scheduled flag cleared.
    std::string take();
    // Forgets pending text and the flag (shutdown).
    void clear();

private:
    std::mutex lock_;
    std::string pendingText_;
    bool deliveryScheduled_ = false;
};

}  // namespace tovel::editor
