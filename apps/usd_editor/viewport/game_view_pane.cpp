/*
 * Stacks the live viewport and its overlay layers in one widget and keeps them in step with the
 * editor model. Model signals lead to updateViewportLayer(), which has a fresh RuntimeViewport
 * value built from the current state and handed to the container view, at once or a scheduler turn
 * later when the open scope would move. Viewport events come back through the callbacks in that
 * value. Drops arrive by two ways: Qt drag events go to the window's handler, while payloads
 * dropped inside the viewport go through handleSceneDrop().
 */
#include "apps/usd_editor/viewport/game_view_pane.hpp"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "apps/usd_editor/viewport/history_preview_text.hpp"
#include "apps/usd_editor/viewport/runtime_viewport_container_view.hpp"
#include "apps/usd_editor/viewport/viewport_drop_route.hpp"

namespace tovel::editor {
namespace {

// In nanoseconds, as the scheduler takes it: the wait between the first connection and
// viewportSettled().
constexpr std::uint64_t kSettleDelay = 2'000'000'000;

// A translucent rounded panel, the platform's stand-in for glass.
class PaneGlassCard : public QWidget {
public:
    explicit PaneGlassCard(double radius, QWidget* parent = nullptr) : QWidget(parent), radius_(radius) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the 1-pixel outline on whole pixels, so it stays sharp and
        // is not cut off at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        painter.fillPath(path, QColor(40, 40, 44, 200));
        painter.setPen(QColor(255, 255, 255, 40));
        painter.drawPath(path);
    }

private:
    double radius_;
};

// The accent outline and the caption shown while a drag is over the pane.
class DropHighlight : public QWidget {
public:
    explicit DropHighlight(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        QColor fill = accent;
        fill.setAlphaF(0.08f);
        QColor stroke = accent;
        stroke.setAlphaF(0.9f);
        const QRectF frame = QRectF(rect()).adjusted(10, 10, -10, -10);
        painter.setBrush(fill);
        painter.setPen(QPen(stroke, 2));
        painter.drawRoundedRect(frame, 8, 8);
        const QString caption = QStringLiteral("Drop onto the highlighted target");
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        // Only the size of this rectangle is used below, because boundingRect() places its origin
        // relative to the text baseline. The caption gets 10 of padding left and right and 6 above
        // and below; in a pane 800 wide, a padded width of 240 puts the capsule at x = 280.
        const QRect text = painter.fontMetrics().boundingRect(caption).adjusted(-10, -6, 10, 6);
        QRectF capsule(QPointF((width() - text.width()) / 2.0, 18), QSizeF(text.size()));
        painter.setBrush(QColor(40, 40, 44, 220));
        painter.setPen(Qt::NoPen);
        // A corner radius of half the height turns the short ends into half circles.
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setPen(Qt::white);
        painter.drawText(capsule, Qt::AlignCenter, caption);
    }
};

// Makes a hidden placeholder layer that lets mouse events through to the viewport below. The
// parent owns it, and the object name lets other code find it.
QWidget* emptySlot(QWidget* parent, const char* name) {
    auto* slot = new QWidget(parent);
    slot->setObjectName(QString::fromLatin1(name));
    slot->setAttribute(Qt::WA_TransparentForMouseEvents);
    slot->hide();
    return slot;
}

}  // namespace

// Borrows the scheduler and clock from the model, so the model must outlive the pane. A null
// parent leaves the caller as owner of the result.
GameViewPane* gameViewPane(EditorModel& model, QWidget* parent) {
    RuntimeViewportHostServices services;
    services.scheduler = &model.scheduler();
    services.clock = &model.clock();
    services.timingLogsEnabled = model.timingLogsEnabled();
    return new GameViewPane(model, std::move(services), parent);
}

