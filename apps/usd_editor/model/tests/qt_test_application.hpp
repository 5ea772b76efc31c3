#pragma once

// The one QCoreApplication of a test program (queued calls and timers need
// it), made on first use and kept until the process ends.

#include <QCoreApplication>

namespace tovel::editor {

inline QCoreApplication& qtTestApplication() {
    static int argc = 1;
    static char name[] = "tovel_editor_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    return *application;
}

}  // namespace tovel::editor
