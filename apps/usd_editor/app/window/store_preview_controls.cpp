/*
 * Connects the preview button and the purchase overlay to the model and the window. Signals from
 * the stage, the client document and the selection all lead to refresh, which takes no arguments
 * and reads the current state again, so it does not matter which of them comes first. What the two
 * widgets can do is passed to them as the closures built in actions(). An event filter on the
 * viewport pane keeps a visible overlay in place when the pane is resized or shown.
 */
#include "apps/usd_editor/app/window/store_preview_controls.hpp"

#include <QEvent>

#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/asset_browser/views/store_previews.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

StorePreviewControls::StorePreviewControls(EditorModel& model, ContentView& content, QWidget& viewportPane)
    : QObject(&viewportPane), model_(model), content_(content), viewportPane_(viewportPane) {
    // The button gets a function instead of a list, so it can ask for the cart as it is at that
    // moment.
    button_ = new StorePreviewsToolbarButton([&model] { return model.stage().cartItems; }, actions());
    content_.toolbar().setTrailingItem(EditorToolbar::TrailingItem::storePreviews, button_);
    overlay_ = new StorePreviewPurchaseOverlay(actions(), &viewportPane_);
    overlay_->hide();
    viewportPane_.installEventFilter(this);
    StageStore& stage = model_.stageStore();
    connect(&stage, &StageStore::stageAssigned, this, &StorePreviewControls::refresh);
    connect(&stage, &StageStore::stageApplied, this, &StorePreviewControls::refresh);
    // The preview's prim is looked up in the stage index, which follows the
    // published client document, not the stage assignment: a placement
    // shows only once the document that holds its prim is out.
    connect(&model_.clientDocument(), &EditorClientDocumentState::snapshotChanged, this,
            &StorePreviewControls::refresh);
    SceneSelectionState& selection = model_.session().sceneSelection();
    connect(&selection, &SceneSelectionState::pathsChanged, this, &StorePreviewControls::refresh);
    connect(&selection, &SceneSelectionState::primaryPathChanged, this, &StorePreviewControls::refresh);
    // Shows the state that already holds at construction, which no signal will announce.
    refresh();
}

// The closures refer to the model and to this object without owning them, so they may be called
// only while both exist. Each call builds a new set, so the button and the overlay do not share
// one.
StorePreviewActions StorePreviewControls::actions() {
    StorePreviewActions actions;
    EditorModel& model = model_;
    actions.enqueueStoreItemPurchase = [&model](const CartItem& item) {
        return model.storeOperations().enqueueStoreItemPurchase(item);
    };
    actions.submitNextOperation = [&model] { model.submitNextOperation(); };
    actions.setStatus = [&model](std::string status) { model.setStatus(std::move(status)); };
    actions.buyStoreCartItems = [&model](const std::vector<CartItem>& items) { model.buyStoreCartItems(items); };
    actions.buyStorePreview = [&model](const StoreScenePreview& preview) { model.buyStorePreview(preview); };
    actions.cancelStorePreview = [&model](const StoreScenePreview& preview) { model.cancelStorePreview(preview); };
    actions.clearStorePreviewFocus = [this] {
        // Writing the state emits nothing here, so the refresh is called by hand to drop an
        // overlay that was shown only because of this path.
        content_.mutableState().storePreviewFocusPath.reset();
        refresh();
    };
    return actions;
}

// May be called at any time and repeatedly; with nothing changed it only raises and places the
// overlay again.
void StorePreviewControls::refresh() {
    button_->refresh();
    content_.toolbar().setTrailingItemVisible(EditorToolbar::TrailingItem::storePreviews, button_->present());
    const std::optional<StoreScenePreview> preview = content_.activeStorePreview();
    if (!preview) {
        overlay_->hide();
        return;
    }
    // An equal preview is not set again on a visible overlay, so unrelated signals leave it as it
    // is. isVisible() is also false while the pane itself is hidden, and then the preview is set
    // again even if equal.
    if (!overlay_->isVisible() || !(overlay_->preview() == *preview)) overlay_->setPreview(*preview);
    overlay_->show();
    overlay_->raise();
    overlay_->place();
}

bool StorePreviewControls::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &viewportPane_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        // A hidden overlay can be skipped, since refresh places it when it next shows it.
        if (overlay_->isVisible()) {
            overlay_->place();
            overlay_->raise();
        }
    }
    // The event is only observed; the pane still receives it.
    return QObject::eventFilter(watched, event);
}

}  // namespace tovel::editor
