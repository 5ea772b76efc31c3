/*
 * Carries out the player's menu commands, mostly by calling hooks and putting links on the
 * clipboard. run picks one method per command; simple ones end in a single hook call, while the
 * copying ones check their input first and show an alert when it fails. Copying a state link and
 * marking an issue wait for a capture to complete and share the same test of success. Opening a
 * link uses a dialog of its own, whose text goes through the same check as a link offered from the
 * clipboard.
 */
#include "apps/player/menus/player_menu_handler.hpp"

#include "apps/player/menus/player_clipboard.hpp"
#include "client/client_target.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>

namespace tovel::runtime {
namespace {

// Kinds below 3 are progress states, not failures.
bool capture_succeeded(const NativeVornIssue& issue, const NativeRuntimeReproCapture& capture) {
    // All three must hold: an accepted capture of kind 2 with an empty link still fails, as there
    // would be nothing to copy.
    return issue.kind < 3 && capture.accepted && !capture.deep_link.empty();
}

// A failed request explains itself; an answer that was not accepted (or had
// no link) carries the server's own words.
std::string capture_error_text(const NativeVornIssue& issue, const NativeRuntimeReproCapture& capture) {
    // The limit of 3 must match capture_succeeded. Kind 5 shows the issue's message; kind 1 with a
    // refused capture shows the capture's.
    return issue.kind >= 3 ? issue.message : capture.message;
}

}  // namespace

// Screens the raw bytes first, then lets the parser decide.
bool is_openable_vorn_link(const std::string& text, const std::string& default_server) {
    if (text.empty()) return false;
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall under the
        // 0x20 limit. As unsigned it is 195 and passes on to the parser.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;
    }
    return client::parse_deep_link(text, default_server).has_value();
}

struct PlayerMenuHandler::State {
    // Becomes null by itself when the dialog is deleted, by closing or with its host.
    QPointer<QDialog> link_alert;
};

PlayerMenuHandler::PlayerMenuHandler(PlayerMenuHooks hooks)
    : state_(std::make_unique<State>()), hooks_(std::move(hooks)) {}

// The alert's Open button calls back into this handler, so an alert still there must go first.
PlayerMenuHandler::~PlayerMenuHandler() {
    if (state_->link_alert) delete state_->link_alert.data();
}

// A closed alert can exist until its deferred deletion. Testing visibility treats it as gone, so
// open_link can make a new one.
QDialog* PlayerMenuHandler::link_alert() const {
    return state_->link_alert && state_->link_alert->isVisible() ? state_->link_alert.data() : nullptr;
}

void PlayerMenuHandler::run(PlayerMenuCommand command) {
    using C = PlayerMenuCommand;
    switch (command) {
    case C::check_for_updates: check_for_updates(); return;
    case C::quit: hooks_.quit(); return;
    case C::open_project: hooks_.present_project_picker(); return;
    case C::switch_workspace: hooks_.present_workspace_picker(); return;
    case C::open_link: open_link(); return;
    case C::copy_project_link: copy_project_link(); return;
    case C::copy_state_link: copy_state_link(); return;
    case C::mark_issue: mark_issue(); return;
    case C::add_comment: add_comment(); return;
    case C::reset_state: reset_state(); return;
    }
}

