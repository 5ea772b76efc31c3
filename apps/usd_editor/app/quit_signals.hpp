#pragma once

// SIGINT and SIGTERM end the editor through its event loop, so teardown runs
// (the edit helper gets "quit" and is reaped) and the status is 0. The
// handler only writes a byte to a pipe; a socket notifier reads it on the
// GUI thread and quits the application.

class QCoreApplication;

namespace tovel::editor {

void installQuitSignals(QCoreApplication& application);

}  // namespace tovel::editor
