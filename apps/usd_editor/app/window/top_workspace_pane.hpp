#pragma once

// The hierarchy-and-viewport row of the normal layout: the hierarchy column
// (when shown) and its divider beside the viewport. It measures itself: the
// hierarchy is the stored width clamped for the row, the viewport takes the
// rest (never negative), and the row clips what does not fit.

#include <QWidget>

namespace tovel::editor {

class ContentView;
class PaneDivider;

class TopWorkspacePane : public QWidget {
    Q_OBJECT
public:
    TopWorkspacePane(ContentView& view, QWidget* parent);
    PaneDivider& hierarchyDivider() const { return *hierarchyDivider_; }
    // The hierarchy width the row shows now (0 when hidden).
    double shownHierarchyWidth() const;
    // Takes the hierarchy column and the viewport back after focus mode.
    void adoptPanes();
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ContentView& view_;
    PaneDivider* hierarchyDivider_;
};

}  // namespace tovel::editor