GameViewPane::GameViewPane(EditorModel& model, RuntimeViewportHostServices services, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)) {
    setObjectName(QStringLiteral("gameViewPane"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setAcceptDrops(true);

    // The comment hooks and drop handlers are still unset at this point. That is fine for the
    // first value: runtimeViewport() tests each hook before calling it, and the callbacks look the
    // handlers up when they run.
    viewportLayer_ = runtimeViewport().makeView(services_);
    viewportLayer_->setParent(this);
    viewportLayer_->setObjectName(QStringLiteral("viewportLayer"));
    commentOverlay_ = emptySlot(this, "commentOverlayLayer");
    dropHighlight_ = new DropHighlight(this);
    dropHighlight_->setObjectName(QStringLiteral("dropHighlightLayer"));
    dropHighlight_->hide();
    storeOverlay_ = emptySlot(this, "storeOverlayLayer");
    agentPrompt_ = emptySlot(this, "agentPromptLayer");

    auto* spinnerPanel = new PaneGlassCard(15, this);
    spinnerPanel->setObjectName(QStringLiteral("spinnerLayer"));
    spinnerPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* spinnerLayout = new QVBoxLayout(spinnerPanel);
    spinnerLayout->setContentsMargins(7, 7, 7, 7);
    auto* busy = new QProgressBar(spinnerPanel);
    // An empty range makes the bar show endless activity instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(16, 16);
    spinnerLayout->addWidget(busy);
    spinner_ = spinnerPanel;

    // Unlike the spinner, the banner keeps receiving mouse events, because its buttons need them.
    auto* banner = new PaneGlassCard(8, this);
    banner->setObjectName(QStringLiteral("historyBannerLayer"));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(13, 9, 9, 9);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new QLabel(banner);
    title->setObjectName(QStringLiteral("historyTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(12);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto* metadata = new QLabel(banner);
    metadata->setObjectName(QStringLiteral("historyMetadata"));
    QFont metadataFont = metadata->font();
    metadataFont.setPointSizeF(10);
    metadata->setFont(metadataFont);
    texts->addWidget(title);
    texts->addWidget(metadata);
    row->addLayout(texts, 1);
    auto* exitPreview = new QPushButton(QStringLiteral("Exit Preview"), banner);
    auto* restore = new QPushButton(QStringLiteral("Restore"), banner);
    restore->setObjectName(QStringLiteral("historyRestore"));
    exitPreview->setObjectName(QStringLiteral("historyExitPreview"));
    connect(exitPreview, &QPushButton::clicked, this,
            [this] { model_.workspaceHistory().closeWorkspaceHistoryPreview(true, true); });
    connect(restore, &QPushButton::clicked, this, [this] {
        // The preview may have closed since the button was last drawn; without one there is
        // nothing to restore.
        if (!model_.workspaceHistoryPreview()) return;
        if (restoreRequested_) return restoreRequested_();
        model_.confirm(ConfirmRequest{"Restore Revision?",
                                      "The workspace gets a new revision with the files of the one shown.", "Restore",
                                      false},
                       [this](bool confirmed) {
                           // The preview is read again when the answer comes, since it may have
                           // closed while the question was open. A missing preview counts as a
                           // refusal.
                           const auto& preview = model_.workspaceHistoryPreview();
                           if (!confirmed || !preview) return;
                           model_.workspaceHistory().restoreWorkspaceRevision(
                               preview->item, preview->scope,
                               [model = &model_](std::optional<WorkspaceHistoryError> error) {
                                   // This callback holds the model and not the pane, so reporting
                                   // a failure does not depend on the pane still being there.
                                   if (error) model->setStatus(error->message);
                               });
                       });
    });
    row->addWidget(exitPreview);
    row->addWidget(restore);
    historyBanner_ = banner;

    // Bottom to top, as the layers are declared above.
    for (QWidget* layer : {static_cast<QWidget*>(viewportLayer_), commentOverlay_, dropHighlight_, storeOverlay_,
                           agentPrompt_, spinner_, historyBanner_}) {
        // raise() puts a widget above its siblings, so going from the bottom layer up leaves the
        // history banner on top.
        layer->raise();
    }

    const auto viewport = [this] { updateViewportLayer(); };
    connect(&model_.session().viewport(), &ViewportControlsState::controlsChanged, this, viewport);
    connect(&model_.simulationPresentation(), &EditorSimulationPresentationState::snapshotChanged, this, viewport);
    // The loop needs signals of one member-pointer type; one with other parameters has to be
    // connected on its own.
    for (auto signal : {&EditorModel::transitionStateChanged, &EditorModel::settingsChanged,
                        &EditorModel::userIdentityChanged, &EditorModel::projectIdChanged,
                        &EditorModel::currentWorkspaceChanged, &EditorModel::initialProjectStateChanged,
                        &EditorModel::projectScenesChanged}) {
        connect(&model_, signal, this, viewport);
    }
    connect(&model_, &EditorModel::transitionStateChanged, this, [this] { updateSpinner(); });
    connect(&model_.historyPreview(), &HistoryPreviewStore::changed, this, [this] {
        updateHistoryBanner();
        updateViewportLayer();
    });
    connect(&model_.hostedProjectsStore(), &HostedProjectsStore::hostedProjectsChanged, this,
            [this] { updateHistoryBanner(); });
    // The viewport was built from the current state above, so it needs only its visibility here,
    // while the spinner and banner have had no update yet.
    updateSpinner();
    updateHistoryBanner();
    viewportLayer_->setVisible(canLaunchViewport());
}

GameViewPane::~GameViewPane() {
    // The host view lives on in the session's store.
    if (viewportLayer_ != nullptr) RuntimeViewport::dismantleView(*viewportLayer_);
}

void GameViewPane::setCommentHooks(ViewportCommentHooks hooks) {
    commentHooks_ = std::move(hooks);
    updateViewportLayer();
}

// A blank stage URL leaves nothing to wait for, so the viewport may launch at once. With a remote
// stage the model decides when it may start.
bool GameViewPane::canLaunchViewport() const {
    return blank(model_.configuration().remoteStageURL) || model_.viewportMayStart();
}

// Gathers model state, viewport controls and comment hooks into one value, then attaches the
// callbacks. It is built anew on each call, so a caller sees the state of that moment;
// updateViewportLayer() relies on this when it asks whether the scope has moved.
RuntimeViewport GameViewPane::runtimeViewport() {
    RuntimeViewport viewport;
    viewport.configuration = model_.viewportConfiguration();
    viewport.hostStore = &model_.session().runtimeViewportHost();
    viewport.projectId = model_.projectId();
    viewport.authToken = model_.vornSessionToken();
    const EditorSimulationSnapshot& simulation = model_.simulationPresentation().snapshot();
    viewport.simulationPlaying = simulation.state == EditorSimulationState::playing;
    viewport.simulationReset = simulation.reset;
    viewport.simulationCommandSerial = simulation.commandSerial;
    viewport.simulationCommandIssuedAtNanoseconds = simulation.issuedAtNanoseconds;
    viewport.sceneLoading = model_.viewportProjectTransitionInFlight();
    viewport.preserveLastFrameDuringLoading = model_.preservesViewportFrameDuringTransition();
    const ViewportControls& controls = model_.session().viewport().controls();
    viewport.cameraMode = controls.cameraMode;
    viewport.transformTool = controls.transformTool;
    viewport.transformSpace = controls.transformSpace;
    viewport.selectedPaths = controls.selectedPaths;
    viewport.frameTarget = controls.frameTarget;
    viewport.frameSerial = controls.frameSerial;
    viewport.propertyPreviewSerial = controls.propertyPreviewSerial;
    viewport.propertyPreviews = controls.propertyPreviews;
    viewport.snapSettingsLine = model_.snapSettingsLine();
    // The debug overlays belong to panes that are not built yet: off until they are.
    if (commentHooks_.commentToolActive) viewport.commentToolActive = commentHooks_.commentToolActive();
    if (commentHooks_.reviewCommentAnchors) viewport.reviewCommentAnchors = commentHooks_.reviewCommentAnchors();
    // The host view keeps these after this pane is gone (it lives on in the
    // session's store): they hold the model, which owns that store, and
    // reach the pane only through a guarded pointer.
    EditorModel& model = model_;
    // QPointer turns null when the pane is destroyed, which is why each callback that uses the
    // pane tests it first.
    const QPointer<GameViewPane> pane(this);
    // The hover preview has the size of what is dragged, as the drop will.
    viewport.dropBoundsForPayload = [pane](const std::string& payload) {
        // Without a pane or an installed bounds function the viewport gets default bounds.
        // handleSceneDrop() falls back the same way, so preview and drop agree.
        return pane && pane->payloadDrops_.bounds ? pane->payloadDrops_.bounds(payload) : EditorViewportDropBounds{};
    };
    viewport.onSceneDrop = [pane](const std::string& payload, const EditorViewportDropPlacement& placement) {
        if (pane) pane->handleSceneDrop(payload, placement);
    };
    // The model hears of each connection change, but the settle timer starts only on the first
    // connection this pane sees. The flag is never cleared, so a runtime that reconnects does not
    // emit viewportSettled() again. The scheduler pointer is copied into the callback to avoid
    // reaching through the pane for it.
    viewport.onConnectionChanged = [&model, pane, scheduler = services_.scheduler](bool connected) {
        model.viewportConnectionChanged(connected);
        if (!connected || !pane || pane->firstConnectionSeen_) return;
        pane->firstConnectionSeen_ = true;
        scheduler->postAfter(kSettleDelay, [pane] {
            // The pane is tested again because it may have been destroyed during the delay.
            if (pane) emit pane->viewportSettled();
        });
    };
    viewport.onSelection = [&model, pane](const std::vector<std::string>& paths) {
        // An installed hook takes over the pick completely: the model's selection then changes
        // only if the hook does it.
        if (pane && pane->commentHooks_.handleSelection) return pane->commentHooks_.handleSelection(paths);
        // The whole selection: inspector snapshot and this user's presence too.
        model.select(paths, false);
    };
    // Goes straight to the model, so a transform finished after the pane is gone still gets
    // through.
    viewport.onTransformCommit = [&model](const std::string& entityPath, const std::string& propertyName,
                                          const std::vector<double>& values, const std::string& previewSessionId,
                                          bool final, bool duplicateRequested) {
        model.handleViewportTransformCommit(entityPath, propertyName, values, previewSessionId, final,
                                            duplicateRequested);
    };
    viewport.onReviewCommentMarkers = [&model](const std::vector<EditorReviewCommentMarker>& markers) {
        model.session().viewportCommentMarkers().setMarkers(markers);
    };
    return viewport;
}

// Entry point for state changes. A pane that may not launch skips the scope test and is hidden at
// once by applyViewportLayer().
void GameViewPane::updateViewportLayer() {
    // A running viewport whose scope moved is re-pointed after the model's
    // turn. A step that moves the scope on purpose (a history preview, its
    // exit, a scene opened in place) re-opens the viewport itself once the
    // state it publishes is in place; re-opening here as well, as soon as
    // the first of that state is published, would open the same scope twice
    // and the runtime would reconnect twice. A move the model left to the
    // pane is applied then.
    if (canLaunchViewport() && runtimeViewport().movesOpenScope()) {
        // Several signals in one turn share a single posted update. Nothing is lost by dropping
        // the later ones, as the posted call reads the state afresh when it runs.
        if (viewportUpdateDeferred_) return;
        viewportUpdateDeferred_ = true;
        services_.scheduler->postAfter(0, [pane = QPointer<GameViewPane>(this)] {
            if (!pane) return;
            // Cleared before applying, so a change raised by the update itself can post another
            // one.
            pane->viewportUpdateDeferred_ = false;
            pane->applyViewportLayer();
        });
        return;
    }
    applyViewportLayer();
}

void GameViewPane::applyViewportLayer() {
    const bool launch = canLaunchViewport();
    viewportLayer_->setVisible(launch);
    // While launching is not allowed the container is only hidden and gets no new value; the next
    // call that finds launching allowed brings it up to date.
    if (launch) runtimeViewport().updateView(*viewportLayer_);
}

void GameViewPane::updateSpinner() {
    spinner_->setVisible(model_.preserveViewportDuringTransition() && !model_.seamlessWorkspaceTransitionInFlight());
}

// Runs on preview changes and on project list changes, so it must cope with no preview: the banner
// is then hidden and keeps its old texts until the next preview replaces them.
void GameViewPane::updateHistoryBanner() {
    const auto& preview = model_.workspaceHistoryPreview();
    historyBanner_->setVisible(preview.has_value());
    if (!preview) return;
    const bool loading = model_.workspaceHistoryPreviewLoading();
    auto* title = historyBanner_->findChild<QLabel*>(QStringLiteral("historyTitle"));
    auto* metadata = historyBanner_->findChild<QLabel*>(QStringLiteral("historyMetadata"));
    title->setText(QString::fromStdString((loading ? "Loading " : "Viewing ") + historyPreviewTitle(preview->item)));
    metadata->setText(QString::fromStdString(loading ? std::string("Read-only while the earlier revision loads")
                                                     : historyPreviewMetadata(preview->item)));
    // A viewer may look at an earlier revision but not restore it; the role
    // comes with the project list, which may arrive while the banner shows.
    historyBanner_->findChild<QPushButton*>(QStringLiteral("historyRestore"))
        ->setEnabled(!loading && model_.workspaceHistory().canRestoreWorkspaceHistory());
    // New texts can change the banner's size hint, so the layers are placed again. The null event
    // marks a call that Qt did not make, and resizeEvent() then skips the base class.
    resizeEvent(nullptr);
}

// Carries out a drop made inside the viewport. routeViewportDrop() either gives a status text,
// which is shown and ends the placing, or a target with an optional position for the window's
// place function.
void GameViewPane::handleSceneDrop(const std::string& payload, const EditorViewportDropPlacement& placement) {
    const EditorViewportDropBounds bounds =
        payloadDrops_.bounds ? payloadDrops_.bounds(payload) : EditorViewportDropBounds{};
    const ViewportDropRoute route = routeViewportDrop(bounds, placement, model_.addPrimParentPath());
    // The count of admitted placements is the only sign of success here, as place() returns
    // nothing. If it is 7 before and 8 after, something was placed and the notice may show; if it
    // is still 7, the notice is withheld and the preview is discarded below.
    const std::uint64_t placedBefore = model_.editQueue().admittedPlacements();
    if (!route.status.empty()) {
        model_.setStatus(route.status);
    } else if (payloadDrops_.place) {
        if (route.selectTarget) model_.select(route.target, false);
        payloadDrops_.place(payload, route.target, route.initialTranslation);
        if (!route.placedNotice.empty() && model_.editQueue().admittedPlacements() != placedBefore) {
            model_.setStatus(route.placedNotice);
        }
    }
    // The viewport keeps its preview of a valid drop until the placed object
    // arrives; a drop that placed nothing (refused, or a material applied to
    // what is there) must not leave it standing.
    if (bounds.targetOnly || model_.editQueue().admittedPlacements() == placedBefore) {
        // The store may have no host view, in which case there is no preview to discard.
        if (RuntimeViewportHost* host = model_.session().runtimeViewportHost().hostView()) host->discardDropPreview();
    }
}

// Places the layers by hand, as the pane has no layout. The first five cover the whole pane; the
// spinner sits 14 from the left and bottom edges, and the banner is centred 18 above the bottom.
void GameViewPane::resizeEvent(QResizeEvent* event) {
    if (event != nullptr) QWidget::resizeEvent(event);
    for (QWidget* layer : {static_cast<QWidget*>(viewportLayer_), commentOverlay_, dropHighlight_, storeOverlay_,
                           agentPrompt_}) {
        layer->setGeometry(rect());
    }
    const QSize spinnerSize = spinner_->sizeHint();
    spinner_->setGeometry(14, height() - 14 - spinnerSize.height(), spinnerSize.width(), spinnerSize.height());
    // The banner keeps 14 free on both sides up to a width of 620. A pane 800 wide gives 620 at x
    // = 90, one 400 wide gives 372 at x = 14, and below 28 the width stops at 0 instead of going
    // negative.
    const int bannerWidth = std::min(620, std::max(0, width() - 28));
    const int bannerHeight = historyBanner_->sizeHint().height();
    historyBanner_->setGeometry((width() - bannerWidth) / 2, height() - 18 - bannerHeight, bannerWidth, bannerHeight);
}

void GameViewPane::setDropTargeted(bool targeted) { dropHighlight_->setVisible(targeted); }

void GameViewPane::dragEnterEvent(QDragEnterEvent* event) {
    // Returning without accepting tells Qt the pane does not want this drag, so no drop follows
    // and the highlight stays off. Passing this test is no promise: the window's handler can still
    // refuse the data in dropEvent().
    if (!event->mimeData()->hasUrls() && !event->mimeData()->hasText()) return;
    setDropTargeted(true);
    event->acceptProposedAction();
}

void GameViewPane::dragLeaveEvent(QDragLeaveEvent*) { setDropTargeted(false); }

// Qt sends no leave event after a drop, so the highlight has to be taken down here as well.
void GameViewPane::dropEvent(QDropEvent* event) {
    // Dropped content goes under the prim new prims go under (the selected
    // editable prim, else "/World").
    setDropTargeted(false);
    // With no handler installed, or when the handler returns false, the drop is ignored and the
    // drag source learns that it was not taken.
    if (sceneDrop_ && event->mimeData() != nullptr && sceneDrop_(*event->mimeData(), model_.addPrimParentPath())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

}  // namespace tovel::editor
