/*
 * Turns one table of menu entries into answers about key presses. A window event is first narrowed
 * to a key press, then to a letter with its held modifiers, and that pair is looked up in the
 * table. The functions keep no state: each lookup builds the table afresh, so a shortcut changed
 * there takes effect here too.
 */
#include "apps/player/menus/player_menu_items.hpp"

#include <cctype>

namespace tovel::runtime {

// Items of one menu must stay next to each other, because the popup starts a new submenu whenever
// the menu title changes. A separator is an entry without a command.
std::vector<PlayerMenuItem> player_menu_items(const std::string& application_name) {
    using C = PlayerMenuCommand;
    const std::string& app = application_name;
    return {
        {app, "Check for Updates...", C::check_for_updates, 0, 0},
        {app, "", std::nullopt, 0, 0},
        {app, "Quit " + app, C::quit, 'q', kMenuSuper},
        {"File", "Projects...", C::open_project, 'o', kMenuSuper},
        {"File", "Workspaces...", C::switch_workspace, 0, 0},
        {"File", "", std::nullopt, 0, 0},
        {"File", "Open Link...", C::open_link, 'o', kMenuSuper | kMenuShift},
        {"File", "", std::nullopt, 0, 0},
        {"File", "Copy Project Link", C::copy_project_link, 'l', kMenuSuper | kMenuAlt},
        {"File", "Deep State Link", C::copy_state_link, 'c', kMenuSuper | kMenuAlt},
        {"File", "Mark Issue...", C::mark_issue, 'i', kMenuSuper | kMenuAlt},
        {"File", "Add Game Comment...", C::add_comment, 'm', kMenuSuper | kMenuAlt},
        {"Game", "Reset State", C::reset_state, 'r', kMenuSuper},
    };
}

std::optional<PlayerMenuCommand> player_menu_command_for_key(char letter, std::uint32_t modifiers) {
    const auto key = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    // Other bits are dropped before the exact comparison below: 0x108 becomes 0x8 and still counts
    // as Super alone.
    const std::uint32_t held = modifiers & (kMenuShift | kMenuControl | kMenuAlt | kMenuSuper);
    if (key == 0 || held == 0) return std::nullopt;
    // The application name plays no part in the key equivalents.
    for (const PlayerMenuItem& item : player_menu_items("")) {
        // Modifiers must be equal, not merely included, which keeps Super+O (open_project) apart
        // from Super+Shift+O (open_link).
        if (item.command && item.key == key && item.modifiers == held) return item.command;
    }
    return std::nullopt;
}

PlayerMenuKeyAction player_menu_key_action(const sapp_event& event) {
    PlayerMenuKeyAction action;
    if (event.type != SAPP_EVENTTYPE_KEY_DOWN) return action;
    const std::uint32_t held = event.modifiers & (kMenuShift | kMenuControl | kMenuAlt | kMenuSuper);
    // F10 lies outside the letter range, so it has to be handled before the check that rejects
    // everything but A to Z.
    if (event.key_code == SAPP_KEYCODE_F10 && held == 0) {
        action.consumed = true;
        action.open_popup = !event.key_repeat;
        return action;
    }
    // The conversion below relies on this range: O is 14 places after A, giving 'a' + 14 = 'o'.
    if (event.key_code < SAPP_KEYCODE_A || event.key_code > SAPP_KEYCODE_Z) return action;
    const auto command =
        player_menu_command_for_key(static_cast<char>('a' + (event.key_code - SAPP_KEYCODE_A)), event.modifiers);
    if (!command) return action;
    action.consumed = true;
    // A repeat stays consumed but carries no command, so holding Super+R resets once.
    if (!event.key_repeat) action.command = command;
    return action;
}

}  // namespace tovel::runtime
