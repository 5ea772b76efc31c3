/*
 * Builds the project, workspace and scene buttons once, then keeps them current through refresh(),
 * which rereads the model whenever one of the connected signals fires. The workspace name, agents
 * and count are the exception: a reader widget rebuilds them from the presentation snapshot. The
 * popover's visibility is a flag in the view's state; code here flips the flag and emits
 * viewStateChanged, and the presenter builds the content through makeWorkspacePopover(). The
 * menu's callbacks look workspaces up by id again, because the snapshot may have moved on since a
 * row was drawn.
 */
#include "apps/usd_editor/app/toolbar/toolbar_context_controls.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QToolButton>

#include "apps/player/picker/destination_menu_view.hpp"
#include "apps/usd_editor/app/presence/avatar_stack.hpp"
#include "apps/usd_editor/app/presence/client_count_badge.hpp"
#include "apps/usd_editor/app/toolbar/context_titles.hpp"
#include "apps/usd_editor/app/toolbar/symbols.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/plain_labels.hpp"
#include "apps/usd_editor/app/window/popover_presenter.hpp"
#include "apps/usd_editor/app/window/reader_views.hpp"
#include "apps/usd_editor/model/settings/window_chrome.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

constexpr int kWorkspacePopoverWidth = 340;

// Inside a button, whose click it must not take.
QLabel* buttonLabel(QWidget* parent) {
    QLabel* label = plainLabel(QString(), parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QProgressBar* smallSpinner(QWidget* parent) {
    auto* spinner = new QProgressBar(parent);
    // An equal minimum and maximum of 0 makes the bar show a busy animation instead of a
    // percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(14, 6);
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    return spinner;
}

// A label cut at its tail to at most `width` points.
void setElided(QLabel& label, const std::string& text, int width) {
    const QString full = QString::fromStdString(text);
    // The cut is measured with the label's font at this moment, so a font must be set before the
    // call. The uncut text stays readable in the `fullText` property, as text() may end in an
    // ellipsis.
    label.setText(label.fontMetrics().elidedText(full, Qt::ElideRight, width));
    label.setToolTip(QString());
    label.setProperty("fullText", full);
    label.setMaximumWidth(width);
}

// A toolbar button whose label is a row of its own widgets, laid out in `row`.
QToolButton* rowButton(const QString& name, const QString& help, int leadingInset, int spacing, QWidget* parent,
                       QHBoxLayout** row) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(help);
    *row = new QHBoxLayout(button);
    (*row)->setContentsMargins(leadingInset, 0, 6, 0);
    (*row)->setSpacing(spacing);
    return button;
}

QToolButton* symbolButton(const QString& symbol, const QString& help, const QString& accessible, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    setSymbol(*button, symbol);
    button->setToolTip(help);
    // The accessible name is separate from the tooltip because the same button repeats in each
    // row: the tooltip says "Copy Link" everywhere, while the name also carries the workspace.
    button->setAccessibleName(accessible);
    return button;
}

// Returns the first match, or null when the id is not listed. The pointer leads into the
// snapshot's own list, so copy the summary before doing anything that may change the snapshot.
const ProjectWorkspaceSummary* findSummary(const WorkspacePresentationSnapshot& snapshot, const std::string& id) {
    for (const ProjectWorkspaceSummary& summary : snapshot.workspaces) {
        if (summary.id == id) return &summary;
    }
    return nullptr;
}

}  // namespace

