#pragma once

// The player's menus as data: the App, File and Game menus in their order,
// each item's command and its key equivalent. The window has no menu bar, so
// the same table feeds the F10 popup and the key equivalents on the window.
// Items that would only forward to the desktop (about box, hiding, editing,
// full screen, window management) are not part of it.

#include "libs/varev/app.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovel::runtime {

enum class PlayerMenuCommand {
    check_for_updates,
    quit,
    open_project,
    switch_workspace,
    open_link,
    copy_project_link,
    copy_state_link,
    mark_issue,
    add_comment,
    reset_state,
};

// Modifier bits as the window reports them: 1 shift, 2 control, 4 Alt,
// 8 Super (the command key).
inline constexpr std::uint32_t kMenuShift = 0x1;
inline constexpr std::uint32_t kMenuControl = 0x2;
inline constexpr std::uint32_t kMenuAlt = 0x4;
inline constexpr std::uint32_t kMenuSuper = 0x8;

struct PlayerMenuItem {
    std::string menu;   // the top-level menu's title
    std::string title;  // empty for a separator
    std::optional<PlayerMenuCommand> command;
    char key = 0;  // lower-case letter, 0 for none
    std::uint32_t modifiers = 0;
};

// The items in menu order; `application_name` titles the App menu and its
// "Quit" item.
[[nodiscard]] std::vector<PlayerMenuItem> player_menu_items(const std::string& application_name);

// The command whose key equivalent is this letter with exactly these
// modifiers (mouse-button bits ignored), or none. `letter` is the key as a
// lower- or upper-case ASCII letter.
[[nodiscard]] std::optional<PlayerMenuCommand> player_menu_command_for_key(char letter, std::uint32_t modifiers);

// What a window event means to the menus: F10 alone opens the popup; a key
// equivalent runs its command (a repeat of a held key is swallowed without
// running it again). Anything else is not the menus' (`consumed` false).
struct PlayerMenuKeyAction {
    bool consumed = false;
    bool open_popup = false;
    std::optional<PlayerMenuCommand> command;
};
[[nodiscard]] PlayerMenuKeyAction player_menu_key_action(const sapp_event& event);

}  // namespace tovel::runtime
