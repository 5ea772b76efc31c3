#pragma once

// One offscreen QApplication for the whole test binary.

#include <QApplication>

#include <cstdlib>

namespace tovel::runtime {

inline QApplication& menu_test_application() {
    static int argc = 1;
    static char name[] = "player_menus_test";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

}  // namespace tovel::runtime
