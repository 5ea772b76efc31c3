#pragma once

// The hierarchy column: the layers pane with its divider above the
// hierarchy pane, while the model shows the layer pane and the stage has USD
// layers; else the hierarchy alone. A hierarchy pane set without a layers
// pane is taken to hold the layers itself: the layers slot then stays away. It measures itself, so it lays out the
// same docked beside the viewport and floating in focus mode.

#include <QWidget>

namespace tovel::editor {

class ContentView;
class PaneDivider;

class HierarchyColumn : public QWidget {
    Q_OBJECT
public:
    HierarchyColumn(ContentView& view, QWidget* parent);
    PaneDivider& layerDivider() const { return *layerDivider_; }
    bool layersShown() const;
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ContentView& view_;
    PaneDivider* layerDivider_;
};

}  // namespace tovel::editor
