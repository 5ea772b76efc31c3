#include "apps/usd_editor/app/history/workspace_revision_history_popover.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "apps/usd_editor/app/editor_dialogs.hpp"
#include "apps/usd_editor/app/history/history_preview_restore.hpp"
#include "apps/usd_editor/app/history/history_restore_progress_overlay.hpp"
#include "apps/usd_editor/app/toolbar/symbols.hpp"
#include "apps/usd_editor/app/window/plain_labels.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/workspace/workspace_history_controller.hpp"

namespace tovel::editor {
namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 440;
constexpr const char* kContextExpired = "Project history context expired. Reopen history and try again.";

// An unavailable-content placeholder: symbol, title and an optional description.
QWidget* placeholder(const QString& symbol, const QString& title, QLabel** description, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setAlignment(Qt::AlignCenter);
    auto* image = new QLabel(page);
    image->setProperty("symbol", symbol);
    image->setPixmap(symbolIcon(symbol).pixmap(28, 28));
    image->setAlignment(Qt::AlignCenter);
    QLabel* heading = headlineLabel(title, page);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(image);
    column->addWidget(heading);
    if (description != nullptr) {
        *description = captionLabel(QString(), page);
        (*description)->setObjectName(QStringLiteral("historyErrorDescription"));
        (*description)->setWordWrap(true);
        (*description)->setAlignment(Qt::AlignCenter);
        column->addWidget(*description);
    }
    return page;
}

}  // namespace

