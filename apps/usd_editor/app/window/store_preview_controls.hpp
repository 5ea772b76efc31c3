#pragma once

// Places the Store previews in the window: the toolbar's "Store Previews"
// button (with its sheet) and, while the selection or the last placement
// names a Store preview, the purchase overlay over the viewport. Both follow
// the stage and the selection as they change.

#include <QObject>

namespace tovel::editor {

class ContentView;
class EditorModel;
class StorePreviewPurchaseOverlay;
class StorePreviewsToolbarButton;
struct StorePreviewActions;

class StorePreviewControls : public QObject {
    Q_OBJECT
public:
    // `viewportPane` hosts the overlay; the toolbar takes the button.
    StorePreviewControls(EditorModel& model, ContentView& content, QWidget& viewportPane);

    StorePreviewsToolbarButton& toolbarButton() const { return *button_; }
    StorePreviewPurchaseOverlay& overlay() const { return *overlay_; }
    // Reads the cart and the active preview again.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StorePreviewActions actions();

    EditorModel& model_;
    ContentView& content_;
    QWidget& viewportPane_;
    StorePreviewsToolbarButton* button_ = nullptr;
    StorePreviewPurchaseOverlay* overlay_ = nullptr;
};

}  // namespace tovel::editor
