/*
 * Decides what the inspector shows and keeps it in step with the model. Change signals from the
 * model and its stores lead to scheduleRefresh(), which folds a burst of them into one queued
 * refresh(). refresh() then picks one of three pages, a centred message, the asset page or the
 * scrolling object column, and fills it from the model's current state. Nothing is patched from
 * signal arguments, so a refresh can run at any time and as often as needed. Badges and cards are
 * rebuilt just where their list has changed, which keeps the widgets the user is working in.
 */
#include "apps/usd_editor/inspector/inspector_pane.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "apps/usd_editor/inspector/asset_inspector_page.hpp"
#include "apps/usd_editor/inspector/asset_inspector_parts.hpp"
#include "apps/usd_editor/inspector/asset_picker_state.hpp"
#include "apps/usd_editor/inspector/attributes_section.hpp"
#include "apps/usd_editor/inspector/component_card.hpp"
#include "apps/usd_editor/inspector/store_item_inspector.hpp"
#include "apps/usd_editor/inspector/world_settings_section.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

InspectorPane::InspectorPane(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("InspectorPane"));
    stack_ = new QStackedLayout(this);

    messagePage_ = new QWidget(this);
    auto* messageLayout = new QVBoxLayout(messagePage_);
    messageLayout->addStretch(1);
    auto* progress = new QProgressBar(messagePage_);
    // Equal minimum and maximum put a QProgressBar in its busy mode, which shows activity without
    // a percentage.
    progress->setRange(0, 0);
    progress->setMaximumWidth(80);
    progress->setTextVisible(false);
    spinner_ = progress;
    messageLayout->addWidget(spinner_, 0, Qt::AlignHCenter);
    message_ = new QLabel(messagePage_);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setForegroundRole(QPalette::PlaceholderText);
    messageLayout->addWidget(message_);
    messageLayout->addStretch(1);
    stack_->addWidget(messagePage_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The column is resized to the viewport, so wide content has to wrap or shrink instead of
    // scrolling sideways.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_ = new QWidget(scroll_);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto* header = new QWidget(column_);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    title_ = new QLabel(header);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    subtitle_ = new QLabel(header);
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    subtitle_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    top->addLayout(titles, 1);
    add_ = new QToolButton(header);
    add_->setText(QStringLiteral("+"));
    add_->setFixedSize(22, 22);
    add_->setToolTip(QStringLiteral("Add component"));
    add_->setAccessibleName(QStringLiteral("Add component"));
    add_->setPopupMode(QToolButton::InstantPopup);
    // Starts empty; refreshHeader() fills it with the component types that can be added.
    add_->setMenu(new QMenu(add_));
    top->addWidget(add_, 0, Qt::AlignTop);
    headerLayout->addLayout(top);
    badgeRow_ = new QWidget(header);
    auto* badgeLayout = new QHBoxLayout(badgeRow_);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->setSpacing(8);
    // The stretch stays the last item, because refreshHeader() inserts badges in front of it; that
    // keeps them packed to the left.
    badgeLayout->addStretch(1);
    headerLayout->addWidget(badgeRow_);
    instance_ = new QCheckBox(QStringLiteral("Instance"), header);
    instance_->setToolTip(QStringLiteral("Toggle OpenUSD instanceable metadata on this prim"));
    headerLayout->addWidget(instance_);
    column->addWidget(header);

    // The callback looks up the hook in state_ when it runs, so the hook may be set after
    // construction, or not at all.
    storePreview_ = new StorePreviewPanel(
        model, [this] {
            if (state_.clearStorePreviewFocus) state_.clearStorePreviewFocus();
        },
        column_);
    storePreview_->hide();
    column->addWidget(storePreview_);
    refusal_ = new QLabel(column_);
    refusal_->setWordWrap(true);
    refusal_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(refusal_);
    world_ = new WorldSettingsSection(model, column_);
    column->addWidget(world_);
    componentsNote_ = new QLabel(column_);
    componentsNote_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(componentsNote_);
    cardsBox_ = new QWidget(column_);
    cardsLayout_ = new QVBoxLayout(cardsBox_);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(14);
    column->addWidget(cardsBox_);
    attributes_ = new AttributesSection(model, state_, column_);
    column->addSpacing(4);
    column->addWidget(attributes_);
    column->addStretch(1);
    scroll_->setWidget(column_);
    stack_->addWidget(scroll_);
    // The window's one open asset picker: every field below finds it here.
    new AssetPickerState(this);
    assetPage_ = new AssetInspectorPage(model, this);
    stack_->addWidget(assetPage_);

    // Reads the inspected prim at the click, and does nothing if there is none by then. clicked()
    // does not fire for the setChecked() in refreshHeader().
    connect(instance_, &QCheckBox::clicked, this, [this](bool on) {
        if (const auto& prim = model_.sessionState().inspector().sceneSnapshot().prim) {
            model_.setPrimInstanceable(prim->path, on);
        }
    });

    // Whatever refresh() reads needs a signal in this list, or the pane would show old data until
    // something else changed. Passing this as context drops the connections when the pane is
    // destroyed.
    InspectorTargetState& inspector = model.session().inspector();
    const auto refreshLater = [this] { scheduleRefresh(); };
    connect(&inspector, &InspectorTargetState::sceneSnapshotChanged, this, refreshLater);
    connect(&inspector, &InspectorTargetState::targetChanged, this, refreshLater);
    connect(&model.draftsStore(), &DraftsStore::draftsChanged, this, refreshLater);
    connect(&model.draftsStore(), &DraftsStore::worldDraftsChanged, this, refreshLater);
    connect(&model.livePropertyPreviewStore(), &LivePropertyPreviewStore::valuesChanged, this, refreshLater);
    connect(&model, &EditorModel::stageApplied, this, refreshLater);
    connect(&model, &EditorModel::transitionStateChanged, this, refreshLater);
    connect(&model, &EditorModel::initialStageLoadInFlightChanged, this, refreshLater);
    connect(&model, &EditorModel::layerPaneLayersChanged, this, refreshLater);
    connect(&model, &EditorModel::resolvingAssetPointersChanged, this, refreshLater);
    connect(&model.presentation(), &EditorPresentationStore::selectedAssetChanged, this, refreshLater);
    connect(&model.clientDocument(), &EditorClientDocumentState::snapshotChanged, this, refreshLater);
    connect(&model.stageStore(), &StageStore::stageAssigned, this, refreshLater);
    // The asset side's own inputs: uploads, the shown preview's refresh,
    // pending class settings and the fake settings switch.
    connect(&model.projectAssetUploadStore(), &ProjectAssetUploadStore::uploadsChanged, this, refreshLater);
    connect(assetPage_, &AssetInspectorPage::previewStateChanged, this, refreshLater);
    connect(&model.pendingAssets(), &PendingAssetsStore::pendingAssetDescriptorSettingEditsChanged, this,
            refreshLater);
    connect(&model, &EditorModel::settingsChanged, this, refreshLater);
    connect(&model.presentation(), &EditorPresentationStore::inspectorRecordChanged, this, refreshLater);
    // The first fill runs directly, so the pane has a proper page before the event loop turns.
    refresh();
}

