#include "apps/viewport/client/viewport_input_lines.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tovel::client {

ViewportInputLines::ViewportInputLines(int fd) : fd_(fd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot make the input wake-up pipe");
    }
    wake_read_ = ends[0];
    wake_write_ = ends[1];
}

ViewportInputLines::~ViewportInputLines() {
    ::close(wake_read_);
    ::close(wake_write_);
}

void ViewportInputLines::wake() {
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing else can go wrong that a
    // retry would mend.
    while (::write(wake_write_, &byte, 1) < 0 && errno == EINTR) {
    }
}

std::optional<std::string> ViewportInputLines::next() {
    for (;;) {
        pollfd waits[2] = {{wake_read_, POLLIN, 0}, {fd_, POLLIN, 0}};
        // Checked before every line, even one already buffered: once woken,
        // nothing more is handed out.
        if (::poll(waits, 1, 0) > 0) return std::nullopt;

        const std::size_t end_of_line = buffer_.find('\n', scanned_);
        if (end_of_line != std::string::npos) {
            std::string line = buffer_.substr(0, end_of_line);
            buffer_.erase(0, end_of_line + 1);
            scanned_ = 0;
            return line;
        }
        scanned_ = buffer_.size();
        if (ended_) {
            if (buffer_.empty()) return std::nullopt;
            std::string line = std::move(buffer_);
            buffer_.clear();
            scanned_ = 0;
            return line;
        }

        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            ended_ = true;
            continue;
        }
        if (waits[0].revents != 0) return std::nullopt;
        if (waits[1].revents == 0) continue;
        char chunk[65536];
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            ended_ = true;  // end of input, or a failure that counts as one
        }
    }
}

}  // namespace tovel::client
