#pragma once

#include <QApplication>

namespace tovel::editor {

// Runs the editor over the process arguments and returns the exit status.
int runTovelUsdEditorApp(int argc, char** argv);

}  // namespace tovel::editor
