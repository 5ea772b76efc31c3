#pragma once

// The one thread that writes command lines into the viewport client's
// standard input ("TovelUsdEditor.viewportInput"): lines are written in the
// order they were handed over, so the GUI thread never blocks on the pipe.
// Each line carries the pipe it was meant for, taken when it was sent: a pipe
// dropped later still receives the lines queued before, and closes (the
// client sees the end of input) when its last line is written.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tovel::editor {

class MonotonicClock;

// The write end of a pipe, closed with its last owner.
class ViewportInputPipe {
public:
    explicit ViewportInputPipe(int fd) : fd_(fd) {}
    ~ViewportInputPipe();
    ViewportInputPipe(const ViewportInputPipe&) = delete;
    ViewportInputPipe& operator=(const ViewportInputPipe&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

class ViewportInputWriter {
public:
    // Timing of a write, reported on the writer thread after a successful
    // write: enqueue, start and end times in nanoseconds.
    using WriteTimed = std::function<void(std::uint64_t enqueuedAt, std::uint64_t startedAt, std::uint64_t endedAt)>;

    // `log` gets the write failure lines; it is called on the writer thread.
    ViewportInputWriter(const MonotonicClock& clock, std::function<void(const std::string&)> log);
    // Writes what is queued, then joins the thread.
    ~ViewportInputWriter();
    ViewportInputWriter(const ViewportInputWriter&) = delete;
    ViewportInputWriter& operator=(const ViewportInputWriter&) = delete;

    void write(std::shared_ptr<ViewportInputPipe> pipe, std::string bytes, WriteTimed timed = {});
    // Returns once every line queued before the call has been written.
    void drain();
    // The same, but gives up after `limit`: false when a write is still
    // blocked (a client that stopped reading), which only ending that client
    // releases.
    bool drainFor(std::chrono::milliseconds limit);

private:
    struct Item {
        std::shared_ptr<ViewportInputPipe> pipe;
        std::string bytes;
        WriteTimed timed;
        std::uint64_t enqueuedAt = 0;
    };
    void run();

    const MonotonicClock& clock_;
    std::function<void(const std::string&)> log_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tovel::editor
