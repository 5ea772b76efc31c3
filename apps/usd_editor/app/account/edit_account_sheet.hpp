#pragma once

// The profile sheet: the display name and avatar colour drafts of the
// window's state, the account's e-mail when the server gave one, and "Log
// Out", "Cancel" and "Save". Save (the default button, also Return) hands
// both drafts exactly as typed to the model, which checks the colour
// itself, and is disabled while the name is blank; Cancel saves nothing.
// Every button closes the sheet; the drafts keep their text.

#include <functional>

#include <QDialog>

#include "apps/usd_editor/app/account/account_services.hpp"

class QLineEdit;
class QPushButton;

namespace tovel::editor {

class EditorModel;
struct ContentViewState;

class EditAccountSheet : public QDialog {
    Q_OBJECT
public:
    EditAccountSheet(EditorModel& model, AccountServices services, ContentViewState& state,
                     std::function<void()> stateChanged, QWidget* parent = nullptr);

    QLineEdit& nameField() const { return *name_; }
    QLineEdit& colorField() const { return *color_; }
    QPushButton& saveButton() const { return *save_; }
    QPushButton& cancelButton() const { return *cancel_; }
    QPushButton& logOutButton() const { return *logOut_; }

private:
    void finish(const std::function<void()>& then);

    EditorModel& model_;
    AccountServices services_;
    ContentViewState& state_;
    std::function<void()> stateChanged_;
    QLineEdit* name_;
    QLineEdit* color_;
    QPushButton* save_;
    QPushButton* cancel_;
    QPushButton* logOut_;
};

}  // namespace tovel::editor
