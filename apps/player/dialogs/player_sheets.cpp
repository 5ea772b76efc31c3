#include "apps/player/dialogs/player_sheets.hpp"

#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace tovel::runtime {

struct PlayerSheets::State {
    QWidget host;  // hidden: sheets are window-modal on it
    QPointer<QMessageBox> attached;
};

PlayerSheets::PlayerSheets() : state_(std::make_unique<State>()) {}

PlayerSheets::~PlayerSheets() {
    if (state_->attached) delete state_->attached.data();
}

QWidget* PlayerSheets::host() const { return &state_->host; }

// Any dialog shown on the host counts (a picker too); a closed one waiting for
// its deferred deletion does not.
bool PlayerSheets::has_sheet() const {
    for (const QDialog* dialog : state_->host.findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible()) return true;
    }
    return false;
}

bool PlayerSheets::show(SheetSpec spec) {
    if (has_sheet()) return false;  // at most one sheet; the first one stays
    auto* box = new QMessageBox(&state_->host);
    box->setObjectName(QString::fromStdString(spec.identifier));
    box->setIcon(spec.warning ? QMessageBox::Warning : QMessageBox::Information);
    box->setText(QString::fromStdString(spec.message));
    box->setInformativeText(QString::fromStdString(spec.informative));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (spec.buttons.empty()) spec.buttons.push_back({"OK", {}});
    for (auto& button : spec.buttons) {
        QAbstractButton* added = box->addButton(QString::fromStdString(button.label), QMessageBox::AcceptRole);
        // The action runs after the box is gone, so it may open the next sheet.
        QObject::connect(added, &QAbstractButton::clicked, box, [box, action = std::move(button.action)] {
            box->close();
            if (action) action();
        });
    }
    state_->attached = box;
    box->open();  // never a nested event loop
    return true;
}

void PlayerSheets::close(const std::string& identifier) {
    if (state_->attached && state_->attached->objectName().toStdString() == identifier) {
        state_->attached->done(0);  // close() is refused by a box without an escape button
    }
}

SheetSpec issue_sheet(const NativeVornIssue& issue, const IssueActions& actions) {
    SheetSpec spec;
    spec.identifier = "vorn.connection.issue";
    spec.warning = true;
    spec.message = native_issue_alert_title(issue);
    spec.informative = native_issue_alert_text(issue);
    auto action_for = [&](std::int32_t action) -> std::function<void()> {
        switch (action) {
        case 1: return actions.sign_in;
        case 2: return actions.retry;
        case 3: return actions.request_access;
        case 4: return actions.choose_project;
        default: return {};
        }
    };
    if (issue.primary_action != 0) {
        spec.buttons.push_back({issue.primary_label.empty() ? "Retry" : issue.primary_label,
                                action_for(issue.primary_action)});
    }
    if (issue.secondary_action != 0) {
        spec.buttons.push_back({issue.secondary_label.empty() ? "Cancel" : issue.secondary_label,
                                action_for(issue.secondary_action)});
    }
    return spec;
}

}  // namespace tovel::runtime
