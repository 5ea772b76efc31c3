// The player's Qt side: one QApplication made before the window, its events
// processed once per frame (never a nested loop), and the sheets on one hidden
// host widget.

#include "apps/player/app/player_shell.hpp"

#include "apps/player/app/player_pickers.hpp"

#include "client/server_urls.hpp"
#include "libs/varev/app.h"
#include "apps/player/app/player_menus.hpp"

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace tovel::runtime {
namespace {

// Held in a pointer so that start_player_qt and stop_player_qt decide when the application lives
// and dies, rather than static initialization and exit.
std::unique_ptr<QApplication>& qt_application() {
    static std::unique_ptr<QApplication> application;
    return application;
}

std::unique_ptr<PlayerSheets>& player_sheets() {
    static std::unique_ptr<PlayerSheets> sheets;
    return sheets;
}

// Sends the request and returns; the answer is handled in a posted task. A failed request opens
// the connection-issue sheet for the new issue, not for the one that led here.
void request_access_for(const NativeVornIssue& issue) {
    // The access request goes to the default server with its own token.
    const std::string server(client::default_server_url);
    native_vorn_request_project_access(
        server, player_token_for_server(server), issue.project_id, [](NativeVornIssue answer, std::string message) {
            sapp_post_task([answer = std::move(answer), message = std::move(message)] {
                if (answer.is_failure()) {
                    present_native_connection_issue(answer, "");
                    return;
                }
                // The server's own message is preferred; the fixed text stands in when it sent
                // none.
                varev_renderer_set_connection_status(message.empty() ? "Access request sent" : message);
                const std::string text =
                    "The project owner can now approve your request. You can reopen the project after access is "
                    "granted.";
                report_player_issue("Access request sent", text);
                show_player_sheet(SheetSpec{"", "Access request sent", text, false, {{"OK", {}}}});
            });
        });
}

}  // namespace

void start_player_qt() {
    // Without a display the dialogs still exist, on the offscreen platform.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    // QApplication keeps a reference to argc and uses argv for as long as it exists, so these must
    // outlive this function. The name is an array because argv needs writable characters.
    static int argc = 1;
    static char name[] = "tovel_runtime_varev";
    static char* argv[] = {name, nullptr};
    qt_application() = std::make_unique<QApplication>(argc, argv);
}

void process_player_qt_events() {
    // Does nothing before start_player_qt or after stop_player_qt, so the frame loop need not know
    // which state Qt is in.
    if (qt_application()) QApplication::processEvents();
}

void stop_player_qt() {
    // The order matters: menus and sheets own widgets, and widgets have to be destroyed while the
    // QApplication still exists.
    stop_player_menus();
    player_sheets().reset();
    qt_application().reset();
}

namespace {

// Makes the sheets on first use. The application is checked first, so after stop_player_qt this
// gives null instead of making new widgets.
PlayerSheets* sheets_host() {
    if (!qt_application()) return nullptr;
    if (!player_sheets()) player_sheets() = std::make_unique<PlayerSheets>();
    return player_sheets().get();
}

}  // namespace

// False when there is no QApplication or when the sheets refuse the new one.
bool show_player_sheet(SheetSpec spec) {
    PlayerSheets* sheets = sheets_host();
    return sheets != nullptr && sheets->show(std::move(spec));
}

bool player_sheet_attached() {
    PlayerSheets* sheets = sheets_host();
    return sheets != nullptr && sheets->has_sheet();
}

void* player_picker_window() {
    PlayerSheets* sheets = sheets_host();
    // Cast to QObject* before it becomes void*, because answer_scripted_picker casts it back to
    // QObject*. QWidget has more than one base class, so the pointer must go back to the same type
    // it came from.
    return sheets == nullptr ? nullptr : static_cast<QObject*>(sheets->host());
}

// Builds the button actions for an issue sheet. They run later, on a click, so they read the shell
// at that time; retry, for instance, connects to the address and scene configured then.
IssueActions player_issue_actions(const NativeVornIssue& issue) {
    IssueActions actions;
    actions.sign_in = [] {
        // The sign-in goes to the server that failed, not the default one.
        begin_player_sign_in(vorn_http_base_url(player_shell().config.authoring_address));
    };
    actions.retry = [] {
        const auto& config = player_shell().config;
        varev_renderer_connect_to_authoring(config.authoring_address, config.scene_uri, config.workspace,
                                            config.project_id);
    };
    // Captured by copy, since the caller's issue may be gone when the button is pressed.
    actions.request_access = [issue] { request_access_for(issue); };
    actions.choose_project = [] { present_project_picker(); };
    return actions;
}

QWidget* player_dialog_host() {
    PlayerSheets* sheets = sheets_host();
    return sheets == nullptr ? nullptr : sheets->host();
}

}  // namespace tovel::runtime
