/*
 * Shows the project sheet as two pages over one model: a picker of the listed projects and a form
 * that creates a new one. The sheet keeps little state of its own: buttons write the wanted mode,
 * name or visibility to the model's project browser store, and its changed signal leads back to
 * showMode and refresh, which update the widgets. Picker rows carry a project's path as their id,
 * and listedProject turns it back into a project when a row is used. While an operation runs,
 * refresh disables the controls, and reject keeps the sheet open as long as the model wants it
 * shown.
 */
#include "apps/usd_editor/connection/project_connection_browser_sheet.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "apps/usd_editor/connection/system_symbol.hpp"
#include "apps/usd_editor/model/settings/window_chrome.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

// The empty text for zero or less makes projectPickerItem drop the piece altogether.
std::string projectMemberText(std::int64_t count) {
    if (count <= 0) return {};
    return std::to_string(count) + (count == 1 ? " member" : " members");
}

// For example, "SCENE editor" becomes "Scene Editor".
std::string projectRoleText(const std::string& role) {
    std::string out = role;
    bool wordStart = true;
    for (char& c : out) {
        // Tests for ASCII letters only, so the bytes of a multi-byte UTF-8 character pass through
        // unchanged.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter) {
            c = wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                          : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Only a space begins a new word: "co-owner" becomes "Co-owner". A leading digit uses up
        // the start, so "2nd admin" becomes "2nd Admin".
        wordStart = c == ' ';
    }
    return out;
}

// With an empty source, one member, the role "owner" and the scene "main.usda", the metadata reads
// "1 member · Owner · main.usda".
picker::VornDestinationItem projectPickerItem(const HostedProject& project) {
    std::string metadata;
    for (const std::string& piece : {project.source, projectMemberText(project.memberCount),
                                     project.role ? projectRoleText(*project.role) : std::string(), project.scenePath}) {
        // Empty pieces are skipped before the separator is added, so there is never a leading or
        // doubled dot.
        if (piece.empty()) continue;
        if (!metadata.empty()) metadata += " \u00B7 ";
        metadata += piece;
    }
    // The path goes in first as the item's id, which onSelect and rowActions later hand to
    // listedProject. Changing what is used as the id means changing that lookup too.
    return {project.path, project.name, project.path, metadata, project.isCurrent, 0, std::nullopt};
}

// Both pages must be built before showMode and refresh run, because refresh writes to the name
// field, labels, spinner and buttons that buildCreationPage makes.
ProjectConnectionBrowserSheet::ProjectConnectionBrowserSheet(EditorModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("projectConnectionBrowserSheet"));
    setWindowTitle(QStringLiteral("Projects"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);
    picker_ = new picker::VornDestinationPicker({}, pages_);
    picker_->setObjectName(QStringLiteral("sharedProjectPicker"));
    // The order of these two additions matters: the picker becomes page 0 and the creation form
    // page 1, the numbers that showMode and showsCreationPage use.
    pages_->addWidget(picker_);
    pages_->addWidget(buildCreationPage());
    ProjectBrowserStore& browser = model_.projectBrowser();
    connect(&browser, &ProjectBrowserStore::changed, this, [this] {
        // The page is switched first, so that refresh runs after any load of the list that
        // showMode has asked for.
        showMode();
        refresh();
    });
    connect(&model_.hostedProjectsStore(), &HostedProjectsStore::hostedProjectsChanged, this, [this] { refresh(); });
    connect(&model_.hostedSession(), &HostedSessionController::sessionChanged, this, [this] { refresh(); });
    // The busy state has two sources, the transitions and the hosted session. Both signals must
    // lead to refresh, or the controls could stay disabled after an operation ends.
    connect(&model_, &EditorModel::transitionStateChanged, this, [this] { refresh(); });
    showMode();
    refresh();
}

bool ProjectConnectionBrowserSheet::operationInFlight() const {
    return model_.transitions().projectConnectionInFlight() || model_.hostedSession().operationInFlight();
}

// QDialog's close event also comes through here. When the model closes the sheet it has already
// cleared its flag, so the test fails and the dialog closes even in the middle of an operation.
void ProjectConnectionBrowserSheet::reject() {
    if (operationInFlight() && model_.projectBrowser().showProjectBrowser()) return;
    QDialog::reject();
}

bool ProjectConnectionBrowserSheet::showsCreationPage() const { return pages_->currentIndex() == 1; }

// The result points into the model's list, so callers copy the project before doing anything that
// could change the list. Null means the path is no longer listed, which can happen when a row is
// older than the list.
const HostedProject* ProjectConnectionBrowserSheet::listedProject(const std::string& path) const {
    for (const HostedProject& project : model_.hostedProjects()) {
        if (project.path == path) return &project;
    }
    return nullptr;
}