void PlayerMenuHandler::open_link() {
    // A repeated command brings the open alert forward and keeps what was typed.
    if (link_alert()) {
        link_alert()->raise();
        return;
    }
    const QString title_text = "Open Vorn Link";
    const QString message = "Paste a project, workspace, or Deep State Link.";
    hooks_.report(title_text.toStdString(), message.toStdString());
    auto* alert = new QDialog(hooks_.host());
    alert->setObjectName("vorn.open.link");
    alert->setWindowTitle(title_text);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(alert);
    auto* title = new QLabel("<b>" + title_text + "</b>", alert);
    layout->addWidget(title);
    layout->addWidget(new QLabel(message, alert));
    auto* field = new QLineEdit(alert);
    field->setFixedSize(440, 24);
    field->setPlaceholderText(QString::fromStdString(hooks_.default_server + "/p/..."));
    // A link already on the clipboard is offered, selected, ready to replace.
    const std::string pasted = clipboard_text();
    // Clipboard text is not trimmed here, so a link followed by a line break is not offered, while
    // typed text is trimmed on Open.
    if (is_openable_vorn_link(pasted, hooks_.default_server)) {
        field->setText(QString::fromStdString(pasted));
        field->selectAll();
    }
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(alert);
    QPushButton* open = buttons->addButton("Open", QDialogButtonBox::AcceptRole);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    open->setDefault(true);  // the return key opens
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, alert, &QDialog::reject);
    // The text is taken and the alert closed before the link is handled. An error alert on the
    // same host could otherwise be turned away by a dialog still showing.
    QObject::connect(buttons, &QDialogButtonBox::accepted, alert, [this, alert, field] {
        const std::string text = field->text().trimmed().toStdString();
        alert->accept();
        finish_link_alert(text);
    });
    state_->link_alert = alert;
    alert->open();  // window-modal on the host, never a nested loop
    field->setFocus();
}

void PlayerMenuHandler::finish_link_alert(const std::string& text) {
    if (is_openable_vorn_link(text, hooks_.default_server)) {
        hooks_.open_url(text);
        return;
    }
    hooks_.show_alert("That Vorn Link Is Not Valid", "Paste a Vorn project, workspace, or Deep State Link and try again.");
}

void PlayerMenuHandler::copy_project_link() {
    // One snapshot serves the check and the link, so server, project, scene and workspace belong
    // together.
    const PlayerMenuState state = hooks_.state();
    if (state.current_project_id.empty()) {
        hooks_.show_alert("Could Not Copy Project Link", "Open a hosted Vorn project first.");
        return;
    }
    put_text_on_clipboard(
        client::project_deep_link(state.current_server_url, state.current_project_id, state.scene, state.workspace));
    hooks_.set_status("Project link copied");
}

void PlayerMenuHandler::copy_state_link() {
    // The completion uses this handler, so the handler must still exist when the capture ends. On
    // failure the clipboard is left alone.
    hooks_.capture([this](NativeVornIssue issue, NativeRuntimeReproCapture capture) {
        if (!capture_succeeded(issue, capture)) {
            hooks_.show_alert("Could Not Copy Deep State Link", capture_error_text(issue, capture));
            return;
        }
        put_text_on_clipboard(capture.deep_link);
        hooks_.set_status("Exact runtime state link copied at tick " + std::to_string(capture.tick));
    });
}

// Works like copy_state_link but also confirms with an alert, since the user has to paste the link
// elsewhere.
void PlayerMenuHandler::mark_issue() {
    hooks_.capture([this](NativeVornIssue issue, NativeRuntimeReproCapture capture) {
        if (!capture_succeeded(issue, capture)) {
            hooks_.show_alert("Could Not Mark Issue", capture_error_text(issue, capture));
            return;
        }
        put_text_on_clipboard(capture.deep_link);
        hooks_.show_alert("Runtime State Marked",
                          "The exact-state link is on your clipboard. Paste it into Jira or any other issue tracker.");
        hooks_.set_status("Runtime state marked and link copied at tick " + std::to_string(capture.tick));
    });
}

void PlayerMenuHandler::add_comment() {
    const PlayerMenuState state = hooks_.state();
    // Both a project and a token are required; if either is empty, comment mode stays as it was.
    if (state.current_project_id.empty() || state.auth_token.empty()) {
        hooks_.show_alert("Open a Vorn Project First", "Sign in and open a hosted project before adding a game comment.");
        return;
    }
    // The user now places the comment in the scene.
    hooks_.set_comment_mode(true);
}

void PlayerMenuHandler::reset_state() {
    // Before the renderer is ready the command does nothing and leaves the status unchanged.
    if (!hooks_.state().renderer_ready) return;
    hooks_.reset_game();
    hooks_.set_status("Player state reset");
}

void PlayerMenuHandler::check_for_updates() {
    // This player has no update feed; the command says so and beeps.
    hooks_.set_status("No update feed is configured.");
    hooks_.beep();
}

}  // namespace tovel::runtime
