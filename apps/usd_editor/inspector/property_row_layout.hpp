#pragma once

// The layout every property row of the inspector shares: the label column
// (the override dot and the name) and the editor column beside it.

#include <optional>

#include <QLayout>
#include <QList>

class QHBoxLayout;
class QLabel;
class QWidget;

namespace tovel::editor {

class OverrideDotMenu;

// Two columns, label then editor, `spacing` apart. The label column gets
// `labelFraction` of the width left after the spacing, rounded down, the
// editor the rest; a row narrower than the spacing gives both nothing and
// still starts the editor the spacing in. Both columns hang from the top
// at their own heights (a vector editor with sliders makes the row taller
// while the label stays on its first line), and the row is as tall as the
// taller. A row never asks for more width than it is given; a child with a
// minimum width of its own keeps it and may reach past its column. With
// other than two items nothing is placed.
class InspectorPropertyRowLayout final : public QLayout {
public:
    // What every row of the inspector uses.
    static constexpr double kLabelFraction = 0.4;
    static constexpr int kSpacing = 8;

    explicit InspectorPropertyRowLayout(QWidget* parent = nullptr, double labelFraction = kLabelFraction,
                                        int spacing = kSpacing);
    ~InspectorPropertyRowLayout() override;

    double labelFraction() const { return labelFraction_; }
    int spacing() const override { return spacing_; }
    void setSpacing(int spacing) override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    struct Columns {
        int labelWidth;
        int editorX;
        int editorWidth;
    };
    // The columns of a row `width` wide, from its leading edge.
    Columns columns(int width) const;
    // The row's size for `width` of its contents, or for its ideal width.
    QSize measure(std::optional<int> width) const;

    double labelFraction_;
    int spacing_;
    QList<QLayoutItem*> items_;
};

// The parts of a row laid out by layoutPropertyRow.
struct PropertyRowParts {
    OverrideDotMenu* dot;
    QLabel* name;
    QWidget* editorColumn;
    QHBoxLayout* editor;
};

// Lays `row` out in the two columns: the dot and the name, 8 points apart,
// in the label column, and an editor layout without margins in the other.
PropertyRowParts layoutPropertyRow(QWidget& row);

}  // namespace tovel::editor
