#pragma once

// The Store previews: items placed in the scene before they were added to
// the project. The toolbar's button ("Store Previews 3") opens the sheet,
// which lists every previewed item with "Add" and offers "Add All"; the
// overlay over the viewport offers "Add" and removal for the selected
// preview. Each action closes the sheet before it calls the model.

#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QToolButton>
#include <QWidget>

#include "apps/usd_editor/records/store_records.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tovel::editor {

// What the views call (the window lends the model's operations).
struct StorePreviewActions {
    // Queues one item's import and the switch of its usages; false when
    // nothing could be queued.
    std::function<bool(const CartItem&)> enqueueStoreItemPurchase;
    std::function<void()> submitNextOperation;
    std::function<void(std::string)> setStatus;
    std::function<void(const std::vector<CartItem>&)> buyStoreCartItems;
    std::function<void(const StoreScenePreview&)> buyStorePreview;
    std::function<void(const StoreScenePreview&)> cancelStorePreview;
    // Forgets which preview the viewport focuses on.
    std::function<void()> clearStorePreviewFocus;
};

// Window-modal, 460 wide and at least 260 high; rebuilt from the items it
// is given.
class StorePreviewsSheet : public QDialog {
    Q_OBJECT
public:
    StorePreviewsSheet(std::vector<CartItem> items, StorePreviewActions actions, QWidget* parent = nullptr);
    const std::vector<CartItem>& items() const { return items_; }
    // The row's "Add", by item URI; null when there is no such row.
    QPushButton* addButton(const std::string& uri) const;
    QPushButton* addAllButton() const { return addAll_; }

private:
    void add(const CartItem& item);
    void addAll();

    std::vector<CartItem> items_;
    StorePreviewActions actions_;
    QPushButton* addAll_ = nullptr;
};

// Absent (hidden) while nothing is previewed; its label follows the count.
class StorePreviewsToolbarButton : public QToolButton {
    Q_OBJECT
public:
    StorePreviewsToolbarButton(std::function<std::vector<CartItem>()> cartItems, StorePreviewActions actions,
                               QWidget* parent = nullptr);
    // Reads the cart items again (after each stage change).
    void refresh();
    // Whether anything is previewed. In a toolbar the button cannot show
    // itself (the toolbar's action decides), so its host reads this.
    bool present() const { return present_; }
    // The open sheet, or null.
    StorePreviewsSheet* sheet() const { return sheet_; }
    void openSheet();

private:
    std::function<std::vector<CartItem>()> cartItems_;
    StorePreviewActions actions_;
    StorePreviewsSheet* sheet_ = nullptr;
    bool present_ = false;
};

// A translucent panel over the viewport for one preview: its name, "Preview",
// "Add" and a remove button. The parent places it (storePreviewOverlayCenterY).
class StorePreviewPurchaseOverlay : public QWidget {
    Q_OBJECT
public:
    StorePreviewPurchaseOverlay(StorePreviewActions actions, QWidget* parent = nullptr);
    void setPreview(const StoreScenePreview& preview);
    const StoreScenePreview& preview() const { return preview_; }
    QPushButton* addButton() const { return add_; }
    QToolButton* removeButton() const { return remove_; }
    // Centres itself in its parent where the placement rule says.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StorePreviewActions actions_;
    StoreScenePreview preview_;
    QLabel* name_ = nullptr;
    QPushButton* add_ = nullptr;
    QToolButton* remove_ = nullptr;
};

}  // namespace tovel::editor