void ProjectConnectionBrowserSheet::showMode() {
    // Every mode other than create shows the picker.
    const int mode = model_.projectBrowser().projectBrowserMode() == ProjectConnectionMode::create ? 1 : 0;
    // The store's signal can arrive without a change of mode. Returning here keeps that from
    // asking for the list again and from undoing a size the user has given the window. As
    // shownMode_ starts at -1, the first call always gets past this.
    if (mode == shownMode_) return;
    shownMode_ = mode;
    pages_->setCurrentIndex(mode);
    // Each page asks for the list when it comes into view; a sheet on its
    // way out (an accepted open puts it back on its picking page as it
    // closes) shows nothing, and the apply asks for the list itself.
    if (model_.projectBrowser().showProjectBrowser()) model_.hostedSession().loadHostedProjects();
    if (mode == 1) {
        setFixedSize(720, 520);
    } else {
        // The creation page's fixed size set both the minimum and the maximum to 720 by 520. Both
        // limits must be lifted first, or the resize would have no effect.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(640, 520);
    }
}

// The button is created without a parent, so the caller has to place it in a widget or delete it.
// Its menu belongs to the button and goes with it.
QWidget* ProjectConnectionBrowserSheet::rowActions(const std::string& path) {
    const HostedProject* listed = listedProject(path);
    if (listed == nullptr) return nullptr;
    // The menu's callbacks run long after this call, so they hold a copy and not the pointer into
    // the list.
    const HostedProject project = *listed;
    const bool busy = operationInFlight();
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("projectRowActions"));
    button->setPopupMode(QToolButton::InstantPopup);
    showSystemSymbol(*button, QStringLiteral("ellipsis.circle"), QStringLiteral("…"));
    auto* menu = new QMenu(button);
    // Where inviting is not allowed the entry is left out, whereas deleting is always listed and
    // merely greyed out for the current project.
    if (projectMayInvite(project)) {
        QAction* invite = menu->addAction(QStringLiteral("Invite Collaborator…"));
        showSystemSymbol(*invite, QStringLiteral("person.badge.plus"));
        connect(invite, &QAction::triggered, this, [this, project] { model_.inviteCollaborator(project); });
    }
    QAction* remove = menu->addAction(QStringLiteral("Delete Project"));
    remove->setObjectName(QStringLiteral("deleteProject"));
    showSystemSymbol(*remove, QStringLiteral("trash"));
    remove->setEnabled(!project.isCurrent && !busy);
    connect(remove, &QAction::triggered, this, [this, project] { deleteProjectAfterConfirmation(project); });
    button->setMenu(menu);
    button->setEnabled(!busy);
    return button;
}

void ProjectConnectionBrowserSheet::deleteProjectAfterConfirmation(const HostedProject& project) {
    // The answer arrives through a callback, so the project is captured by copy; the caller's
    // reference may be gone by then. Anything but a yes leaves the project alone.
    model_.confirm(ConfirmRequest{"Are you sure?", "This removes the project package and cannot be undone.",
                                  "Delete " + project.name, true},
                   [this, project](bool confirmed) {
                       if (confirmed) model_.deleteHostedProject(project);
                   });
}

// Hands the picker a complete new set of inputs each time and then updates the creation page,
// whichever page is showing, so that switching pages never uncovers old values.
void ProjectConnectionBrowserSheet::refresh() {
    picker::VornDestinationPickerInputs inputs;
    inputs.kind = picker::VornDestinationKind::project;
    inputs.copy = sharedDestinationCopy(client::DestinationKind::project);
    for (const HostedProject& project : model_.hostedProjects()) inputs.items.push_back(projectPickerItem(project));
    inputs.isLoading = model_.hostedProjectsLoading();
    inputs.errorMessage = model_.hostedProjectsError();
    inputs.allowsCreation = true;
    const bool busy = operationInFlight();
    inputs.isInteractionDisabled = busy;
    inputs.onSelect = [this](const picker::VornDestinationItem& item) {
        // Looked up again at the moment of the click, and ignored if the project has left the list
        // since the row was made.
        const HostedProject* listed = listedProject(item.id);
        if (listed == nullptr) return;
        const HostedProject project = *listed;
        // The project is copied before this call, because clearing the flag sends out signals
        // whose handlers close the sheet. Opening starts only after the sheet has been told to go.
        model_.projectBrowser().setShowProjectBrowser(false);
        model_.openHostedProject(project);
    };
    // Cancelling changes the model's flag and does not close the dialog directly; the owner of the
    // sheet sees the change and closes it.
    inputs.onCancel = [this] { model_.projectBrowser().setShowProjectBrowser(false); };
    inputs.onRetry = [this] { model_.hostedSession().loadHostedProjects(); };
    inputs.onCreate = [this] { model_.newProject(); };
    inputs.rowActions = [this](const picker::VornDestinationItem& item) { return rowActions(item.id); };
    picker_->setInputs(std::move(inputs));

    // Trimmed, so that a URL made up of spaces is shown as no server.
    const std::string server(trimmedWhitespace(model_.configuration().projectServerURL));
    serverLine_->setText(server.empty() ? QStringLiteral("No project server configured")
                                        : QString::fromStdString(server));
    serverName_->setText(QString::fromStdString(model_.projectServerName()));
    // The text is set only when it differs, since setText moves the cursor to the end and would
    // disturb someone typing in the middle of the name.
    if (name_->text().toStdString() != model_.projectBrowser().newHostedProjectName()) {
        name_->setText(QString::fromStdString(model_.projectBrowser().newHostedProjectName()));
    }
    // Uses the same busy value as the picker's inputs above, so both pages are locked and released
    // together.
    for (QWidget* control : inFlightDisabled_) control->setEnabled(!busy);
    spinner_->setVisible(busy);
    create_->setText(busy ? QStringLiteral("Opening...") : QStringLiteral("Create"));
    showSystemSymbol(*create_, busy ? QStringLiteral("hourglass") : QStringLiteral("plus"), QString());
}

