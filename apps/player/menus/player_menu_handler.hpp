#pragma once

// What the player's menu commands do. The handler works on the player's
// process-wide state through hooks, so the commands run the same with the
// real renderer and in tests. Main thread only; needs a QApplication.

#include "apps/player/menus/player_menu_items.hpp"
#include "apps/player/native/native_service_client.hpp"
#include "apps/player/native/native_vorn_issue.hpp"

#include <functional>
#include <memory>
#include <string>

class QDialog;
class QWidget;

namespace tovel::runtime {

// The part of the player's state the commands read, taken when a command runs.
struct PlayerMenuState {
    std::string current_server_url;
    std::string current_project_id;  // empty: no hosted project is open
    std::string scene;
    std::string workspace;
    std::string auth_token;
    bool renderer_ready = false;
};

struct PlayerMenuHooks {
    std::string default_server;
    std::function<PlayerMenuState()> state;
    std::function<void(const std::string&)> set_status;
    // An alert with one "OK" button (the runtime state error alert).
    std::function<void(const std::string& title, const std::string& text)> show_alert;
    std::function<void(const std::string& url)> open_url;
    // Writes an alert's title and text to standard error, so that a player
    // without a screen still tells what it shows.
    std::function<void(const std::string& title, const std::string& text)> report;
    std::function<void()> present_project_picker;
    std::function<void()> present_workspace_picker;
    // Captures this runtime's state on the server; the completion runs on
    // the main thread.
    std::function<void(std::function<void(NativeVornIssue, NativeRuntimeReproCapture)>)> capture;
    std::function<void()> reset_game;
    std::function<void(bool)> set_comment_mode;
    std::function<void()> quit;
    std::function<void()> beep;
    // The hidden widget the link alert is window-modal on.
    std::function<QWidget*()> host;
};

class PlayerMenuHandler {
public:
    explicit PlayerMenuHandler(PlayerMenuHooks hooks);
    ~PlayerMenuHandler();
    PlayerMenuHandler(const PlayerMenuHandler&) = delete;
    PlayerMenuHandler& operator=(const PlayerMenuHandler&) = delete;

    void run(PlayerMenuCommand command);

    // The "Open Vorn Link" alert while it is open, else null.
    [[nodiscard]] QDialog* link_alert() const;

private:
    void open_link();
    void finish_link_alert(const std::string& text);
    void copy_project_link();
    void copy_state_link();
    void mark_issue();
    void add_comment();
    void reset_state();
    void check_for_updates();

    struct State;
    std::unique_ptr<State> state_;
    PlayerMenuHooks hooks_;
};

// Whether the text is a link the player opens: no white space or control
// characters inside, and a project, workspace or state link it can read.
[[nodiscard]] bool is_openable_vorn_link(const std::string& text, const std::string& default_server);

}  // namespace tovel::runtime