bool InspectorPane::showsAssetPage() const { return stack_->currentWidget() == assetPage_; }

bool InspectorPane::showsCentredMessage() const { return stack_->currentWidget() == messagePage_; }

// Reads the texts back from the labels, which lets refreshHeader() compare against what is really
// on screen without a second copy.
std::vector<QString> InspectorPane::badges() const {
    std::vector<QString> texts;
    for (const QLabel* badge : badges_) texts.push_back(badge->text());
    return texts;
}

// Returns the first card of that type, or null. refreshCards() uses it to find the cards it can
// keep.
ComponentCard* InspectorPane::card(const std::string& componentType) const {
    for (ComponentCard* card : cards_) {
        if (card->componentType() == componentType) return card;
    }
    return nullptr;
}

// The shown page may depend on the hooks, so it is refreshed, but through the queue like any other
// change.
void InspectorPane::setAssetInspectorHooks(AssetInspectorHooks hooks) {
    assetPage_->setHooks(std::move(hooks));
    scheduleRefresh();
}

// Five signals in one event-loop turn give one refresh: the first sets the flag and queues the
// call, and the other four return at once.
void InspectorPane::scheduleRefresh() {
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [pane = QPointer(this)] {
            // A direct refresh() in the meantime clears the flag, and the queued call then has
            // nothing left to do. The QPointer covers a pane that was deleted before the call ran.
            if (pane && pane->refreshScheduled_) pane->refreshNow();
        },
        Qt::QueuedConnection);
}

void InspectorPane::refreshNow() {
    refreshScheduled_ = false;
    refresh();
}

void InspectorPane::showMessage(const QString& text, bool loading) {
    message_->setText(text);
    spinner_->setVisible(loading);
    stack_->setCurrentWidget(messagePage_);
}

