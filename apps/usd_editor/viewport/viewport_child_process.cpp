/*
 * Runs one child process, draining its output on a reader thread and learning of its exit from a
 * notifier on its pid descriptor. A pipe lets the owner interrupt the reader's wait. Teardown
 * keeps an order: the reader is joined and the notifier disabled before the child they both use is
 * released. One flag, shared by the exit handler and the deliberate stop, keeps an exit from being
 * reported twice.
 */
#include "apps/usd_editor/viewport/viewport_child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <QSocketNotifier>

namespace tovel::editor {

ViewportChildProcess::ViewportChildProcess(const SpawnRequest& request, std::uint64_t serial, OutputChunk onOutput,
                                           QObject* parent)
    : QObject(parent), child_(ChildProcess::spawn(request)), serial_(serial) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    reader_ = std::thread([this, onOutput = std::move(onOutput)] {
        char chunk[64 * 1024];
        for (;;) {
            const long count = child_->readOutputUnless(wakeRead_, chunk, sizeof chunk);
            if (count <= 0) return;  // end of output, an error, or woken to stop
            if (onOutput) onOutput(std::string_view(chunk, static_cast<std::size_t>(count)));
        }
    });
    watchExit();
}

ViewportChildProcess::~ViewportChildProcess() {
    stopReader();
    if (exitWatch_ != nullptr) exitWatch_->setEnabled(false);
    child_.reset();  // kills a child still running, reaps it
}

void ViewportChildProcess::stopReader() {
    // The byte makes the pipe readable and so ends the reader's wait; without it the join could
    // last until the child writes or exits.
    if (wakeWrite_ >= 0) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
    }
    if (reader_.joinable()) reader_.join();
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
    wakeRead_ = wakeWrite_ = -1;
}

void ViewportChildProcess::watchExit() {
    if (child_->pidFd() < 0) return;  // no pidfd: exits are seen by the watchdog only
    exitWatch_ = new QSocketNotifier(child_->pidFd(), QSocketNotifier::Read, this);
    connect(exitWatch_, &QSocketNotifier::activated, this, [this] {
        // A pid descriptor stays readable after the exit, so an enabled notifier would fire again
        // and again.
        exitWatch_->setEnabled(false);
        if (exitReported_) return;
        const int code = child_->wait();  // readable pidfd: the child has exited
        exitReported_ = true;
        if (const std::optional<int> ending = child_->terminatingSignal()) {
            emit exited(*ending, 2);
        } else {
            emit exited(code, 1);
        }
    });
}

bool ViewportChildProcess::running() { return !exitReported_ && child_->running(); }

void ViewportChildProcess::terminate() { child_->signal(SIGTERM); }

void ViewportChildProcess::kill() { child_->signal(SIGKILL); }

void ViewportChildProcess::stopAndReap() {
    child_->stop();
    if (exitWatch_ != nullptr) exitWatch_->setEnabled(false);
    // Set so that a deliberate stop emits no exited signal, even if the notifier still fires.
    exitReported_ = true;
}

}  // namespace tovel::editor
