#include "apps/usd_editor/inspector/property_row_layout.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "apps/usd_editor/hierarchy/widgets/override_dot_menu.hpp"
#include "apps/usd_editor/labels/elided_label.hpp"

namespace tovel::editor {

InspectorPropertyRowLayout layoutPropertyRow(QWidget& row) {
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(InspectorPropertyRowLayout::spacing);
    auto* label = new QWidget(&row);
    auto* labelLayout = new QHBoxLayout(label);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(8);
    auto* dot = new OverrideDotMenu(label);
    // A long name ends in "…" rather than being cut off by the editor column.
    auto* name = new ElidedLabel(label);
    name->setMinimumWidth(10);
    labelLayout->addWidget(dot);
    labelLayout->addWidget(name, 1);
    auto* editorColumn = new QWidget(&row);
    auto* editor = new QHBoxLayout(editorColumn);
    editor->setContentsMargins(0, 0, 0, 0);
    // Stretch factors in tenths: 4 to 6 is the label fraction.
    const int labelTenths = static_cast<int>(InspectorPropertyRowLayout::labelFraction * 10 + 0.5);
    layout->addWidget(label, labelTenths);
    layout->addWidget(editorColumn, 10 - labelTenths);
    return {dot, name, editorColumn, editor};
}

}  // namespace tovel::editor
