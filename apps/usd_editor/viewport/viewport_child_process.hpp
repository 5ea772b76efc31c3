#pragma once

// One of the two viewport processes as the host view runs it: a ChildProcess
// whose standard output is read by a thread this object owns and whose exit
// is watched on the GUI thread through its pid descriptor, so an exit is an
// event rather than something polled. The object is the process's identity:
// events of a replaced process carry its serial and are dropped.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <QObject>

#include "apps/usd_editor/model/process/child_process.hpp"

class QSocketNotifier;

namespace tovel::editor {

class ViewportChildProcess : public QObject {
    Q_OBJECT
public:
    // Runs on the reader thread with each chunk of standard output.
    using OutputChunk = std::function<void(std::string_view chunk)>;

    // Throws std::system_error when the program cannot be started.
    ViewportChildProcess(const SpawnRequest& request, std::uint64_t serial, OutputChunk onOutput,
                         QObject* parent = nullptr);
    // Stops the reader; a child still running is killed and reaped.
    ~ViewportChildProcess() override;

    std::uint64_t serial() const { return serial_; }
    pid_t pid() const { return child_->pid(); }
    bool running();
    // SIGTERM; the exit arrives as `exited` like any other.
    void terminate();
    // SIGKILL (the child did not go after SIGTERM).
    void kill();
    // SIGTERM, SIGKILL after 1 s, reaped: returns only when the child is gone.
    void stopAndReap();
    // Waits up to `timeout` for the child to end by itself; true (and reaped) when it has.
    bool waitForExit(std::chrono::milliseconds timeout) { return child_->waitForExit(timeout); }
    // The standard-input pipe's write end, for the caller to own.
    int releaseInput() { return child_->releaseInput(); }

signals:
    // On the GUI thread, once, after the child was reaped: its status and
    // reason, as the platform's process class gives them: the exit code and
    // 1, or the number of the signal that ended it and 2.
    void exited(int status, int reason);

private:
    void watchExit();
    void stopReader();

    std::unique_ptr<ChildProcess> child_;
    std::uint64_t serial_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread reader_;
    QSocketNotifier* exitWatch_ = nullptr;
    bool exitReported_ = false;
};

}  // namespace tovel::editor
