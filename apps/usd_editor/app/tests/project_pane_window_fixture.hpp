#pragma once

// The real editor window (EditorWindowFixture) with what the project pane's
// window tests share: the pane, showing the project once its document with
// the project's files and the Store's catalogue is in, and clicking a
// sidebar row as a person does.

#include <QApplication>
#include <QString>
#include <QToolButton>

#include "apps/usd_editor/app/tests/editor_window_fixture.hpp"
#include "apps/usd_editor/project_pane/project_browser_view.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"
#include "apps/usd_editor/project_pane/project_sidebar.hpp"

namespace tovel::editor {

class ProjectPaneWindowFixture : public EditorWindowFixture {
protected:
    ProjectPane& pane() { return window_->projectPane(); }
    // Shows the window and waits until the pane lists the project's assets.
    void showProject() {
        showAndLoad();
        // The document built from the first stage: the Store's catalogue comes with it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto& snapshot = pane().browser().services();
                return !snapshot.projection().projectAssets.empty() && !snapshot.snapshot().sortedStoreItems.empty();
            },
            kChildWaitCap));
        QApplication::processEvents();
        pane().view().doItemsLayout();
    }
    // Clicks a sidebar row once it shows: rows made by a rebuild show on the
    // next turn of the event loop, and a person cannot click them before.
    void clickRow(const QString& key) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QToolButton* row = pane().sidebar().row(key);
                return row != nullptr && row->isVisible();
            },
            kChildWaitCap))
            << key.toStdString();
        QTest::mouseClick(pane().sidebar().row(key), Qt::LeftButton);
    }
};

}  // namespace tovel::editor
