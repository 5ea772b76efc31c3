// The Store previews' widgets offscreen: the toolbar button's label and
// presence, the sheet's rows, counts and texts, and the order of what "Add",
// "Add All" and the overlay's buttons do (the sheet closes first; a row
// whose import cannot be queued changes no status).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/asset_browser/views/store_previews.hpp"

namespace tovel::editor {
namespace {

CartItem cartItem(std::string name, std::string kind, std::vector<std::string> usages) {
    return {"store://" + name, name, std::move(kind), 2.0, std::move(usages)};
}

// Records each callback as a line of text, in call order. The callbacks capture this object's
// address, so it must stay in place and outlive every widget that was given them.
struct Calls {
    std::vector<std::string> log;
    bool queueable = true;
    QDialog* sheet = nullptr;

    StorePreviewActions actions() {
        StorePreviewActions a;
        // Evaluated when a callback runs, not when it is made. An entry that lacks the suffix
        // therefore shows that the sheet was already hidden at that moment, provided `sheet` was
        // set beforehand.
        auto open = [this] { return sheet && sheet->isVisible() ? " (sheet open)" : ""; };
        a.enqueueStoreItemPurchase = [this, open](const CartItem& item) {
            log.push_back("enqueue " + item.uri + open());
            return queueable;
        };
        a.submitNextOperation = [this] { log.push_back("submit"); };
        a.setStatus = [this](std::string status) { log.push_back("status " + status); };
        a.buyStoreCartItems = [this, open](const std::vector<CartItem>& items) {
            log.push_back("buy " + std::to_string(items.size()) + open());
        };
        a.buyStorePreview = [this](const StoreScenePreview& p) { log.push_back("buy preview " + p.primPath); };
        a.cancelStorePreview = [this](const StoreScenePreview& p) { log.push_back("cancel preview " + p.primPath); };
        a.clearStorePreviewFocus = [this] { log.push_back("clear focus"); };
        return a;
    }
};

// Searches nested children too, so row labels inside the scroll area are included.
std::vector<std::string> labelTexts(const QWidget& widget) {
    std::vector<std::string> texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
    }
    return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class StorePreviews : public ::testing::Test {
protected:
    // Made before any widget member.
    QApplication& application_ = widgetTestApplication();
    // The widgets under test are its children but live on the stack. They are destroyed before it
    // and leave its child list then, so it does not delete them a second time.
    QWidget window_;
};

TEST_F(StorePreviews, ToolbarButtonFollowsTheCart) {
    std::vector<CartItem> cart;
    Calls calls;
    // The cart is captured by reference, so changing it shows up at the next refresh() and not
    // before.
    StorePreviewsToolbarButton button([&] { return cart; }, calls.actions(), &window_);
    window_.show();
    EXPECT_FALSE(button.isVisible());
    cart = {cartItem("Crate", "mesh", {}), cartItem("Lamp", "mesh", {"/World/A", "/World/B"})};
    button.refresh();
    EXPECT_TRUE(button.isVisible());
    // Counts usages rather than items: the crate without usages counts as 1 and the lamp as 2,
    // which makes 3, while the sheet below holds 2 items.
    EXPECT_EQ(button.text(), QStringLiteral("Store Previews 3"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Add Store previews"));
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_NE(button.sheet(), nullptr);
    EXPECT_EQ(button.sheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(button.sheet()->items().size(), 2u);
    button.sheet()->reject();
    // The closed sheet is deleted through the event loop, so the pointer clears only once events
    // have been processed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button.sheet() == nullptr; }, 10000));
    cart.clear();
    button.refresh();
    EXPECT_FALSE(button.isVisible());
}

TEST_F(StorePreviews, SheetRowsAndTheirActions) {
    Calls calls;
    const std::vector<CartItem> cart{cartItem("Crate", "mesh", {}), cartItem("Red", "material", {"/World/A"}),
                                     cartItem("Glass", "Material", {"/World/B", "/World/C", "/World/D"})};
    {
        StorePreviewsSheet sheet(cart, calls.actions(), &window_);
        calls.sheet = &sheet;
        sheet.open();
        EXPECT_EQ(sheet.width(), 460);
        EXPECT_GE(sheet.minimumHeight(), 260);
        const std::vector<std::string> texts = labelTexts(sheet);
        for (const char* text : {"Store Previews", "Crate", "1 preview", "Red", "/World/A", "3 previews",
                                 "/World/B, /World/C, /World/D"}) {
            EXPECT_TRUE(contains(texts, text)) << text;
        }
        // Only "material" exactly gets the brush.
        EXPECT_EQ(sheet.findChildren<QLabel*>(QStringLiteral("paintbrush.fill")).size(), 1);
        // The crate, and the glass, whose kind is written with a capital.
        EXPECT_EQ(sheet.findChildren<QLabel*>(QStringLiteral("shippingbox.fill")).size(), 2);
        ASSERT_NE(sheet.addButton("store://Red"), nullptr);
        sheet.addButton("store://Red")->click();
        EXPECT_FALSE(sheet.isVisible());
    }
    // No "(sheet open)" after the enqueue entry: the sheet had closed before the item was queued.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"enqueue store://Red", "status Adding Red", "submit"}));

    calls.log.clear();
    calls.queueable = false;
    {
        StorePreviewsSheet sheet(cart, calls.actions(), &window_);
        calls.sheet = &sheet;
        sheet.open();
        sheet.addButton("store://Crate")->click();
        EXPECT_FALSE(sheet.isVisible());
    }
    // The refused item leaves only the attempt itself, with neither a status nor a submit.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"enqueue store://Crate"}));

    calls.log.clear();
    {
        StorePreviewsSheet sheet(cart, calls.actions(), &window_);
        calls.sheet = &sheet;
        sheet.open();
        ASSERT_NE(sheet.addAllButton(), nullptr);
        sheet.addAllButton()->click();
    }
    // One call carries all three items, again after the sheet has closed.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"buy 3"}));

    StorePreviewsSheet empty({}, calls.actions(), &window_);
    EXPECT_TRUE(contains(labelTexts(empty), "No Store items being previewed"));
    // The empty sheet stops before its footer, so there is no button to return.
    EXPECT_EQ(empty.addAllButton(), nullptr);
}

TEST_F(StorePreviews, OverlaySitsLowInTheViewportAndCallsItsOperations) {
    Calls calls;
    window_.resize(640, 300);
    StorePreviewPurchaseOverlay overlay(calls.actions(), &window_);
    StoreScenePreview preview{{"store://crate", "Wooden Crate", "mesh", "", std::nullopt, 0}, "/World/Crate"};
    overlay.setPreview(preview);
    window_.show();
    // The tolerance of 1 covers the position being cut to whole pixels. Horizontally the centre is
    // half of 640.
    EXPECT_NEAR(QRectF(overlay.geometry()).center().y(), 186, 1);
    EXPECT_NEAR(QRectF(overlay.geometry()).center().x(), 320, 1);
    EXPECT_TRUE(contains(labelTexts(overlay), "Wooden Crate"));
    EXPECT_TRUE(contains(labelTexts(overlay), "Preview"));
    EXPECT_EQ(overlay.removeButton()->toolTip(), QStringLiteral("Remove preview"));
    // Adding neither hides the overlay nor changes its preview, so the second click still acts on
    // the same crate. Both buttons clear the focus before their own operation.
    QTest::mouseClick(overlay.addButton(), Qt::LeftButton);
    QTest::mouseClick(overlay.removeButton(), Qt::LeftButton);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"clear focus", "buy preview /World/Crate", "clear focus",
                                                   "cancel preview /World/Crate"}));
    // Resizing the parent does not move the overlay; place() has to be called for the new height
    // to count.
    window_.resize(640, 100);
    overlay.place();
    EXPECT_NEAR(QRectF(overlay.geometry()).center().y(), 92, 1);
}

}  // namespace
}  // namespace tovel::editor
