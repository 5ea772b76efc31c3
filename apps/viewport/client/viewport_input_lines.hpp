#pragma once

// Lines from a file descriptor that another thread can interrupt.
//
// The stream client's main thread waits for standard input while its reader
// thread may learn that the stream is over. Closing the descriptor from the
// reader does not wake a read() that is already blocked on Linux (and would
// race with the descriptor's reuse), so the wait is a poll() on the input and
// on a wake-up pipe of its own.

#include <optional>
#include <string>

namespace tovel::client {

class ViewportInputLines {
public:
    // Reads `fd`, which stays open and owned by the caller. Throws
    // std::system_error when the wake-up pipe cannot be made.
    explicit ViewportInputLines(int fd);
    ~ViewportInputLines();
    ViewportInputLines(const ViewportInputLines&) = delete;
    ViewportInputLines& operator=(const ViewportInputLines&) = delete;

    // The next line without its line feed; a last line without one is a line
    // as well. Empty once the input has ended or failed, and from the moment
    // wake() was called on. Called by one thread.
    [[nodiscard]] std::optional<std::string> next();

    // Makes a waiting or later next() return empty. Safe from any thread.
    void wake();

private:
    int fd_;
    int wake_read_ = -1;
    int wake_write_ = -1;
    std::string buffer_;
    std::size_t scanned_ = 0;  // bytes of buffer_ known to hold no line feed
    bool ended_ = false;
};

}  // namespace tovel::client
