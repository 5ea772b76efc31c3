#pragma once

// Small pieces every writer of files below the standard library needs: an
// owned descriptor, a write that finishes, and a folder sync.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>

namespace tovel {

// One open descriptor, closed when its owner goes; -1 holds nothing.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool ok() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    [[nodiscard]] int release() { return std::exchange(fd_, -1); }
    void reset();

private:
    int fd_;
};

// Writes every byte, retrying short writes and interrupted calls; false with
// errno set when a write fails.
[[nodiscard]] bool write_all(int fd, std::span<const std::byte> bytes);
[[nodiscard]] bool write_all(int fd, std::string_view bytes);

// Syncs the folder itself, so that a name made or renamed in it survives a
// crash; false with errno set when it cannot be opened or synced.
bool fsync_folder(const std::filesystem::path& folder);

}  // namespace tovel