// The checks run in order of priority and each one that applies returns: connecting or reloading,
// a selected asset, the first stage load, no prim, and last the object column. Moving one changes
// which page wins when several apply.
void InspectorPane::refresh() {
    // Also cleared for direct calls, so a refresh already queued is skipped and the next signal
    // can queue a new one.
    refreshScheduled_ = false;
    // A seamless workspace switch keeps the old stage's inspector on screen.
    if (!model_.seamlessWorkspaceTransitionInFlight() &&
        (model_.projectConnectionInFlight() || model_.stageRefreshInFlight())) {
        showMessage(QString::fromStdString(model_.projectLoadingMessage()), true);
        return;
    }
    // Tested before the initial stage load, so a selected asset can be inspected while the scene
    // is still loading.
    if (const auto& selected = model_.presentation().selectedAsset()) {
        // show() reports whether the page could present the selection; if not, a message replaces
        // it and not the object column.
        if (assetPage_->show(*selected)) {
            stack_->setCurrentWidget(assetPage_);
            return;
        }
        showMessage(QStringLiteral("No project asset selected"), false);
        return;
    }
    if (model_.initialStageLoadInFlight()) {
        showMessage(QStringLiteral("Loading scene…"), true);
        return;
    }
    const EditorSelectionSnapshot& snapshot = model_.sessionState().inspector().sceneSnapshot();
    // Without a prim, the stage itself tells the two cases apart: no root prims and no prims means
    // nothing is loaded, anything else means nothing is selected.
    if (!snapshot.prim) {
        const StageInspection& stage = model_.stage();
        showMessage(stage.rootPrims.empty() && stage.prims.empty() ? QStringLiteral("No stage loaded")
                                                                   : QStringLiteral("Select an object"),
                    false);
        return;
    }
    const UsdPrimDetail& prim = *snapshot.prim;
    refreshHeader(snapshot, prim);
    storePreview_->setVisible(snapshot.storePreview.has_value());
    if (snapshot.storePreview) storePreview_->configure(*snapshot.storePreview);
    const bool proxy = prim.instanceProxy.value_or(false);
    refusal_->setVisible(proxy);
    if (proxy) refusal_->setText(QString::fromStdString(model_.instanceProxyRefusalStatus(prim.path)));
    // World settings replace the cards when /World is inspected alone. With two or more entities
    // selected, /World is treated like any other prim and the shared components are shown.
    const bool world = prim.path == "/World" && snapshot.entityPaths.size() < 2;
    world_->setVisible(world);
    if (world) world_->refresh();
    // Runs for the world prim too, although the box is then hidden, so cards_ keeps matching the
    // snapshot.
    refreshCards(snapshot, prim);
    cardsBox_->setVisible(!world);
    // The note explains an empty card area. No entity paths gives "No components on this object";
    // paths with an empty component list give "No components in common"; the world prim shows no
    // note.
    if (world || (!snapshot.entityPaths.empty() && !snapshot.components.empty())) {
        componentsNote_->hide();
    } else {
        componentsNote_->setText(snapshot.entityPaths.empty() ? QStringLiteral("No components on this object")
                                                              : QStringLiteral("No components in common"));
        componentsNote_->show();
    }
    attributes_->refresh(prim);
    // Switched last, when the column is already filled, so a page coming back from a message does
    // not show the previous object.
    stack_->setCurrentWidget(scroll_);
    // Another object starts at its header: the offset the last one was read
    // at means nothing for it (a new prim's cards would push it out of view).
    if (prim.path != shownPrimPath_) {
        // Changed nowhere else in this function, so refreshing the same prim, or returning to it
        // from a message or an asset, keeps the scroll position.
        shownPrimPath_ = prim.path;
        scroll_->verticalScrollBar()->setValue(0);
    }
}

