#pragma once

// The one QCoreApplication of a test program (queued calls and timers need
// it), made on first use and kept until the process ends. A program that
// made its own application first (a widget test's QApplication) keeps it.

#include <QCoreApplication>

namespace tovel::editor {

inline QCoreApplication& qtTestApplication() {
    static int argc = 1;
    static char name[] = "tovel_editor_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *application;
}

}  // namespace tovel::editor
