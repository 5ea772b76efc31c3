/*
 * Keeps a tool button's text and its drop-down menu in step with the editor model. Opening the
 * menu requests the catalog and the revisions, then rebuilds from what the model holds at that
 * moment; the model's two change signals redo both title and entries. Revisions take their own
 * path: a callback fills the history menu, which a rebuild only attaches again.
 */
#include "apps/usd_editor/connection/workspace_menu_button.hpp"

#include <QMenu>
#include <QPointer>

#include "apps/usd_editor/connection/system_symbol.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

namespace {

// A workspace without a name is shown by its id, in the title as well as in both lists.
QString shown(const ProjectWorkspaceSummary& summary) {
    return QString::fromStdString(summary.name.empty() ? summary.id : summary.name);
}

}  // namespace

WorkspaceMenuButton::WorkspaceMenuButton(EditorModel& model, QWidget* parent) : QToolButton(parent), model_(model) {
    setObjectName(QStringLiteral("workspaceMenuButton"));
    setToolTip(QStringLiteral("Workspaces"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    showSystemSymbol(*this, QStringLiteral("square.stack.3d.up"), QString());
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("workspaceMenu"));
    // Parented to the button rather than to the main menu, and attached again by each rebuild, so
    // its loaded entries outlive the clearing of that menu.
    history_ = new QMenu(QStringLiteral("History"), this);
    history_->setObjectName(QStringLiteral("workspaceHistoryMenu"));
    setMenu(menu_);
    // The signal comes before the menu is drawn, so entries remade here are the ones the user
    // sees.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        model_.refreshWorkspaceCatalog();
        loadHistory();
        rebuild();
    });
    connect(&model_.workspaceStore(), &WorkspaceStore::currentWorkspaceChanged, this, [this] {
        refreshTitle();
        rebuild();
    });
    connect(&model_.workspacePresentation(), &WorkspacePresentationState::snapshotChanged, this, [this] {
        refreshTitle();
        rebuild();
    });
    // The signals only report later changes, so the first fill is done here. It also creates the
    // archive menu, which archiveMenu() dereferences.
    refreshTitle();
    rebuild();
}

void WorkspaceMenuButton::refreshTitle() {
    const std::string& current = model_.currentWorkspace();
    for (const ProjectWorkspaceSummary& summary : model_.workspaces()) {
        if (summary.id == current) {
            setText(shown(summary));
            return;
        }
    }
    // Reached when the list has no entry for the current id: an id "w7" is then shown as "w7", and
    // an empty one as "main".
    setText(QString::fromStdString(current.empty() ? std::string("main") : current));
}

void WorkspaceMenuButton::rebuild() {
    // Deletes the entries the menu owns, but not the submenus attached to it, which is why the
    // archive menu is deleted separately.
    menu_->clear();
    const std::string current = model_.currentWorkspace();
    // The list is made again each time; the old one goes with its entries.
    delete archive_;
    archive_ = new QMenu(QStringLiteral("Archive Workspace"), menu_);
    archive_->setObjectName(QStringLiteral("workspaceArchiveMenu"));
    QMenu* archive = archive_;
    for (const ProjectWorkspaceSummary& summary : model_.workspaces()) {
        QAction* entry = menu_->addAction(shown(summary));
        entry->setCheckable(true);
        // Setting the check mark does not emit triggered, so marking the current workspace never
        // switches to it.
        entry->setChecked(summary.id == current);
        // The summary is captured by value, so the entry keeps working after the model's list
        // changes.
        connect(entry, &QAction::triggered, this, [this, summary] { model_.switchWorkspace(summary); });
        if (summary.id == "main") continue;
        QAction* archiving = archive->addAction(shown(summary));
        connect(archiving, &QAction::triggered, this, [this, summary] { model_.archiveWorkspace(summary); });
    }
    // The error is an extra disabled row below the workspaces still known, which remain usable.
    if (!model_.projectStore().workspaceCatalogError().empty()) {
        menu_->addAction(QString::fromStdString(model_.projectStore().workspaceCatalogError()))->setEnabled(false);
    }
    menu_->addSeparator();
    QAction* create = menu_->addAction(QStringLiteral("New Workspace…"));
    create->setObjectName(QStringLiteral("newWorkspaceAction"));
    showSystemSymbol(*create, QStringLiteral("plus"));
    connect(create, &QAction::triggered, this, [this] { model_.createWorkspace(); });
    // With "main" alone, or no workspaces, there is nothing to archive and the submenu is
    // disabled.
    archive->setEnabled(!archive->isEmpty());
    menu_->addMenu(archive);
    menu_->addSeparator();
    menu_->addMenu(history_);
}

void WorkspaceMenuButton::loadHistory() {
    model_.workspaceHistory().fetchWorkspaceRevisions(
        [self = QPointer<WorkspaceMenuButton>(this)](std::optional<WorkspaceRevisionsResponse> reply,
                                                     std::optional<WorkspaceHistoryError> error) {
            if (self.isNull()) return;
            QMenu& history = *self->history_;
            // Cleared only once a reply is here, so the earlier revisions stay listed while a
            // request is pending.
            history.clear();
            if (error) {
                history.addAction(QString::fromStdString(error->message))->setEnabled(false);
                return;
            }
            const std::optional<WorkspaceHistoryScope> scope = historyScope(*reply);
            for (const ProjectWorkspaceRevision& revision : reply->revisions.value_or(
                     std::vector<ProjectWorkspaceRevision>{})) {
                const QString title = QStringLiteral("#") + QString::number(revision.number) + QStringLiteral(" ") +
                                      QString::fromStdString(revision.summary);
                QAction* entry = history.addAction(title);
                entry->setCheckable(true);
                entry->setChecked(revision.current);
                // Without a scope the revisions can be read but not chosen, and no handler is
                // connected.
                entry->setEnabled(scope.has_value());
                if (!scope) continue;
                // Revision and scope are copies from the same reply, so a click previews against
                // the scope the list was loaded with.
                QObject::connect(entry, &QAction::triggered, self, [self, revision, scope = *scope] {
                    if (!self.isNull()) self->model_.workspaceHistory().previewWorkspaceRevision(revision, scope);
                });
            }
        });
}

}  // namespace tovel::editor
