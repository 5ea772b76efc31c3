// The player's menus on a window without a menu bar: F10 opens them as a Qt
// popup, and their key equivalents work on the window itself.

#include "apps/player/app/player_menus.hpp"

#include "apps/player/app/player_pickers.hpp"
#include "apps/player/app/player_shell.hpp"

#include "apps/player/menus/player_menu_handler.hpp"
#include "apps/player/menus/player_menu_items.hpp"
#include "apps/player/menus/player_menu_popup.hpp"
#include "apps/player/shell/player_options.hpp"
#include "client/server_urls.hpp"
#include "engine/interaction/game_input.hpp"
#include "engine/interaction/simulation_state.hpp"
#include "libs/varev/app.h"

#include <QApplication>

#include <memory>

namespace tovel::runtime {
namespace {

// Binds the menu handler to the player's functions, so the handler itself needs no knowledge of
// the shell. The hooks are built once, together with the handler.
PlayerMenuHooks menu_hooks() {
    PlayerMenuHooks hooks;
    hooks.default_server = std::string(client::default_server_url);
    // A function rather than a stored value: the shell is read again at each call, so a command
    // sees the project, workspace and token of that moment and not those from when the handler was
    // made.
    hooks.state = [] {
        const auto& shell = player_shell();
        PlayerMenuState state;
        state.current_server_url = shell.current_server_url;
        state.current_project_id = shell.current_project_id;
        state.scene = shell.config.scene_uri;
        state.workspace = shell.config.workspace;
        state.auth_token = shell.config.auth_token;
        state.renderer_ready = shell.renderer_ready;
        return state;
    };
    hooks.set_status = set_player_status;
    hooks.show_alert = show_runtime_repro_error;
    hooks.open_url = handle_open_url;
    hooks.report = report_player_issue;
    // The workspace picker opens the project picker itself when no hosted
    // project is open.
    hooks.present_project_picker = present_project_picker;
    hooks.present_workspace_picker = present_workspace_picker;
    hooks.capture = capture_runtime_repro;
    hooks.reset_game = varev_renderer_reset_game;
    hooks.set_comment_mode = varev_renderer_set_runtime_comment_mode;
    hooks.quit = sapp_request_quit;
    hooks.beep = QApplication::beep;
    hooks.host = player_dialog_host;
    return hooks;
}

std::unique_ptr<PlayerMenuHandler>& menu_handler() {
    static std::unique_ptr<PlayerMenuHandler> handler;
    return handler;
}

std::unique_ptr<PlayerMenuPopup>& menu_popup() {
    static std::unique_ptr<PlayerMenuPopup> popup;
    return popup;
}

// Made on first use, once the QApplication exists.
PlayerMenuHandler* handler() {
    // The dialog host is null while there is no QApplication. Nothing is stored in that case, so a
    // later call can still make the handler.
    if (player_dialog_host() == nullptr) return nullptr;
    if (!menu_handler()) menu_handler() = std::make_unique<PlayerMenuHandler>(menu_hooks());
    return menu_handler().get();
}

// The popup is given this function instead of a handler pointer, so the handler is looked up
// afresh for each command.
void run_menu_command(PlayerMenuCommand command) {
    if (auto* menus = handler()) menus->run(command);
}

}  // namespace

bool handle_player_menu_event(const sapp_event* event) {
    if (event == nullptr) return false;
    const PlayerMenuKeyAction action = player_menu_key_action(*event);
    // Also makes the handler on the first consumed key. Without a QApplication even a menu key is
    // reported as not handled, so the caller may use it otherwise.
    if (!action.consumed || handler() == nullptr) return false;
    if (action.open_popup) {
        // Made at the first opening and then reused; the application name it shows is fixed at
        // that point.
        if (!menu_popup()) {
            menu_popup() = std::make_unique<PlayerMenuPopup>(
                player_application_name(player_shell().local_development_mode), run_menu_command);
        }
        menu_popup()->open();
    }
    // Checked apart from the popup: a consumed key may carry no command at all, and it still
    // counts as handled.
    if (action.command) run_menu_command(*action.command);
    return true;
}

void stop_player_menus() {
    // The popup goes first, since its commands run through the handler.
    menu_popup().reset();
    menu_handler().reset();
}

}  // namespace tovel::runtime
