#pragma once

// The open project's share button: a tool button with the share symbol
// whose menu the project session fills from the actions given here (copy the
// link, open it on the web, in reviews, in the player, in the code editor or
// an agent, invite a collaborator). Without a link there is nothing to
// share: the host disables the button, and a click that still arrives opens
// no menu and only beeps.

#include <functional>
#include <optional>
#include <string>

#include <QToolButton>

class QMenu;

namespace tovel::editor {

class NativeProjectShareButton : public QToolButton {
    Q_OBJECT
public:
    struct Actions {
        // The address to share, when one is known already.
        std::optional<std::string> url;
        // Produces the address to share (or none) and hands it to `done`.
        std::function<void(std::function<void(std::optional<std::string>)> done)> makeShareURL;
        std::function<void()> copyLink;
        std::function<void()> openOnWeb;
        std::function<void()> openReviewsOnWeb;
        std::function<void()> openInPlayer;
        std::function<void()> openInVSCode;
        std::function<void()> inviteCollaborator;
        // "codex" or "claude".
        std::function<void(const std::string& agent)> openInAgent;
    };

    // `beep` is the application's beep when none is given.
    explicit NativeProjectShareButton(Actions actions, QWidget* parent = nullptr, std::function<void()> beep = {});

    const Actions& actions() const { return actions_; }
    void setActions(Actions actions);
    // The share entries' menu, whether or not the button offers it now.
    QMenu& shareMenu() const { return *shareMenu_; }

private:
    Actions actions_;
    QMenu* shareMenu_;
    std::function<void()> beep_;
};

}  // namespace tovel::editor
