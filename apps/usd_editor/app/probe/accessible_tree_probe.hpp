#pragma once

// What an outside driver of the editor (the journeys under Xvfb) needs to
// know to aim its pointer: with TOVEL_EDITOR_PROBE naming a file, every
// SIGUSR1 writes there, atomically, the accessibility tree of every visible
// top-level window as one JSON document: each node's role, name, value,
// shortcut, caret (for text), screen rectangle, object name and class, and
// whether it has the keyboard focus. A list's or tree's rows are read from
// the view itself (their text, place and selection), not from Qt's
// accessibility cache, which lags behind model changes while no screen
// reader is connected. The driver reads positions and texts from it as an assistive tool
// would, never from pixels it assumed. Nothing runs, and nothing is
// installed, without the variable; the signal only wakes the GUI thread
// (through a pipe), which writes the file between two events. A document
// with serial 0 is written as soon as the handler is installed: a driver
// sends no signal before it sees that file.

#include <filesystem>
#include <string>

class QCoreApplication;

namespace tovel::editor {

// Installs the SIGUSR1 handler when TOVEL_EDITOR_PROBE is set.
void installAccessibleTreeProbe(QCoreApplication& application);

// The document for the windows shown now; `serial` counts the requests.
std::string accessibleTreeDocument(unsigned long long serial);

}  // namespace tovel::editor
