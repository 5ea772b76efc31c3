#include "apps/usd_editor/hierarchy/widgets/override_dot_menu.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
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
