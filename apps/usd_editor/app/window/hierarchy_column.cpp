/*
 * Stacks the layers slot, a divider and the hierarchy slot by setting their geometry by hand,
 * without a Qt layout. The slots, the model and the stored layer height are read from the view;
 * the column makes only the divider, whose drag signals go straight to the view. relayout takes
 * both slots as children, and since it reads the stored height afresh, a drag shows here at the
 * next relayout.
 */
#include "apps/usd_editor/app/window/hierarchy_column.hpp"

#include <cmath>

#include "apps/usd_editor/app/dividers/pane_divider.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/pane_slot.hpp"
#include "apps/usd_editor/app/window/window_layout.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

HierarchyColumn::HierarchyColumn(ContentView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("hierarchyColumn"));
    layerDivider_ = new PaneDivider(PaneDividerOrientation::horizontal, this);
    layerDivider_->setObjectName(QStringLiteral("layerDivider"));
    connect(layerDivider_, &PaneDivider::dragChanged, &view_, &ContentView::layerResizeChanged);
    connect(layerDivider_, &PaneDivider::dragEnded, &view_, &ContentView::layerResizeEnded);
}

bool HierarchyColumn::layersShown() const {
    // A hierarchy pane given without a layers pane carries its own layers.
    const bool hierarchyOwnsLayers = view_.hierarchySlot().pane() && !view_.layersSlot().pane();
    // With both slots empty the first test passes, so the model's setting and the stage decide;
    // both must be true.
    return !hierarchyOwnsLayers && view_.model().showLayerPane() && view_.model().stage().usdLayersEnabled;
}

void HierarchyColumn::relayout() {
    PaneSlot& layers = view_.layersSlot();
    PaneSlot& hierarchy = view_.hierarchySlot();
    // Changing the parent hides a widget in Qt, so it is done only for a slot that sits elsewhere;
    // the show() calls below bring it back.
    if (layers.parentWidget() != this) layers.setParent(this);
    if (hierarchy.parentWidget() != this) hierarchy.setParent(this);
    const int width = this->width();
    const int height = this->height();
    if (!layersShown()) {
        layers.hide();
        layerDivider_->hide();
        hierarchy.setGeometry(0, 0, width, height);
        hierarchy.show();
        return;
    }
    const int layerHeight = static_cast<int>(std::lround(clampedLayerPaneHeight(view_.state().layerPaneHeight)));
    const int divider = static_cast<int>(WindowLayoutConstants::dividerThickness);
    layers.setGeometry(0, 0, width, layerHeight);
    // The clamp is not given the column's height, so a short column can leave less than nothing
    // here; max turns that into 0. At height 300 and layer height 120 the hierarchy gets 180 less
    // the divider.
    hierarchy.setGeometry(0, layerHeight + divider, width, std::max(0, height - layerHeight - divider));
    layers.show();
    hierarchy.show();
    layerDivider_->placeOverSlot(QRect(0, layerHeight, width, divider));
    layerDivider_->show();
}

void HierarchyColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

}  // namespace tovel::editor
