#pragma once

// The profile button's popover: the user's disc, name and account line;
// when signed in the account's e-mail ("None" when the server gave none)
// and user id, with "Edit Profile" and "Log Out"; otherwise "Sign In to
// Vorn". It asks for the profile once per showing and follows the model's
// identity while open. Every button closes it; "Edit Profile" first copies
// the name and colour into the window's drafts and opens the profile sheet.

#include <functional>

#include <QFrame>

#include "apps/usd_editor/app/account/account_services.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tovel::editor {

class EditorModel;
class PresenceAvatar;
struct ContentViewState;

class AccountPopover : public QFrame {
    Q_OBJECT
public:
    // `stateChanged` reports a write to `state` (the flags and drafts).
    AccountPopover(EditorModel& model, AccountServices services, ContentViewState& state,
                   std::function<void()> stateChanged, QWidget* parent = nullptr);

    PresenceAvatar& avatar() const { return *avatar_; }
    QLabel& nameLabel() const { return *name_; }
    QLabel& accountLabel() const { return *account_; }
    // None while signed out.
    QLabel* emailLabel() const { return email_; }
    QLabel* userIdLabel() const { return userId_; }
    // The action buttons, top to bottom.
    std::vector<QPushButton*> actions() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void close(const std::function<void()>& then);

    EditorModel& model_;
    AccountServices services_;
    ContentViewState& state_;
    std::function<void()> stateChanged_;
    QVBoxLayout* column_;
    PresenceAvatar* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* account_ = nullptr;
    QLabel* email_ = nullptr;
    QLabel* userId_ = nullptr;
    QWidget* body_ = nullptr;
};

}  // namespace tovel::editor
