#pragma once

// The main workspace column of the normal layout: the hierarchy-and-viewport
// row above the project pane (when shown) with the divider between them. It
// measures itself: the project pane is the stored height clamped for the
// column, and the row takes the rest.

#include <QWidget>

namespace tovel::editor {

class ContentView;
class PaneDivider;
class TopWorkspacePane;

class MainWorkspaceColumn : public QWidget {
    Q_OBJECT
public:
    explicit MainWorkspaceColumn(ContentView& view, QWidget* parent);
    TopWorkspacePane& topWorkspacePane() const { return *topPane_; }
    PaneDivider& projectDivider() const { return *projectDivider_; }
    // The project height the column shows now (0 when hidden).
    double shownProjectHeight() const;
    void adoptPanes();
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ContentView& view_;
    TopWorkspacePane* topPane_;
    PaneDivider* projectDivider_;
};

}  // namespace tovel::editor
