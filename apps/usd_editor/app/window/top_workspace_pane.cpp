/*
 * Places the hierarchy column at the left, a divider beside it and the viewport slot in the rest,
 * or the viewport alone when the model hides the hierarchy. Column and slot come from the view:
 * adoptPanes must make them children first, and relayout does nothing while the viewport has
 * another parent. The wanted width is stored in the view and clamped again for the current width
 * at each relayout, which is also when a divider drag becomes visible.
 */
#include "apps/usd_editor/app/window/top_workspace_pane.hpp"

#include <cmath>

#include "apps/usd_editor/app/dividers/pane_divider.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/pane_slot.hpp"
#include "apps/usd_editor/app/window/window_layout.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

TopWorkspacePane::TopWorkspacePane(ContentView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("topWorkspacePane"));
    hierarchyDivider_ = new PaneDivider(PaneDividerOrientation::vertical, this);
    hierarchyDivider_->setObjectName(QStringLiteral("hierarchyDivider"));
    connect(hierarchyDivider_, &PaneDivider::dragChanged, &view_, &ContentView::hierarchyResizeChanged);
    connect(hierarchyDivider_, &PaneDivider::dragEnded, &view_, &ContentView::hierarchyResizeEnded);
}

// A hidden hierarchy counts as width 0, whatever width is stored; the stored value is left alone
// and applies again when the pane returns.
double TopWorkspacePane::shownHierarchyWidth() const {
    if (!view_.model().showHierarchyPane()) return 0;
    return clampedHierarchyWidth(width(), view_.state().hierarchyWidth);
}

void TopWorkspacePane::adoptPanes() {
    // Both widgets are hidden by the change of parent and land above the divider, hence the raise
    // below; they stay hidden until relayout shows them.
    view_.hierarchyColumn().setParent(this);
    view_.viewportSlot().setParent(this);
    hierarchyDivider_->raise();
}

void TopWorkspacePane::relayout() {
    QWidget& column = view_.hierarchyColumn();
    PaneSlot& viewport = view_.viewportSlot();
    // In focus mode the panes float elsewhere; nothing here to place.
    if (viewport.parentWidget() != this) return;
    const int height = this->height();
    const bool hierarchyShown = view_.model().showHierarchyPane();
    const double hierarchyWidth = shownHierarchyWidth();
    const double viewportWidth = widthBesidePane(width(), hierarchyWidth, hierarchyShown);
    // Rounded once and used for the column's width, the divider's position and the viewport's left
    // edge, so the three meet exactly: 240.6 gives 241 for each, with the viewport one divider
    // further right.
    const int shownWidth = static_cast<int>(std::lround(hierarchyWidth));
    if (hierarchyShown) {
        const int divider = static_cast<int>(WindowLayoutConstants::dividerThickness);
        column.setGeometry(0, 0, shownWidth, height);
        column.show();
        viewport.setGeometry(shownWidth + divider, 0, static_cast<int>(std::lround(viewportWidth)), height);
        hierarchyDivider_->placeOverSlot(QRect(shownWidth, 0, divider, height));
        hierarchyDivider_->show();
    } else {
        column.hide();
        hierarchyDivider_->hide();
        viewport.setGeometry(0, 0, static_cast<int>(std::lround(viewportWidth)), height);
    }
    // Needed in both cases, as the slot is still hidden after adoptPanes.
    viewport.show();
}

void TopWorkspacePane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

}  // namespace tovel::editor
