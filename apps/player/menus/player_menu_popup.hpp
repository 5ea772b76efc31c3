#pragma once

// The F10 popup: the App, File and Game menus as submenus of one Qt popup
// menu, with the items' key equivalents shown (Super for the command key).
// Opening it never runs a nested event loop; the frame loop's event
// processing drives it.

#include "apps/player/menus/player_menu_items.hpp"

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QWidget;

namespace tovel::runtime {

class PlayerMenuPopup {
public:
    // Needs a QApplication. `run` receives the command of a chosen item.
    PlayerMenuPopup(const std::string& application_name, std::function<void(PlayerMenuCommand)> run);
    ~PlayerMenuPopup();
    PlayerMenuPopup(const PlayerMenuPopup&) = delete;
    PlayerMenuPopup& operator=(const PlayerMenuPopup&) = delete;

    // Shows the popup at the mouse pointer and returns at once.
    void open();
    [[nodiscard]] QMenu* menu() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tovel::runtime