WorkspaceRevisionHistoryPopover::WorkspaceRevisionHistoryPopover(EditorModel& model, EditorDialogs& dialogs,
                                                                 std::string workspaceName,
                                                                 std::function<void()> dismiss, QWidget* parent)
    : QFrame(parent), model_(model), dialogs_(dialogs), workspaceName_(std::move(workspaceName)),
      dismiss_(std::move(dismiss)) {
    setObjectName(QStringLiteral("workspaceRevisionHistoryPopover"));
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(kWidth, kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    title_ = headlineLabel(QString::fromStdString(workspaceName_) + QStringLiteral(" History"), this);
    title_->setObjectName(QStringLiteral("historyTitle"));
    refresh_ = new QToolButton(this);
    refresh_->setObjectName(QStringLiteral("historyRefresh"));
    refresh_->setAutoRaise(true);
    setSymbol(*refresh_, QStringLiteral("arrow.clockwise"));
    refresh_->setToolTip(QStringLiteral("Refresh History"));
    refresh_->setText(QStringLiteral("Refresh"));
    connect(refresh_, &QToolButton::clicked, this, [this] { load(); });
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(refresh_);
    column->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    pages_ = new QStackedWidget(this);
    auto* loadingPage = new QWidget(pages_);
    auto* loadingColumn = new QVBoxLayout(loadingPage);
    loadingColumn->setAlignment(Qt::AlignCenter);
    auto* busy = new QProgressBar(loadingPage);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(120);
    QLabel* loadingText = plainLabel(QStringLiteral("Loading history..."), loadingPage);
    loadingText->setObjectName(QStringLiteral("historyLoading"));
    loadingColumn->addWidget(busy, 0, Qt::AlignHCenter);
    loadingColumn->addWidget(loadingText, 0, Qt::AlignHCenter);
    pages_->addWidget(loadingPage);
    pages_->addWidget(placeholder(QStringLiteral("exclamationmark.triangle"), QStringLiteral("History Unavailable"),
                                  &errorDescription_, pages_));
    auto* scroll = new QScrollArea(pages_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    rows_ = new QWidget(scroll);
    rows_->setObjectName(QStringLiteral("historyRows"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(10, 4, 10, 4);
    rowsLayout_->setSpacing(0);
    rowsLayout_->addStretch(1);
    scroll->setWidget(rows_);
    pages_->addWidget(scroll);
    pages_->addWidget(placeholder(QStringLiteral("clock"), QStringLiteral("No Revisions Yet"), nullptr, pages_));
    column->addWidget(pages_, 1);

    overlay_ = new HistoryRestoreProgressOverlay(model_, *this);
    // A restore's end may also change who may restore.
    connect(&model_.historyPreview(), &HistoryPreviewStore::changed, this, [this] {
        if (content() == Content::list) rebuildRows();
    });
    showContent();
}

void WorkspaceRevisionHistoryPopover::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (loadedOnce_) return;
    loadedOnce_ = true;
    load();
}

WorkspaceRevisionHistoryPopover::Content WorkspaceRevisionHistoryPopover::content() const {
    if (loading_) return Content::loading;
    if (!errorMessage_.empty()) return Content::failed;
    return revisions_.empty() ? Content::empty : Content::list;
}

void WorkspaceRevisionHistoryPopover::load() {
    loading_ = true;
    errorMessage_.clear();
    showContent();
    model_.workspaceHistory().fetchWorkspaceRevisions(
        [self = QPointer<WorkspaceRevisionHistoryPopover>(this)](std::optional<WorkspaceRevisionsResponse> reply,
                                                                 std::optional<WorkspaceHistoryError> error) {
            if (self.isNull()) return;
            if (error || !reply) {
                self->historyScope_.reset();
                self->errorMessage_ = error ? error->message : std::string("Vorn could not load workspace history.");
                // Never blank: the failed page must show.
                if (self->errorMessage_.empty()) self->errorMessage_ = "Vorn could not load workspace history.";
            } else {
                self->headKey_ = reply->headKey.value_or("");
                self->historyScope_ = editor::historyScope(*reply);
                self->revisions_ = reply->revisions.value_or(std::vector<ProjectWorkspaceRevision>{});
            }
            self->loading_ = false;
            self->rebuildRows();
            self->showContent();
        });
}

void WorkspaceRevisionHistoryPopover::showContent() {
    refresh_->setEnabled(!loading_);
    errorDescription_->setText(QString::fromStdString(errorMessage_));
    pages_->setCurrentIndex(static_cast<int>(content()));
}

void WorkspaceRevisionHistoryPopover::rebuildRows() {
    while (rowsLayout_->count() > 1) {
        QLayoutItem* item = rowsLayout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (std::size_t at = 0; at < revisions_.size(); ++at) {
        rowsLayout_->insertWidget(static_cast<int>(at), makeRow(revisions_[at]));
    }
}

QWidget* WorkspaceRevisionHistoryPopover::makeRow(const ProjectWorkspaceRevision& revision) {
    auto* row = new QWidget(rows_);
    row->setProperty("revisionKey", QString::fromStdString(revision.key));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(10);

    auto* open = new QPushButton(row);
    open->setObjectName(revision.current ? QStringLiteral("HistoryRevisionRowCurrent")
                                         : QStringLiteral("HistoryRevisionRow"));
    open->setFlat(true);
    open->setEnabled(!revision.current);
    open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* texts = new QVBoxLayout(open);
    texts->setContentsMargins(4, 2, 4, 2);
    texts->setSpacing(3);
    QLabel* title = plainLabel(QString::fromStdString(revisionTitle(revision)), open);
    title->setObjectName(QStringLiteral("historyRowTitle"));
    QFont medium = title->font();
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    QLabel* metadata = captionLabel(QString::fromStdString(revisionMetadata(revision)), open);
    metadata->setObjectName(QStringLiteral("historyRowMetadata"));
    // The whole row takes the click, its labels included.
    for (QLabel* label : {title, metadata}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    open->setMinimumHeight(title->sizeHint().height() + metadata->sizeHint().height() + 10);
    connect(open, &QPushButton::clicked, this, [this, revision] { preview(revision); });
    line->addWidget(open, 1);

    if (revision.current) {
        QLabel* current = plainLabel(QStringLiteral("Current"), row);
        current->setObjectName(QStringLiteral("historyRowCurrent"));
        QFont semibold = current->font();
        semibold.setWeight(QFont::DemiBold);
        semibold.setPointSizeF(semibold.pointSizeF() * 0.85);
        current->setFont(semibold);
        current->setForegroundRole(QPalette::Highlight);
        line->addWidget(current);
    } else {
        auto* restore = new QPushButton(QStringLiteral("Restore"), row);
        restore->setObjectName(QStringLiteral("historyRowRestore"));
        restore->setToolTip(QStringLiteral("Restore this state as a new revision"));
        restore->setEnabled(model_.workspaceHistory().canRestoreWorkspaceHistory());
        connect(restore, &QPushButton::clicked, this, [this, revision] { askRestore(revision); });
        line->addWidget(restore);
    }
    return row;
}

QWidget* WorkspaceRevisionHistoryPopover::row(const std::string& key) const {
    for (QWidget* child : rows_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->property("revisionKey").toString().toStdString() == key) return child;
    }
    return nullptr;
}

void WorkspaceRevisionHistoryPopover::preview(const ProjectWorkspaceRevision& revision) {
    if (revision.current || !historyScope_) return;
    model_.workspaceHistory().previewWorkspaceRevision(revision, *historyScope_);
    if (dismiss_) dismiss_();
}

void WorkspaceRevisionHistoryPopover::askRestore(const ProjectWorkspaceRevision& revision) {
    pendingRestoreRevision_ = revision;
    // Answering the question is a click outside the popup, which closes and
    // may delete the popover inside the question's own event loop; the
    // restore the user asked for must run all the same, so it keeps only
    // what outlives the popover: the model, the window's dialogs, the
    // dismiss action and the scope of the last load. Those live as long as
    // the window the popover is shown over, so nothing runs once it is gone.
    QPointer<WorkspaceRevisionHistoryPopover> self(this);
    const auto windowGone = [hosted = parentWidget() != nullptr, host = QPointer<QWidget>(parentWidget())] {
        return hosted && host.isNull();
    };
    EditorModel& model = model_;
    EditorDialogs& dialogs = dialogs_;
    const std::function<void()> dismiss = dismiss_;
    const std::optional<WorkspaceHistoryScope> scope = historyScope_;
    const bool confirmed = dialogs.confirm(restoreRevisionQuestion("Cancel"));
    if (!self.isNull()) pendingRestoreRevision_.reset();
    if (!confirmed) return;

    const auto failed = [self, &dialogs, windowGone](const std::string& message) {
        if (windowGone()) return;
        if (!self.isNull()) self->restoreErrorMessage_ = message;
        dialogs.alert(kRestoreFailedTitle, message);
        if (!self.isNull()) self->restoreErrorMessage_.clear();
    };
    if (!scope) return failed(kContextExpired);
    model.workspaceHistory().restoreWorkspaceRevision(
        revision, *scope, [failed, dismiss, windowGone](std::optional<WorkspaceHistoryError> error) {
            if (windowGone()) return;
            if (error) return failed(error->message);
            if (dismiss) dismiss();
        });
}

}  // namespace tovel::editor
