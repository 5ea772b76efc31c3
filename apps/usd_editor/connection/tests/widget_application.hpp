#pragma once

// The one QApplication of the widget tests, made on first use.

#include <QApplication>

namespace tovel::editor {

inline QApplication& widgetTestApplication() {
    static int argc = 1;
    static char name[] = "tovel_editor_connection_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = qobject_cast<QApplication*>(QCoreApplication::instance())
                                           ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                           : new QApplication(argc, argv);
    return *application;
}

}  // namespace tovel::editor
