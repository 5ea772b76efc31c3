#pragma once

// The player's menus on a window without a menu bar (player_menus.cpp). Main
// thread only.

#include "libs/varev/app.h"

class QWidget;

namespace tovel::runtime {

// F10 opens the popup, and the key equivalents run their commands; true when
// the event was the menus'.
bool handle_player_menu_event(const sapp_event* event);
// Runs before the QApplication goes.
void stop_player_menus();
// The hidden widget every dialog is window-modal on, made with the Qt side
// (player_qt.cpp); null without a QApplication.
[[nodiscard]] QWidget* player_dialog_host();

}  // namespace tovel::runtime
