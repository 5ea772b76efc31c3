/*
 * Edits the name and colour drafts that live in the window's ContentViewState. The fields start
 * from the drafts and write each change straight back, so the state holds the typed text before
 * anything is saved. The three buttons end in finish(), which runs an optional action, lowers the
 * presented flag, notifies and closes; Escape and the window's close button arrive through
 * rejected instead.
 */
#include "apps/usd_editor/app/account/edit_account_sheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "apps/usd_editor/app/window/content_view_state.hpp"
#include "apps/usd_editor/app/window/plain_labels.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

EditAccountSheet::EditAccountSheet(EditorModel& model, AccountServices services, ContentViewState& state,
                                   std::function<void()> stateChanged, QWidget* parent)
    : QDialog(parent), model_(model), services_(std::move(services)), state_(state),
      stateChanged_(std::move(stateChanged)) {
    setObjectName(QStringLiteral("editAccountSheet"));
    setWindowTitle(QStringLiteral("Edit Profile"));
    setFixedWidth(340);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(14);
    rows->addWidget(headlineLabel(QStringLiteral("Edit Profile"), this));
    name_ = new QLineEdit(QString::fromStdString(state_.editAccountNameDraft), this);
    name_->setObjectName(QStringLiteral("editAccountName"));
    name_->setPlaceholderText(QStringLiteral("Display name"));
    color_ = new QLineEdit(QString::fromStdString(state_.editAccountColorDraft), this);
    color_->setObjectName(QStringLiteral("editAccountColor"));
    color_->setPlaceholderText(QStringLiteral("Avatar color"));
    rows->addWidget(name_);
    rows->addWidget(color_);
    // Read once, at construction; an e-mail that arrives later does not appear in an open sheet.
    const std::string email = services_.email();
    if (!email.empty()) {
        QLabel* label = captionLabel(QStringLiteral("Email: ") + QString::fromStdString(email), this);
        label->setObjectName(QStringLiteral("editAccountEmail"));
        rows->addWidget(label);
    }
    auto* buttons = new QHBoxLayout;
    logOut_ = new QPushButton(QStringLiteral("Log Out"), this);
    logOut_->setObjectName(QStringLiteral("editAccountLogOut"));
    // Push buttons in a dialog are auto-default, and one that had the focus would take Return away
    // from Save.
    logOut_->setAutoDefault(false);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAutoDefault(false);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setDefault(true);
    buttons->addWidget(logOut_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    rows->addLayout(buttons);

    // Copies both fields whichever one changed. A name of three spaces is stored as typed but
    // leaves Save disabled.
    const auto followDrafts = [this] {
        state_.editAccountNameDraft = name_->text().toStdString();
        state_.editAccountColorDraft = color_->text().toStdString();
        save_->setEnabled(!blank(state_.editAccountNameDraft));
    };
    connect(name_, &QLineEdit::textChanged, this, followDrafts);
    connect(color_, &QLineEdit::textChanged, this, followDrafts);
    // The texts given to the constructors came before the connections, so this call sets Save's
    // first state.
    followDrafts();
    connect(logOut_, &QPushButton::clicked, this, [this] { finish(services_.signOutOfVorn); });
    connect(cancel_, &QPushButton::clicked, this, [this] { finish({}); });
    connect(save_, &QPushButton::clicked, this, [this] {
        // A disabled default button still answers Return in a dialog.
        if (blank(state_.editAccountNameDraft)) return;
        // The drafts equal the fields here, since followDrafts ran on the last change.
        finish([this] { model_.updateCurrentVornProfile(state_.editAccountNameDraft, state_.editAccountColorDraft); });
    });
    // Escape or the window's close button: closed, nothing saved.
    connect(this, &QDialog::rejected, this, [this] {
        // finish() lowers the flag before it closes the dialog, so a rejection after that does not
        // notify a second time.
        if (!state_.editAccountSheetPresented) return;
        state_.editAccountSheetPresented = false;
        if (stateChanged_) stateChanged_();
    });
}

// The action runs while the flag is still up, and an empty one is skipped. accept() emits accepted
// and not rejected, so the handler for Escape is not entered.
void EditAccountSheet::finish(const std::function<void()>& then) {
    if (then) then();
    state_.editAccountSheetPresented = false;
    if (stateChanged_) stateChanged_();
    accept();
}

}  // namespace tovel::editor
