#pragma once

// The layers pane: a name field with an add button, then one real widget row
// per layer of the stack (stacks hold few layers) with its edit-target
// button, enable switch, name, presence dots, remove button and menu. Rows
// drag by their identifier and take drops of other rows; a drop is applied
// by a queued call, after the drop event has returned.
//
// Every change goes through the actions; the pane keeps only view state
// (the draft name, the dragged row) and rebuilds its rows from the model.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane_actions.hpp"

class QLineEdit;
class QMenu;
class QVBoxLayout;
class QLabel;

namespace tovel::editor {

class EditorModel;
class LayerRowWidget;

class LayersPane : public QWidget {
    Q_OBJECT
public:
    LayersPane(EditorModel& model, const HierarchyPaneActions& actions, QWidget* parent = nullptr);

    // Rebuilds the rows from the model's layers, active layer and presences.
    void refresh();

    QString layerDraftName() const;
    double layerPaneHeight() const { return height_; }
    void setLayerPaneHeight(double height);
    const std::optional<std::string>& draggedLayerIdentifier() const { return dragged_; }

    LayerRowWidget* row(const std::string& identifier) const;
    // The drag a row starts: the payload it carries ("" for a row that
    // cannot move, which leaves the drag state alone).
    std::string beginRowDrag(const UsdLayerInfo& layer);
    // The row's context menu, filled into `menu`.
    void fillRowMenu(QMenu& menu, const UsdLayerInfo& layer);
    // A drop on a row, `y` points below its top; false when refused. The
    // move itself runs by a queued call.
    bool dropOnRow(const UsdLayerInfo& target, double y);
    bool dropAccepted(const UsdLayerInfo& target);
    void dragLeftRow(const UsdLayerInfo& target, bool carriedText);

private:
    std::string activeIdentifier() const;

    EditorModel& model_;
    const HierarchyPaneActions& actions_;
    QLineEdit* draft_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<LayerRowWidget*> rows_;
    double height_ = 156;
    std::optional<std::string> dragged_;
};

class LayerRowWidget : public QWidget {
    Q_OBJECT
public:
    LayerRowWidget(LayersPane& pane, const UsdLayerInfo& layer, const std::string& activeIdentifier,
                   bool canMergeDown, const std::vector<RemoteSelectionPresence>& presences,
                   const HierarchyPaneActions& actions, QWidget* parent);
    const UsdLayerInfo& layer() const { return layer_; }
    double rowOpacity() const { return opacity_; }
    int leadingIndent() const { return indent_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    LayersPane& pane_;
    UsdLayerInfo layer_;
    bool active_ = false;
    double opacity_ = 1;
    int indent_ = 0;
    bool dragCarriedText_ = false;
    QPoint pressPosition_;
};

}  // namespace tovel::editor
