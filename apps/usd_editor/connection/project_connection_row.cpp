/*
 * Builds the connect button and the actions menu of one project row and keeps what they show and
 * allow in step with two facts: whether the project is the open one, and whether an operation is
 * in flight. A click runs the matching callback in actions_, and an empty callback is skipped. The
 * constructor ends in refresh() and setInFlight() runs it again, so labels and enabling are
 * decided in one place.
 */
#include "apps/usd_editor/connection/project_connection_row.hpp"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "apps/usd_editor/connection/system_symbol.hpp"

namespace tovel::editor {

ProjectConnectionRow::ProjectConnectionRow(HostedProject project, bool inFlight, Actions actions, QWidget* parent)
    : QWidget(parent), project_(std::move(project)), inFlight_(inFlight), actions_(std::move(actions)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect_ = new QPushButton(this);
    layout->addWidget(connect_);
    connect(connect_, &QPushButton::clicked, this, [this] {
        if (actions_.onConnect) actions_.onConnect();
    });

    actionsButton_ = new QToolButton(this);
    actionsButton_->setToolTip(QStringLiteral("Project actions"));
    actionsButton_->setPopupMode(QToolButton::InstantPopup);
    showSystemSymbol(*actionsButton_, QStringLiteral("ellipsis.circle"), QStringLiteral("…"));
    auto* menu = new QMenu(actionsButton_);
    actionsButton_->setMenu(menu);
    layout->addWidget(actionsButton_);
    // Inviting is offered to owners and to whoever the server lets invite.
    if (project_.canInvite || project_.role == std::optional<std::string>("owner")) {
        invite_ = menu->addAction(QStringLiteral("Invite Collaborator…"));
        showSystemSymbol(*invite_, QStringLiteral("person.badge.plus"));
        connect(invite_, &QAction::triggered, this, [this] {
            if (actions_.onInvite) actions_.onInvite();
        });
    }
    delete_ = menu->addAction(QStringLiteral("Delete Project"));
    showSystemSymbol(*delete_, QStringLiteral("trash"));
    delete_->setProperty("destructive", true);
    connect(delete_, &QAction::triggered, this, [this] {
        if (actions_.onDelete) actions_.onDelete();
    });
    // Has to come last: refresh() writes to connect_, actionsButton_ and delete_, which have no
    // value until the lines above create them.
    refresh();
}

void ProjectConnectionRow::setInFlight(bool inFlight) {
    inFlight_ = inFlight;
    refresh();
}

void ProjectConnectionRow::refresh() {
    connect_->setText(project_.isCurrent ? QStringLiteral("Current") : QStringLiteral("Connect"));
    showSystemSymbol(*connect_, project_.isCurrent ? QStringLiteral("checkmark") : QStringLiteral("arrow.right"),
                     QString());
    connect_->setEnabled(!project_.isCurrent && !inFlight_);
    actionsButton_->setEnabled(!inFlight_);
    // Set on the action too, because disabling the menu's button does not stop a trigger() on the
    // action that deleteAction() hands out.
    delete_->setEnabled(!project_.isCurrent && !inFlight_);
}

}  // namespace tovel::editor