// The model is captured by reference in the click handlers and must outlive this widget. The
// members that refresh() touches are all created before the call at the end; a new one has to be
// made above that call as well.
ToolbarContextControls::ToolbarContextControls(ContentView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("toolbarContextControls"));
    EditorModel& model = view_.model();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    QHBoxLayout* projectRow = nullptr;
    project_ = rowButton(QStringLiteral("projectButton"), QStringLiteral("Change Project"), 6, 6, this, &projectRow);
    projectSpinner_ = smallSpinner(project_);
    projectTitle_ = buttonLabel(project_);
    projectTitle_->setObjectName(QStringLiteral("projectTitle"));
    projectRow->addWidget(projectSpinner_);
    projectRow->addWidget(projectTitle_);
    connect(project_, &QToolButton::clicked, this, [&model] { model.openProject(); });
    row->addWidget(project_);

    // Read once, at construction; outside local mode local_ stays null and localBadge() returns
    // null.
    if (model.configuration().localMode) {
        local_ = new QLabel(QStringLiteral("LOCAL"), this);
        local_->setObjectName(QStringLiteral("localBadge"));
        local_->setAccessibleName(QStringLiteral("Local server mode"));
        local_->setContentsMargins(6, 3, 6, 3);
        QFont font = local_->font();
        font.setPixelSize(10);
        font.setBold(true);
        local_->setFont(font);
        local_->setStyleSheet(QStringLiteral("QLabel { color: rgb(255,149,0); background: rgba(255,149,0,36);"
                                             " border-radius: 8px; }"));
        row->addWidget(local_);
    }

    QHBoxLayout* workspaceRow = nullptr;
    workspace_ =
        rowButton(QStringLiteral("workspaceButton"), QStringLiteral("Switch Workspace"), 6, 6, this, &workspaceRow);
    // The glyph keeps its place while the spinner stands in for it.
    auto* glyph = new QWidget(workspace_);
    // A fixed 16 by 14 box holds both pictures so that swapping them moves nothing. The 14-wide
    // pictures sit at x 1, leaving 1 on each side; the spinner is 6 high at y 4, leaving 4 above
    // and below.
    glyph->setFixedSize(16, 14);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    workspaceGlyph_ = new QLabel(glyph);
    // Set by hand, since setSymbol() takes buttons and actions but not labels.
    workspaceGlyph_->setProperty("symbol", QStringLiteral("arrow.triangle.branch"));
    workspaceGlyph_->setPixmap(symbolIcon(QStringLiteral("arrow.triangle.branch")).pixmap(14, 14));
    workspaceGlyph_->setGeometry(1, 0, 14, 14);
    workspaceSpinner_ = smallSpinner(glyph);
    workspaceSpinner_->move(1, 4);
    // The name, agents and count follow the workspace presentation alone.
    workspaceLabel_ = new WorkspacePresentationReader(
        model.workspacePresentation(),
        [](const WorkspacePresentationSnapshot& snapshot) -> QWidget* {
            auto* content = new QWidget;
            content->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* line = new QHBoxLayout(content);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            QLabel* title = buttonLabel(content);
            // workspaceTitle() finds the label by this name, so the two must change together.
            title->setObjectName(QStringLiteral("workspaceTitle"));
            setElided(*title, workspaceButtonTitle(snapshot.currentWorkspace, snapshot.workspaces), 118);
            line->addWidget(title);
            const ProjectWorkspaceSummary* current = findSummary(snapshot, snapshot.currentWorkspace);
            // A missing list and an empty one are treated alike: no stack is added, and
            // workspaceClients() then returns null.
            if (current != nullptr && current->activeAgents && !current->activeAgents->empty()) {
                auto* agents = new SceneClientStack(*current->activeAgents, defaultPresenceRules(), content);
                agents->setAttribute(Qt::WA_TransparentForMouseEvents);
                line->addWidget(agents);
            }
            // The badge is added even with nothing to count, because workspaceBadge() dereferences
            // what it finds. The count is 0 when the current workspace is not in the list or has
            // no count.
            auto* badge = new WorkspaceClientCountBadge(
                current != nullptr ? static_cast<int>(current->activeClientCount.value_or(0)) : 0, content);
            badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(badge);
            return content;
        },
        workspace_);
    // Lets a click on the name, agents or badge land on the button underneath.
    workspaceLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    workspaceRow->addWidget(glyph);
    workspaceRow->addWidget(workspaceLabel_);
    row->addWidget(workspace_);
    connect(workspace_, &QToolButton::clicked, this, [this, &model] {
        // The flag is written before viewStateChanged goes out, so listeners read the new value.
        // From closed, the first click sets it to true and asks for the list; the second sets it
        // to false and asks for nothing.
        ContentViewState& state = view_.mutableState();
        const bool wasClosed = !state.workspacePopoverPresented;
        state.workspacePopoverPresented = wasClosed;
        // Each opening asks for the list again.
        if (wasClosed) model.refreshWorkspaceCatalog();
        emit view_.viewStateChanged();
    });
    workspacePopover_ = new PopoverPresenter(view_, *workspace_, &ContentViewState::workspacePopoverPresented,
                                             [this] { return makeWorkspacePopover(); });

    QHBoxLayout* sceneRow = nullptr;
    scene_ = rowButton(QStringLiteral("sceneButton"), QStringLiteral("Change Scene"), 8, 4, this, &sceneRow);
    sceneTitle_ = buttonLabel(scene_);
    sceneTitle_->setObjectName(QStringLiteral("sceneTitle"));
    auto* chevron = buttonLabel(scene_);
    chevron->setProperty("symbol", QStringLiteral("chevron.down"));
    // Without a theme picture the chevron is drawn as a character.
    const QIcon chevronIcon = symbolIcon(QStringLiteral("chevron.down"));
    if (chevronIcon.isNull()) {
        chevron->setText(QStringLiteral("\u25BE"));
    } else {
        chevron->setPixmap(chevronIcon.pixmap(8, 8));
    }
    sceneRow->addWidget(sceneTitle_);
    sceneRow->addWidget(chevron);
    row->addWidget(scene_);

    // One handler serves all these signals. refresh() works out everything from the model's
    // present state, so neither the order of the signals nor a repeat matters.
    const auto follow = [this] { refresh(); };
    // The popover's list follows the snapshot; the button's label is its reader's.
    connect(&model.workspacePresentation(), &WorkspacePresentationState::snapshotChanged, this, follow);
    connect(&model, &EditorModel::transitionStateChanged, this, follow);
    connect(&model, &EditorModel::workspaceCatalogLoadingChanged, this, follow);
    connect(&model, &EditorModel::projectIdChanged, this, follow);
    connect(&model, &EditorModel::projectScenesChanged, this, follow);
    connect(&model, &EditorModel::currentWorkspaceChanged, this, follow);
    refresh();
}