// Fills the title, badges, add menu and instance box. With two or more entities selected it
// describes the selection as a whole and not the one prim passed in.
void InspectorPane::refreshHeader(const EditorSelectionSnapshot& snapshot, const UsdPrimDetail& prim) {
    const bool multiple = snapshot.entityPaths.size() >= 2;
    title_->setText(multiple ? QString::number(snapshot.entityPaths.size()) + QStringLiteral(" Selected")
                             : QString::fromStdString(prim.name));
    subtitle_->setText(multiple ? QStringLiteral("Common inspector properties") : QString::fromStdString(prim.path));

    std::vector<QString> wanted;
    const bool preview = snapshot.storePreview.has_value();
    if (multiple) {
        wanted.push_back(QStringLiteral("multi-selection"));
    } else {
        wanted.push_back(prim.typeName.empty() ? QStringLiteral("Prim") : QString::fromStdString(prim.typeName));
        for (const std::string& badge : prim.badges) {
            // These two get no badge, but payload still counts further down when deciding whether
            // to offer the instance box.
            if (badge != "override" && badge != "payload") wanted.push_back(QString::fromStdString(badge));
        }
        // Adds the badge for a store preview unless the prim already lists it, so it does not
        // appear twice.
        if (preview && std::find(prim.badges.begin(), prim.badges.end(), "preview") == prim.badges.end()) {
            wanted.push_back(QStringLiteral("preview"));
        }
    }
    // Texts and order both count. Unchanged badges keep their labels, which avoids rebuilding the
    // row on every refresh.
    if (badges() != wanted) {
        for (QLabel* badge : badges_) delete badge;
        badges_.clear();
        auto* layout = static_cast<QHBoxLayout*>(badgeRow_->layout());
        for (const QString& text : wanted) {
            badges_.push_back(makeInspectorBadge(text, badgeRow_));
            // The badge was just appended, so size - 1 is its own position: the first goes to 0,
            // the second to 1, and the trailing stretch moves along behind them.
            layout->insertWidget(static_cast<int>(badges_.size()) - 1, badges_.back());
            badges_.back()->show();
        }
    }

    const bool proxy = prim.instanceProxy.value_or(false);
    QMenu* menu = add_->menu();
    // clear() deletes the actions the menu owns, so old entries and their handlers do not pile up
    // over many refreshes.
    menu->clear();
    for (const UsdComponent& component : snapshot.availableCatalog) {
        // Copied for the handler, because the snapshot this loop reads may have been replaced when
        // the action is triggered.
        const std::string type = component.type;
        menu->addAction(QString::fromStdString(type), this, [this, type] { model_.addComponent(type); });
    }
    // Adding needs a target entity and at least one type to offer, and is closed for store
    // previews and instance proxies.
    add_->setEnabled(!snapshot.entityPaths.empty() && !snapshot.availableCatalog.empty() && !preview && !proxy);

    const bool hasReference = std::find(prim.badges.begin(), prim.badges.end(), "reference") != prim.badges.end() ||
                              std::find(prim.badges.begin(), prim.badges.end(), "payload") != prim.badges.end();
    // Offered for a single object that already has the metadata set, true or false, or that has a
    // reference or payload badge. A plain prim with neither does not show it.
    instance_->setVisible(snapshot.entityPaths.size() <= 1 && !proxy && (prim.instanceable.has_value() || hasReference));
    instance_->setEnabled(!preview);
    // Keeps the box from announcing a change while it is merely brought in line with the prim; an
    // unset value shows as unchecked.
    const QSignalBlocker blocker(instance_);
    instance_->setChecked(prim.instanceable.value_or(false));
}

// Leaves cards_ with one card per snapshot component, in the same order, then refreshes them all.
// Widgets are created, moved or deleted just when the list of types changes.
void InspectorPane::refreshCards(const EditorSelectionSnapshot& snapshot, const UsdPrimDetail& prim) {
    std::vector<std::string> types;
    for (const UsdComponent& component : snapshot.components) types.push_back(component.type);
    // Compared in order, so a pure reorder counts as a change. Going from A, B, C to C, A, D keeps
    // the cards of C and A, creates D and deletes B.
    if (types != cardTypes_) {
        // Cards of types still present are kept and moved into the new order.
        std::vector<ComponentCard*> kept;
        for (const UsdComponent& component : snapshot.components) {
            ComponentCard* existing = card(component.type);
            if (existing) {
                // Taking a kept card out of cards_ leaves just the unwanted ones there for
                // deletion. It also means a type that occurs twice cannot claim the same card
                // twice.
                cards_.erase(std::find(cards_.begin(), cards_.end(), existing));
            } else {
                existing = new ComponentCard(model_, state_, component, cardsBox_);
            }
            kept.push_back(existing);
        }
        for (ComponentCard* gone : cards_) delete gone;
        cards_ = std::move(kept);
        // All cards leave the layout first, because adding them again one by one is what puts them
        // in the new order.
        for (ComponentCard* card : cards_) cardsLayout_->removeWidget(card);
        for (ComponentCard* card : cards_) {
            cardsLayout_->addWidget(card);
            card->show();
        }
        cardTypes_ = types;
    }
    // Store previews and instance proxies are shown, but their cards are disabled.
    const bool editable = !snapshot.storePreview && !prim.instanceProxy.value_or(false);
    for (std::size_t index = 0; index < cards_.size(); ++index) {
        // Pairs card and component by index, which holds because cards_ was built in snapshot
        // order and cardTypes_ has just been checked against it.
        cards_[index]->refresh(snapshot.components[index], snapshot.components, editable);
    }
}

}  // namespace tovel::editor