// Creates the members that refresh relies on and returns the page for the stack. It connects the
// form to the store but fills in no server or name; the first refresh does that.
QWidget* ProjectConnectionBrowserSheet::buildCreationPage() {
    auto* page = new QWidget(pages_);
    page->setObjectName(QStringLiteral("legacyProjectCreationSheet"));
    auto* stack = new QVBoxLayout(page);
    stack->setSpacing(0);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("New Project"), page);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(new QLabel(QStringLiteral("Set up a hosted Vorn project"), page));
    header->addLayout(titles);
    header->addStretch(1);
    auto* spinner = new QProgressBar(page);
    spinner->setObjectName(QStringLiteral("projectSheetSpinner"));
    // An equal minimum and maximum of 0 makes the bar a running indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(32, 8);
    spinner->hide();
    spinner_ = spinner;
    header->addWidget(spinner);
    auto* close = new QToolButton(page);
    close->setObjectName(QStringLiteral("projectSheetClose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setFixedSize(22, 22);
    showSystemSymbol(*close, QStringLiteral("xmark"), QStringLiteral("×"));
    // Goes through the model, so that its flag and the sheet stay in step.
    connect(close, &QToolButton::clicked, this, [this] { model_.projectBrowser().setShowProjectBrowser(false); });
    header->addWidget(close);
    stack->addLayout(header);
    auto* divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    stack->addWidget(divider);

    auto* form = new QVBoxLayout;
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(18);
    auto* back = new QPushButton(QStringLiteral("Projects"), page);
    back->setObjectName(QStringLiteral("projectSheetBack"));
    back->setFlat(true);
    // Back and Cancel do the same thing: they ask for the picking page and leave the sheet open.
    connect(back, &QPushButton::clicked, this,
            [this] { model_.projectBrowser().setProjectBrowserMode(ProjectConnectionMode::open); });
    form->addWidget(back, 0, Qt::AlignLeft);
    form->addWidget(new QLabel(QStringLiteral("Name"), page));
    name_ = new QLineEdit(page);
    name_->setObjectName(QStringLiteral("newProjectName"));
    name_->setPlaceholderText(QStringLiteral("Project name"));
    // Reacts to typing but not to setText, so the text refresh puts in is not written back to the
    // store. Because the name lives in the store, it outlasts this sheet.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.projectBrowser().setNewHostedProjectName(text.toStdString()); });
    connect(name_, &QLineEdit::returnPressed, this, [this] {
        if (name_->isEnabled()) model_.createHostedProject(model_.projectBrowser().newHostedProjectName());
    });
    form->addWidget(name_);
    form->addWidget(new QLabel(QStringLiteral("Host"), page));
    auto* host = new QFrame(page);
    auto* hostRow = new QVBoxLayout(host);
    hostRow->setContentsMargins(12, 12, 12, 12);
    hostRow->setSpacing(2);
    serverName_ = new QLabel(host);
    serverLine_ = new QLabel(host);
    serverLine_->setObjectName(QStringLiteral("projectSheetServerLine"));
    // Plain text keeps a configured URL from being taken for rich text and shows it as written.
    serverLine_->setTextFormat(Qt::PlainText);
    hostRow->addWidget(serverName_);
    hostRow->addWidget(serverLine_);
    form->addWidget(host);
    form->addStretch(1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), page);
    connect(cancel, &QPushButton::clicked, this,
            [this] { model_.projectBrowser().setProjectBrowserMode(ProjectConnectionMode::open); });
    actions->addWidget(cancel);
    create_ = new QPushButton(QStringLiteral("Create"), page);
    create_->setObjectName(QStringLiteral("createProjectButton"));
    create_->setDefault(true);
    // The name is taken from the store, which the field's edits keep up to date.
    connect(create_, &QPushButton::clicked, this,
            [this] { model_.createHostedProject(model_.projectBrowser().newHostedProjectName()); });
    actions->addWidget(create_);
    form->addLayout(actions);
    // Filled once all five controls exist. The spinner is left out because refresh shows and hides
    // it instead.
    inFlightDisabled_ = {close, back, name_, cancel, create_};
    stack->addLayout(form);
    return page;
}

}  // namespace tovel::editor
