// The layers' presence dots: a dot's help is its collaborator's name as
// written, so a name that looks like markup from another client is not
// drawn as markup.

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QToolTip>

#include "apps/usd_editor/hierarchy/widgets/remote_selection_dots.hpp"
#include "apps/usd_editor/hierarchy/widgets/tests/pane_fixture.hpp"

namespace tovel::editor {
namespace {

TEST(RemoteSelectionDots, ADotsHelpIsTheNameAsPlainText) {
    testing::widgetsTestApplication();
    RemoteSelectionPresence mallory;
    mallory.clientId = "m";
    mallory.name = "<img src=x>Mallory";
    mallory.color = "#e5484d";
    RemoteSelectionDots dots;
    dots.setPresences({mallory});
    dots.resize(dots.sizeHint());
    dots.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(3, 4), dots.mapToGlobal(QPoint(3, 4)));
    QApplication::sendEvent(&dots, &help);
    EXPECT_TRUE(QToolTip::text().contains("&lt;img src=x&gt;Mallory")) << QToolTip::text().toStdString();
    QToolTip::hideText();
}

}  // namespace
}  // namespace tovel::editor
