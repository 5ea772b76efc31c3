/*
 * Builds the strip of project menu, open project's row and share button, and keeps it in step with
 * the EditorModel. Control runs in a loop: a click calls a command on the model, the model's
 * signals come back, and refresh redraws the strip from the model's state. The two sheets follow
 * the model too, and when one is closed by hand its finished handler writes that back. Whether a
 * project server is configured decides how the open project is recognised and whether sharing and
 * signing in are offered.
 */
#include "apps/usd_editor/connection/hosted_project_controls.hpp"

#include <utility>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include "apps/usd_editor/connection/project_connection_browser_sheet.hpp"
#include "apps/usd_editor/connection/project_connection_row.hpp"
#include "apps/usd_editor/connection/project_invite_sheet.hpp"
#include "apps/usd_editor/connection/project_share_menu.hpp"
#include "apps/usd_editor/connection/project_share_button.hpp"
#include "apps/usd_editor/connection/system_symbol.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

// A blank server URL is what makes the editor local. The constructor asks once, for the tooltip
// and the share button's visibility; isOpen and rebuildMenu ask again on each call.
bool localMode(const EditorModel& model) { return blank(model.configuration().projectServerURL); }

// A local package has no id: the scan marks the open one.
bool isOpen(const EditorModel& model, const HostedProject& project) {
    return localMode(model) ? project.isCurrent : project.stableId == model.projectId();
}

// The result points into the model's own list, so it holds only until that list changes: use it at
// once or copy the project. The first match wins, and null means that no listed project is open.
const HostedProject* openProject(EditorModel& model) {
    for (const HostedProject& project : model.hostedProjects()) {
        if (isOpen(model, project)) return &project;
    }
    return nullptr;
}

}  // namespace

