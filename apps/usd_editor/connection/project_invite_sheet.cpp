/*
 * Collects an e-mail address and a role for one project and passes both to the invite controller.
 * Text changes in the field drive the Invite button, and a click on it submits first and then
 * accepts the dialog. The controller is held by reference and must outlive the sheet, while the
 * project is the sheet's own copy.
 */
#include "apps/usd_editor/connection/project_invite_sheet.hpp"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "apps/usd_editor/model/session/project_invites.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

ProjectInviteSheet::ProjectInviteSheet(ProjectInviteController& invites, HostedProject project, QWidget* parent)
    : QDialog(parent), invites_(invites), project_(std::move(project)) {
    setObjectName(QStringLiteral("projectInviteSheet"));
    setWindowTitle(QStringLiteral("Invite to ") + QString::fromStdString(project_.name));
    setMinimumSize(400, 240);
    auto* form = new QFormLayout(this);
    email_ = new QLineEdit(this);
    email_->setObjectName(QStringLiteral("projectInviteEmail"));
    email_->setPlaceholderText(QStringLiteral("name@example.com"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    form->addRow(QStringLiteral("Email"), email_);
    auto* roleRow = new QHBoxLayout;
    roles_ = new QButtonGroup(this);
    for (const QString& role : {QStringLiteral("Editor"), QStringLiteral("Viewer"), QStringLiteral("Owner")}) {
        auto* choice = new QRadioButton(role, this);
        choice->setObjectName(QStringLiteral("projectInviteRole") + role);
        roles_->addButton(choice);
        roleRow->addWidget(choice);
        // A button group is exclusive by default, so checking one here means there is a choice
        // from the start and a later choice replaces it.
        if (role == QStringLiteral("Editor")) choice->setChecked(true);
    }
    form->addRow(QStringLiteral("Role"), roleRow);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Cancel);
    invite_ = buttons->addButton(QStringLiteral("Invite"), QDialogButtonBox::AcceptRole);
    invite_->setObjectName(QStringLiteral("projectInviteButton"));
    invite_->setDefault(true);
    // textChanged fires only on a change, so the state for the still empty field has to be set by
    // hand.
    invite_->setEnabled(false);
    form->addRow(buttons);
    connect(email_, &QLineEdit::textChanged, this,
            [this](const QString& text) { invite_->setEnabled(!blank(text.toStdString())); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(invite_, &QPushButton::clicked, this, [this] {
        // Repeats the condition at the moment of submitting, so that nothing is sent while the
        // button is disabled.
        if (!invite_->isEnabled()) return;
        invites_.submitProjectInvite(project_, email_->text().toStdString(), role().toStdString());
        accept();
    });
}

// The button's visible text is also the value that is submitted, so rewording a label changes what
// the controller receives.
QString ProjectInviteSheet::role() const {
    QAbstractButton* checked = roles_->checkedButton();
    return checked != nullptr ? checked->text() : QStringLiteral("Editor");
}

// Matches the whole text with its case: "Viewer" moves the choice from Editor to Viewer, while
// "viewer" matches no button and leaves the choice as it was.
void ProjectInviteSheet::setRole(const QString& role) {
    for (QAbstractButton* button : roles_->buttons()) {
        if (button->text() == role) button->setChecked(true);
    }
}

void ProjectInviteSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    email_->setFocus(Qt::OtherFocusReason);
}

}  // namespace tovel::editor
