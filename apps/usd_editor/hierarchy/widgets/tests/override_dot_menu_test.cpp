#include "apps/usd_editor/hierarchy/widgets/override_dot_menu.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "apps/usd_editor/hierarchy/widgets/tests/pane_fixture.hpp"

namespace tovel::editor {
namespace {

void closeMenus() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget)) menu->close();
    }
}

// Runs `during` inside the event loop of the menu that the context menu
// event opens, then closes the menu.
void openContextMenu(QWidget& widget, std::function<void()> during) {
    QTimer::singleShot(0, [during] {
        during();
        QTimer::singleShot(0, closeMenus);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(7, 7), widget.mapToGlobal(QPoint(7, 7)));
    QApplication::sendEvent(&widget, &event);
    QCoreApplication::processEvents();
}

TEST(OverrideDotMenuWidget, OffersTheMenuOnlyForAResettableActiveLayerOverride) {
    testing::widgetsTestApplication();
    QWidget window;
    auto* dot = new OverrideDotMenu(&window);
    window.show();
    int resets = 0;
    const auto reset = [&resets] { ++resets; };

    dot->setInputs(false, false, "Base", reset);
    EXPECT_EQ(dot->toolTip(), "");
    EXPECT_EQ(dot->accessibleName(), "");

    dot->setInputs(true, false, "Base", reset);
    EXPECT_EQ(dot->toolTip(), "Override in Base");
    EXPECT_EQ(dot->accessibleName(), "Layer override");
    EXPECT_FALSE(dot->actionable());

    dot->setInputs(true, true, "", {});
    EXPECT_EQ(dot->toolTip(), "Override in active layer: layer");
    EXPECT_EQ(dot->accessibleName(), "Active layer override");
    EXPECT_FALSE(dot->actionable());

    dot->setInputs(true, true, "Gameplay", reset);
    EXPECT_TRUE(dot->actionable());
    EXPECT_EQ(resets, 0);
}

// The inspector's dots are widgets of their own: a left press opens the
// popover, whose button closes it and resets once; a dot with nothing to
// offer opens nothing.
TEST(OverrideDotMenuWidget, ALeftPressOpensThePopoverWhoseButtonResets) {
    testing::widgetsTestApplication();
    QWidget window;
    auto* dot = new OverrideDotMenu(&window);
    window.show();
    int resets = 0;
    const auto openPopover = [] { return qobject_cast<QFrame*>(QApplication::activePopupWidget()); };

    dot->setInputs(true, true, "Gameplay", {});
    QTest::mousePress(dot, Qt::LeftButton, {}, QPoint(7, 7));
    EXPECT_EQ(openPopover(), nullptr);

    dot->setInputs(true, true, "Gameplay", [&resets] { ++resets; });
    QTest::mousePress(dot, Qt::LeftButton, {}, QPoint(7, 7));
    QPointer<QFrame> popover = openPopover();
    ASSERT_FALSE(popover.isNull());
    auto* remove = popover->findChild<QPushButton*>();
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->property("symbol").toString(), "trash");
    EXPECT_EQ(popover->findChild<QLabel*>()->text(), "Override in active layer: Gameplay");
    EXPECT_EQ(resets, 0);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(popover.isNull() || !popover->isVisible());
    EXPECT_EQ(resets, 1);
}

// The inspector rebuilds its rows as the model changes, also while a dot's
// menu runs its own event loop: the dot may go, and the menu must end
// normally.
TEST(OverrideDotMenuWidget, DotDeletedWhileItsMenuIsOpen) {
    testing::widgetsTestApplication();
    QWidget window;
    QPointer<OverrideDotMenu> dot = new OverrideDotMenu(&window);
    window.show();
    dot->setInputs(true, true, "Gameplay", [] {});
    openContextMenu(*dot, [dot] { dot->deleteLater(); });
    EXPECT_TRUE(dot.isNull());
}

}  // namespace
}  // namespace tovel::editor