// Builds the widgets first, then connects the signals, then calls refresh, which uses the menu
// button, both menus and the share button and so needs them all to exist.
HostedProjectControls::HostedProjectControls(EditorModel& model, Questions questions, QWidget* parent)
    : QWidget(parent), model_(model), questions_(std::move(questions)) {
    setObjectName(QStringLiteral("hostedProjectControls"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("hostedProjectMenu"));
    menuButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setToolTip(localMode(model_) ? QStringLiteral("Projects on this computer")
                                              : QStringLiteral("Projects on this server"));
    showSystemSymbol(*menuButton_, QStringLiteral("folder"), QString());
    menu_ = new QMenu(menuButton_);
    menu_->setObjectName(QStringLiteral("hostedProjectMenuList"));
    menuButton_->setMenu(menu_);
    layout->addWidget(menuButton_);
    // Kept across rebuilds of the menu, which clears only its own entries.
    deleteMenu_ = new QMenu(QStringLiteral("Delete Project"), menu_);
    deleteMenu_->setObjectName(QStringLiteral("hostedProjectDeleteMenu"));

    share_ = new NativeProjectShareButton(shareActions(), this);
    share_->setObjectName(QStringLiteral("projectShareButton"));
    projectShareMenu(share_->shareMenu(), *share_);
    layout->addWidget(share_);
    // A link names a project on a server; a local package has none to share.
    share_->setVisible(!localMode(model_));
    connect(&model_.projectInvites(), &ProjectInviteController::inviteSheetProjectChanged, this,
            [this] { showInviteSheet(); });
    connect(&model_.projectBrowser(), &ProjectBrowserStore::changed, this, [this] { followProjectBrowser(); });

    connect(&model_.hostedProjectsStore(), &HostedProjectsStore::hostedProjectsChanged, this, [this] { refresh(); });
    connect(&model_.hostedSession(), &HostedSessionController::sessionChanged, this, [this] { refresh(); });
    connect(&model_, &EditorModel::projectIdChanged, this, [this] { refresh(); });
    // A new selection changes nothing but the share link, so the menu and the row are not rebuilt
    // for it.
    connect(&model_.session().sceneSelection(), &SceneSelectionState::primaryPathChanged, this,
            [this] { projectShareToolbarButton(); });
    refresh();
    // The menu and the row need the list from the start; a start-up that
    // must choose a project asks for it itself.
    if (model_.hostedProjects().empty() && !model_.hostedProjectsLoading() &&
        !model_.hostedSession().needsProjectChoice()) {
        model_.hostedSession().loadHostedProjects(false);
    }
}

NativeProjectShareButton::Actions HostedProjectControls::shareActions() {
    // Each action reads the selection when it runs, not when it was made.
    const auto primaryPath = [this] { return model_.session().sceneSelection().primaryPath(); };
    NativeProjectShareButton::Actions actions;
    // Unlike the callbacks below, the link is worked out now and goes stale when the selection
    // moves. That is why projectShareToolbarButton runs again on primaryPathChanged.
    actions.url = model_.publicWebEditorURL(primaryPath(), std::nullopt, std::nullopt);
    actions.copyLink = [this, primaryPath] { model_.copyWebLink(primaryPath(), std::nullopt); };
    actions.openOnWeb = [this, primaryPath] { model_.openOnWeb(primaryPath()); };
    actions.openReviewsOnWeb = [this, primaryPath] { model_.openReviewsOnWeb(primaryPath()); };
    actions.openInPlayer = [this, primaryPath] { model_.openNativePlayer(primaryPath(), std::nullopt); };
    actions.openInVSCode = [this] { model_.openScriptsInVSCode(); };
    actions.openInAgent = [this, primaryPath](const std::string& agent) {
        // Any other name, the empty one included, goes to openCodex.
        if (agent == "claude") {
            model_.openClaude(primaryPath());
        } else {
            model_.openCodex(primaryPath());
        }
    };
    actions.inviteCollaborator = [this] { model_.inviteCollaborator(); };
    return actions;
}

void HostedProjectControls::projectShareToolbarButton() {
    // The new actions go in first, because the enabled state on the next step is read back from
    // their link.
    share_->setActions(shareActions());
    // Nothing to share without a link (a local package, a project not yet open).
    share_->setEnabled(openProject(model_) != nullptr && share_->actions().url.has_value());
}

void HostedProjectControls::showInviteSheet() {
    const std::optional<HostedProject> project = model_.projectInvites().inviteSheetProject();
    // The signal can also report that the project was cleared, which leaves nothing to show. While
    // a sheet is up, a further project does not replace it or open a second one.
    if (!project || inviteSheet_ != nullptr) return;
    inviteSheet_ = new ProjectInviteSheet(model_.projectInvites(), *project, window());
    // The sheet deletes itself once closed, so inviteSheet_ must be reset in the finished handler
    // or it would dangle.
    inviteSheet_->setAttribute(Qt::WA_DeleteOnClose);
    inviteSheet_->setWindowModality(Qt::WindowModal);
    connect(inviteSheet_, &QDialog::finished, this, [this] {
        // The pointer is cleared before the model is told, so that a signal raised by the next
        // call already finds no sheet here.
        inviteSheet_ = nullptr;
        model_.projectInvites().setInviteSheetProject(std::nullopt);
    });
    inviteSheet_->open();
}

// Works in both directions without looping. When the user closes the sheet, finished clears
// projectSheet_ and then the flag, and a changed signal from that finds shown false and no sheet,
// so neither branch runs. When the model clears the flag, the second branch closes the sheet.
void HostedProjectControls::followProjectBrowser() {
    const bool shown = model_.projectBrowser().showProjectBrowser();
    if (shown && projectSheet_ == nullptr) {
        // Made fresh for every presentation.
        projectSheet_ = new ProjectConnectionBrowserSheet(model_, window());
        projectSheet_->setAttribute(Qt::WA_DeleteOnClose);
        projectSheet_->setWindowModality(Qt::WindowModal);
        // Connected before the sheet opens, so that no way of closing it leaves the model's flag
        // set or the pointer behind.
        connect(projectSheet_, &QDialog::finished, this, [this] {
            projectSheet_ = nullptr;
            model_.projectBrowser().setShowProjectBrowser(false);
        });
        projectSheet_->open();
    } else if (!shown && projectSheet_ != nullptr) {
        // The member is emptied before close, because closing emits finished and can lead back
        // into this method, which must not find the sheet and close it twice.
        ProjectConnectionBrowserSheet* sheet = std::exchange(projectSheet_, nullptr);
        sheet->close();
    }
}

// Brings the whole strip up to date and can be called at any time after construction. The row is
// kept where possible, while the menu is always filled again.
void HostedProjectControls::refresh() {
    const HostedProject* open = openProject(model_);
    menuButton_->setText(open != nullptr ? QString::fromStdString(open->name) : QStringLiteral("Projects"));
    const bool busy = model_.hostedSession().operationInFlight();
    // The row is the open project's; it is made again when that changes.
    if (row_ != nullptr && (open == nullptr || !(row_->project() == *open))) {
        // Deleting the widget also takes it out of the layout. The pointer is nulled so that the
        // next step can build a new row.
        delete row_;
        row_ = nullptr;
    }
    if (row_ == nullptr && open != nullptr) {
        // The row's callbacks outlive this call and the list entry behind the pointer, so they
        // capture a copy.
        const HostedProject project = *open;
        // The second action is left empty. The first opens the project and the third deletes it
        // after the question.
        row_ = new ProjectConnectionRow(
            project, busy,
            ProjectConnectionRow::Actions{[this, project] { model_.openHostedProject(project); }, {},
                                          [this, project] {
                                              // With no confirmDelete function given, nothing is
                                              // deleted; the first test also keeps an empty
                                              // std::function from being called, which would
                                              // throw.
                                              if (questions_.confirmDelete && questions_.confirmDelete(project)) {
                                                  model_.deleteHostedProject(project);
                                              }
                                          }},
            this);
        row_->setObjectName(QStringLiteral("projectConnectionRow"));
        // Index 1 lies between the menu button at 0 and the share button, which moves from 1 to 2.
        // Adding at the end would put the row after the share button.
        static_cast<QHBoxLayout*>(layout())->insertWidget(1, row_);
    } else if (row_ != nullptr) {
        // A row made just above was given the busy state when constructed, so only a kept one
        // needs it here.
        row_->setInFlight(busy);
    }
    projectShareToolbarButton();
    rebuildMenu();
}

void HostedProjectControls::rebuildMenu() {
    // Clearing deletes the old entries along with their connections, so no entry keeps a project
    // from an earlier list.
    menu_->clear();
    const bool busy = model_.hostedSession().operationInFlight();
    const std::vector<HostedProject>& projects = model_.hostedProjects();
    // The loading text appears only while there is nothing to list; during a reload the known
    // projects stay in the menu.
    if (projects.empty()) {
        QAction* none = menu_->addAction(model_.hostedProjectsLoading() ? QStringLiteral("Loading Projects…")
                                                                        : QStringLiteral("No Projects"));
        none->setEnabled(false);
    }
    for (const HostedProject& project : projects) {
        QAction* open = menu_->addAction(QString::fromStdString(project.name));
        open->setCheckable(true);
        open->setChecked(isOpen(model_, project));
        // A project without a scene path is listed but cannot be chosen, and neither can any
        // project while an operation runs.
        open->setEnabled(!busy && !project.scenePath.empty());
        open->setToolTip(QString::fromStdString(project.path));
        // Captured by copy, since the list may have been replaced by the time the entry is
        // clicked.
        connect(open, &QAction::triggered, this, [this, project] { model_.openHostedProject(project); });
    }
    menu_->addSeparator();
    QAction* browse = menu_->addAction(QStringLiteral("Browse Projects…"));
    browse->setObjectName(QStringLiteral("browseProjects"));
    connect(browse, &QAction::triggered, this, [this] { model_.openProject(); });
    QAction* create = menu_->addAction(QStringLiteral("New Project…"));
    showSystemSymbol(*create, QStringLiteral("plus"));
    create->setEnabled(!busy);
    // The File menu's command: the sheet's creation page, with a free name.
    connect(create, &QAction::triggered, this, [this] { model_.newProject(); });
    QMenu* remove = deleteMenu_;
    // Clearing menu_ does not empty this submenu, so without its own clear the entries would pile
    // up with each refresh. It is then added again, because the clear above took it out of menu_.
    remove->clear();
    menu_->addMenu(remove);
    for (const HostedProject& project : projects) {
        // The open project is left first: deleting it would leave the window on nothing.
        if (isOpen(model_, project)) continue;
        QAction* entry = remove->addAction(QString::fromStdString(project.name) + QStringLiteral("…"));
        entry->setEnabled(!busy);
        connect(entry, &QAction::triggered, this, [this, project] {
            if (questions_.confirmDelete && questions_.confirmDelete(project)) model_.deleteHostedProject(project);
        });
    }
    // When the open project is the only one listed, the loop adds no entry and the submenu is
    // greyed out.
    remove->setEnabled(!remove->isEmpty() && !busy);
    // Signing in is a project server's business.
    if (localMode(model_)) return;
    // Entries added from here on appear only when a project server is configured.
    menu_->addSeparator();
    QAction* signIn = menu_->addAction(model_.hostedSession().signInRunning() ? QStringLiteral("Signing In…")
                                                                               : QStringLiteral("Sign In…"));
    // Disabled while a sign-in runs, so the menu cannot start a second one.
    signIn->setEnabled(!model_.hostedSession().signInRunning());
    connect(signIn, &QAction::triggered, this, [this] { model_.signInToVorn(); });
}

}  // namespace tovel::editor
