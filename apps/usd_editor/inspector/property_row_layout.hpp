#pragma once

// The layout every property row of the inspector shares: the override dot
// and the name in the label column (40 % of the width), 8 points apart,
// and the editor column in the rest.

class QHBoxLayout;
class QLabel;
class QWidget;

namespace tovel::editor {

class OverrideDotMenu;

struct InspectorPropertyRowLayout {
    // The label column's share of the row, and the gap between the columns.
    static constexpr double labelFraction = 0.4;
    static constexpr int spacing = 8;

    OverrideDotMenu* dot;
    QLabel* name;
    QWidget* editorColumn;
    QHBoxLayout* editor;
};

// Lays `row` out; the editor layout has no margins.
InspectorPropertyRowLayout layoutPropertyRow(QWidget& row);

}  // namespace tovel::editor
