/*
 * Splits a column between the top pane, which it creates, and the project slot, which it takes
 * over from the view. The project slot appears only after adoptPanes has made it a child; before
 * that, or once it has moved to another parent, relayout gives the top pane the full area. Divider
 * drags are reported to the view, and a new stored height takes effect at the next relayout.
 */
#include "apps/usd_editor/app/window/main_workspace_column.hpp"

#include <cmath>

#include "apps/usd_editor/app/dividers/pane_divider.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/pane_slot.hpp"
#include "apps/usd_editor/app/window/top_workspace_pane.hpp"
#include "apps/usd_editor/app/window/window_layout.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

MainWorkspaceColumn::MainWorkspaceColumn(ContentView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("mainWorkspaceColumn"));
    topPane_ = new TopWorkspacePane(view_, this);
    projectDivider_ = new PaneDivider(PaneDividerOrientation::horizontal, this);
    projectDivider_->setObjectName(QStringLiteral("projectDivider"));
    connect(projectDivider_, &PaneDivider::dragChanged, &view_, &ContentView::projectResizeChanged);
    connect(projectDivider_, &PaneDivider::dragEnded, &view_, &ContentView::projectResizeEnded);
}

// The result is not rounded; relayout turns it into whole pixels. The clamp uses the column's
// current height, so the value can change with a resize while the stored height stays the same.
double MainWorkspaceColumn::shownProjectHeight() const {
    if (!view_.model().showProjectPane()) return 0;
    return clampedProjectHeight(height(), view_.state().projectHeight);
}

void MainWorkspaceColumn::adoptPanes() {
    // The new parent leaves the slot hidden and stacked above its siblings, so the divider is
    // raised again, and a relayout has to follow to show the slot.
    view_.projectSlot().setParent(this);
    projectDivider_->raise();
}

void MainWorkspaceColumn::relayout() {
    PaneSlot& project = view_.projectSlot();
    const int width = this->width();
    const int height = this->height();
    const bool projectShown = view_.model().showProjectPane() && project.parentWidget() == this;
    if (!projectShown) {
        // A slot that now lives under another parent is left alone, since hiding it here would
        // blank it there.
        if (project.parentWidget() == this) project.hide();
        projectDivider_->hide();
        topPane_->setGeometry(0, 0, width, height);
        return;
    }
    const int divider = static_cast<int>(WindowLayoutConstants::dividerThickness);
    const int projectHeight = static_cast<int>(std::lround(shownProjectHeight()));
    // At height 600 and project height 200 the top pane gets 400 less the divider, and the project
    // pane ends exactly at the bottom edge.
    const int topHeight = std::max(0, height - projectHeight - divider);
    topPane_->setGeometry(0, 0, width, topHeight);
    project.setGeometry(0, topHeight + divider, width, projectHeight);
    project.show();
    projectDivider_->placeOverSlot(QRect(0, topHeight, width, divider));
    projectDivider_->show();
}

void MainWorkspaceColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

}  // namespace tovel::editor
