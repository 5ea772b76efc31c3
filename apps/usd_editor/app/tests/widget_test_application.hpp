#pragma once

// The one QApplication of a widget test program (menus, dialogs and the
// window need widgets), made on first use and kept until the process ends.
// Tests run with QT_QPA_PLATFORM=offscreen.

#include <QApplication>

namespace tovel::editor {

inline QApplication& widgetTestApplication() {
    static int argc = 1;
    static char name[] = "tovel_editor_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

}  // namespace tovel::editor