// Looked up on each call because the reader's builder makes a new label every time it runs.
// Callers should not hold on to the reference across a snapshot change.
QLabel& ToolbarContextControls::workspaceTitle() const {
    return *workspaceLabel_->content()->findChild<QLabel*>(QStringLiteral("workspaceTitle"));
}

WorkspaceClientCountBadge& ToolbarContextControls::workspaceBadge() const {
    return *workspaceLabel_->content()->findChild<WorkspaceClientCountBadge*>();
}

QWidget* ToolbarContextControls::workspaceClients() const { return workspaceLabel_->content()->findChild<SceneClientStack*>(); }

picker::VornDestinationMenu* ToolbarContextControls::workspaceMenu() const {
    // No popover widget exists while it is closed, and the result is then null; refresh() relies
    // on this to skip the update.
    QWidget* shown = workspacePopover_->popover();
    return shown == nullptr ? nullptr : shown->findChild<picker::VornDestinationMenu*>();
}

// isHidden() reads the spinner's own flag, so the answer holds even while the window itself is not
// on screen; isVisible() would be false then.
bool ToolbarContextControls::projectSpinnerShown() const { return !projectSpinner_->isHidden(); }
bool ToolbarContextControls::workspaceSpinnerShown() const { return !workspaceSpinner_->isHidden(); }

void ToolbarContextControls::refresh() {
    EditorModel& model = view_.model();
    // A seamless switch is shown on the workspace button instead: with a connection and such a
    // switch both in flight, this spinner is hidden and the workspace one is shown.
    projectSpinner_->setVisible(!model.seamlessWorkspaceTransitionInFlight() &&
                                (model.projectConnectionInFlight() || model.stageRefreshInFlight()));
    setElided(*projectTitle_, model.projectLabel(), 160);

    const bool loading = model.workspaceCatalogLoading() || model.seamlessWorkspaceTransitionInFlight();
    workspaceSpinner_->setVisible(loading);
    // The glyph's frame keeps the button's size while the spinner stands in.
    workspaceGlyph_->setVisible(!loading);
    // A tool button sizes itself from its own text and icon and ignores the layout placed inside
    // it, so the width is taken from that layout. This has to follow the text and visibility
    // changes above, which alter the hint.
    workspace_->setMinimumWidth(workspace_->layout()->sizeHint().width());

    // The namespace is spelled out because the member sceneTitle() hides the free function of the
    // same name.
    sceneTitle_->setText(QString::fromStdString(editor::sceneTitle(model.configuration().scenePath)));
    project_->setMinimumWidth(project_->layout()->sizeHint().width());
    scene_->setMinimumWidth(scene_->layout()->sizeHint().width());
    for (QToolButton* button : {project_, workspace_, scene_}) {
        button->setMinimumHeight(24);
        // The buttons have no text of their own, so the tooltip doubles as the accessible name.
        button->setAccessibleName(button->toolTip());
    }
    // Queued: the menu may be inside one of its own callbacks, and an
    // update replaces its rows.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The menu is looked up and its inputs are built when the queued call runs, not when
            // it is posted. A popover closed in between gives null and the update is dropped;
            // otherwise the menu gets the model's latest state.
            if (picker::VornDestinationMenu* menu = workspaceMenu()) menu->setInputs(workspaceMenuInputs());
        },
        Qt::QueuedConnection);
}

