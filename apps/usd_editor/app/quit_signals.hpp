#pragma once

// Signals handled on the GUI thread: the handler only writes a byte to a
// pipe; a socket notifier reads it there and runs the signal's work between
// two events. SIGINT and SIGTERM end the editor through its event loop, so
// teardown runs (the edit helper gets "quit" and is reaped) and the status
// is 0.

#include <functional>
#include <initializer_list>

class QCoreApplication;

namespace tovel::editor {

// Runs `work` on the GUI thread once per burst of any of `numbers`; false
// when the pipe could not be made (the signals keep their default action).
bool onSignalsInEventLoop(QCoreApplication& application, std::initializer_list<int> numbers,
                          std::function<void()> work);

void installQuitSignals(QCoreApplication& application);

}  // namespace tovel::editor
