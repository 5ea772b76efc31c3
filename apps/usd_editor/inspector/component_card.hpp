#pragma once

// One component of the inspected selection as a collapsible card. Its
// header holds the enable checkbox, the title and the remove button, opens
// the component menu, and is both the drag handle and the drop target that
// reorders components: a drop in the top 22 pixels of a header inserts
// before that card, lower down after it. The rows below are the property
// rows of every property that is not read-only; they keep their widgets
// while the property list keeps its names and editor kinds.

#include <map>
#include <string>
#include <vector>

#include <QWidget>

#include "apps/usd_editor/inspector/inspector_view_state.hpp"

class QCheckBox;
class QMenu;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tovel::editor {

class EditorModel;
class PropertyRow;

class ComponentHeader : public QWidget {
    Q_OBJECT
public:
    ComponentHeader(EditorModel& model, InspectorViewState& state, QWidget* parent);
    void setComponents(std::string type, std::vector<UsdComponent> components);
    const std::string& componentType() const { return type_; }
    // What a drop at `y` (header coordinates) does: a reorder, or nothing.
    bool performDrop(double y);

signals:
    void menuRequested(QPoint globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    EditorModel& model_;
    InspectorViewState& state_;
    std::string type_;
    std::vector<UsdComponent> components_;
    QPoint pressPosition_;
    bool pressed_ = false;
};

class ComponentCard : public QWidget {
    Q_OBJECT
public:
    ComponentCard(EditorModel& model, InspectorViewState& state, const UsdComponent& component, QWidget* parent);

    // `components` is the list the inspector shows (for drop indexes).
    void refresh(const UsdComponent& component, const std::vector<UsdComponent>& components, bool editable);
    const std::string& componentType() const { return component_.type; }
    ComponentHeader* header() const { return header_; }
    QCheckBox* enabledBox() const { return enabled_; }
    QToolButton* removeButton() const { return remove_; }
    QToolButton* disclosure() const { return disclosure_; }
    // The responsive-layout presets, on a UiLayout card only.
    QToolButton* behaviorButton() const { return behavior_; }
    bool expanded() const;
    PropertyRow* row(const std::string& propertyName) const;
    // The header's menu, built for the current state (tests read it).
    void populateMenu(QMenu& menu);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggleExpanded();
    void buildBehaviorMenu();
    void rebuildRowsIfNeeded();

    EditorModel& model_;
    InspectorViewState& state_;
    UsdComponent component_;
    ComponentHeader* header_;
    QCheckBox* enabled_;
    QToolButton* disclosure_;
    QLabel* title_;
    QToolButton* remove_;
    QToolButton* behavior_ = nullptr;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
    std::vector<std::pair<std::string, int>> rowIdentity_;
    std::map<std::string, PropertyRow*> rows_;
};

}  // namespace tovel::editor