// Builds a complete new set of inputs on each call, for both a new menu and an open one, so the
// two cannot differ in rows or callbacks.
picker::VornDestinationMenuInputs ToolbarContextControls::workspaceMenuInputs() {
    EditorModel& model = view_.model();
    const WorkspacePresentationSnapshot& snapshot = model.workspacePresentation().snapshot();
    picker::VornDestinationMenuInputs inputs;
    inputs.kind = picker::VornDestinationKind::workspace;
    inputs.copy = sharedDestinationCopy(client::DestinationKind::workspace);
    for (const ProjectWorkspaceSummary& summary : snapshot.workspaces) {
        picker::VornDestinationItem item;
        item.id = summary.id;
        // A workspace without a name is listed under its id.
        item.name = summary.name.empty() ? summary.id : summary.name;
        item.isCurrent = summary.id == snapshot.currentWorkspace;
        item.badgeCount = summary.activeClientCount.value_or(0);
        item.parentId = summary.parentId;
        inputs.items.push_back(std::move(item));
    }
    inputs.isLoading = model.workspaceCatalogLoading();
    inputs.errorMessage = model.workspaceCatalogError();
    inputs.onSelect = [this](const picker::VornDestinationItem& item) {
        const WorkspacePresentationSnapshot& current = view_.model().workspacePresentation().snapshot();
        const ProjectWorkspaceSummary* summary = findSummary(current, item.id);
        // The workspace may have left the list since the row was drawn. The choice is then ignored
        // and the popover stays open.
        if (summary == nullptr) return;
        // Copied because closing the popover and switching can both lead to a new snapshot, which
        // would leave the pointer dangling.
        const ProjectWorkspaceSummary chosen = *summary;
        closeWorkspacePopover();
        view_.model().switchWorkspace(chosen);
    };
    inputs.onCreate = [this] {
        closeWorkspacePopover();
        view_.model().createWorkspace();
    };
    // The popover stays open here, so the reloaded list or the new error appears in it.
    inputs.onRetry = [this] { view_.model().refreshWorkspaceCatalog(); };
    inputs.trailingActions = [this](const picker::VornDestinationItem& item) { return rowActions(item); };
    return inputs;
}

// Only changes the state and announces it; taking the widget down is left to the presenter.
void ToolbarContextControls::closeWorkspacePopover() {
    view_.mutableState().workspacePopoverPresented = false;
    emit view_.viewStateChanged();
}

QWidget* ToolbarContextControls::makeWorkspacePopover() {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("workspacePopover"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFixedWidth(kWorkspacePopoverWidth);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    // The menu starts from the inputs of this moment; later changes reach it through the queued
    // update in refresh().
    column->addWidget(new picker::VornDestinationMenu(workspaceMenuInputs(), frame));
    return frame;
}

QWidget* ToolbarContextControls::rowActions(const picker::VornDestinationItem& item) {
    const ProjectWorkspaceSummary* found = findSummary(view_.model().workspacePresentation().snapshot(), item.id);
    // Null means the row gets no actions, which happens when its workspace is no longer in the
    // snapshot.
    if (found == nullptr) return nullptr;
    // The click handlers run long after this function returns, so they capture from a copy and not
    // from the snapshot.
    const ProjectWorkspaceSummary summary = *found;
    const QString name = QString::fromStdString(item.name);
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    if (summary.activeAgents && !summary.activeAgents->empty()) {
        row->addWidget(new SceneClientStack(*summary.activeAgents, defaultPresenceRules(), actions));
    }
    EditorModel& model = view_.model();
    // Evaluated at the click, so the link and the player use the object selected then, not the one
    // selected when the row was built.
    const auto primaryPath = [&model] { return model.session().sceneSelection().primaryPath(); };
    QToolButton* copy = symbolButton(QStringLiteral("link"), QStringLiteral("Copy Link"),
                                  QStringLiteral("Copy Link to ") + name, actions);
    connect(copy, &QToolButton::clicked, this, [this, &model, primaryPath, id = summary.id] {
        closeWorkspacePopover();
        model.copyWebLink(primaryPath(), id);
    });
    row->addWidget(copy);
    QToolButton* player = symbolButton(QStringLiteral("play.fill"), QStringLiteral("Open Player"),
                                    QStringLiteral("Open Player for ") + name, actions);
    connect(player, &QToolButton::clicked, this, [this, &model, primaryPath, id = summary.id] {
        closeWorkspacePopover();
        model.openBrowserPlayer(primaryPath(), id);
    });
    row->addWidget(player);
    // The test is on the id, not the name: a workspace merely named "main" under another id can
    // still be archived.
    if (summary.id != "main") {
        QToolButton* archive = symbolButton(QStringLiteral("archivebox"), QStringLiteral("Archive Workspace"),
                                         QStringLiteral("Archive ") + name, actions);
        archive->setProperty("destructive", true);
        connect(archive, &QToolButton::clicked, this, [this, &model, summary] {
            closeWorkspacePopover();
            model.archiveWorkspace(summary);
        });
        row->addWidget(archive);
    }
    return actions;
}

}  // namespace tovel::editor
