/*
 * Moves signal work out of handler context. Each onSignalsInEventLoop() call makes one pipe shared
 * by its signals; onSignal() looks up the write end by signal number, and a notifier on the read
 * end runs the work.
 */
#include "apps/usd_editor/app/quit_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace tovel::editor {
namespace {

// The write end of each signal's pipe, by signal number (-1: none).
std::array<int, NSIG> signalPipes = [] {
    std::array<int, NSIG> pipes{};
    pipes.fill(-1);
    return pipes;
}();

void onSignal(int number) {
    // write() may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipes[static_cast<std::size_t>(number)], &byte, 1);
    errno = saved;
}

}  // namespace

bool onSignalsInEventLoop(QCoreApplication& application, std::initializer_list<int> numbers,
                          std::function<void()> work) {
    int ends[2] = {-1, -1};
    // Non-blocking ends keep the handler from stalling on a full pipe and let the drain loop below
    // stop once the pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    const int readEnd = ends[0];
    auto* notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [readEnd, work = std::move(work)] {
        char buffer[16];
        while (::read(readEnd, buffer, sizeof buffer) > 0) {
        }
        work();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : numbers) {
        // Set before sigaction(), or an early signal would find -1 here and be lost.
        signalPipes[static_cast<std::size_t>(number)] = ends[1];
        ::sigaction(number, &action, nullptr);
    }
    return true;
}

void installQuitSignals(QCoreApplication& application) {
    onSignalsInEventLoop(application, {SIGINT, SIGTERM}, [] { QCoreApplication::quit(); });
}

}  // namespace tovel::editor
