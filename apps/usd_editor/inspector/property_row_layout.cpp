/*
 * Places an inspector row's label and editor side by side and works out the height the pair needs.
 * Size questions and placement both go through `columns`, so the widths a height was measured at
 * are the widths the items later get. `measure` works without margins; its callers take them off
 * the offered width and add them back to the answer. Item order carries meaning: the first item is
 * the label and the second the editor, which is the order `layoutPropertyRow` adds them in.
 */
#include "apps/usd_editor/inspector/property_row_layout.hpp"

#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QWidget>

#include "apps/usd_editor/hierarchy/widgets/override_dot_menu.hpp"
#include "apps/usd_editor/labels/elided_label.hpp"

namespace tovel::editor {

namespace {

// RetainedNumericControlView has the same least height. With 18 here, a short name would be
// centred 9 down and a 22-high field 11 down, and the first lines would no longer meet.
constexpr int kEditorLineHeight = 22;

// An item's height when offered `width`: what it needs there when its
// height follows its width, else its ideal height.
int heightAt(const QLayoutItem& item, std::optional<int> width) {
    if (width && item.hasHeightForWidth()) return item.heightForWidth(*width);
    return item.sizeHint().height();
}

}  // namespace

InspectorPropertyRowLayout::InspectorPropertyRowLayout(QWidget* parent, double labelFraction, int spacing)
    : QLayout(parent), labelFraction_(labelFraction), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, so they are deleted here. Deleting a widget's item leaves the widget
// itself to its parent.
InspectorPropertyRowLayout::~InspectorPropertyRowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void InspectorPropertyRowLayout::setSpacing(int spacing) {
    spacing_ = spacing;
    invalidate();
}

void InspectorPropertyRowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* InspectorPropertyRowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

// Hands the item over to the caller, who must delete it. Null past the end is what stops the
// destructor's loop.
QLayoutItem* InspectorPropertyRowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

// Width 109 with spacing 8 and fraction 0.4 leaves 101 usable: the label gets floor(40.4) = 40,
// the editor starts at 48 and is 61 wide, ending exactly at 109. Giving the editor the remainder
// keeps rounding from losing a pixel.
InspectorPropertyRowLayout::Columns InspectorPropertyRowLayout::columns(int width) const {
    const int usable = std::max(width - spacing_, 0);
    const int label = static_cast<int>(std::floor(labelFraction_ * usable));
    return {label, label + spacing_, std::max(usable - label, 0)};
}

QSize InspectorPropertyRowLayout::measure(std::optional<int> offered) const {
    if (items_.size() != 2) {
        int width = 0;
        int height = 0;
        for (const QLayoutItem* item : items_) {
            width = std::max(width, item->sizeHint().width());
            height = std::max(height, heightAt(*item, offered));
        }
        return {offered.value_or(width), height};
    }
    const QLayoutItem& label = *items_.at(0);
    const QLayoutItem& editor = *items_.at(1);
    const int ideal = label.sizeHint().width() + editor.sizeHint().width();
    // The ideal width is the sum of both hints, yet it is still cut by the fraction. Hints of 100
    // and 100 give 208, of which the label gets 80, so heights are asked for at the split widths
    // and not at the hints.
    const int width = std::max(offered.value_or(spacing_ + ideal), 0);
    const Columns split = columns(width);
    return {width, std::max(heightAt(label, split.labelWidth), heightAt(editor, split.editorWidth))};
}

QSize InspectorPropertyRowLayout::sizeHint() const {
    return measure(std::nullopt).grownBy(contentsMargins());
}

QSize InspectorPropertyRowLayout::minimumSize() const {
    // Any width will do; only the children's own minimum heights hold.
    int height = 0;
    for (const QLayoutItem* item : items_) height = std::max(height, item->minimumSize().height());
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

bool InspectorPropertyRowLayout::hasHeightForWidth() const {
    return std::any_of(items_.begin(), items_.end(), [](const QLayoutItem* item) { return item->hasHeightForWidth(); });
}

int InspectorPropertyRowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    // Margins wider than the row make this negative; `measure` and `columns` raise it to zero.
    const int inner = width - margins.left() - margins.right();
    return measure(inner).height() + margins.top() + margins.bottom();
}

void InspectorPropertyRowLayout::setGeometry(const QRect& rect) {
    // Stores the rectangle first, since `contentsRect` below is derived from it.
    QLayout::setGeometry(rect);
    if (items_.size() != 2) return;
    const QRect area = contentsRect();
    const Columns split = columns(area.width());
    QLayoutItem& label = *items_.at(0);
    QLayoutItem& editor = *items_.at(1);
    const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    const auto place = [&](QLayoutItem& item, int x, int width) {
        const QRect column(area.x() + x, area.y(), width, heightAt(item, width));
        // Columns are computed left to right and mirrored here. In a right-to-left row 109 wide,
        // the 40-wide label moves from x 0 to x 69.
        item.setGeometry(QStyle::visualRect(direction, area, column));
    };
    place(label, 0, split.labelWidth);
    place(editor, split.editorX, split.editorWidth);
}

PropertyRowParts layoutPropertyRow(QWidget& row) {
    auto* layout = new InspectorPropertyRowLayout(&row);
    auto* label = new QWidget(&row);
    // Both columns hang from the top. Each is at least one editor line tall
    // (the controls' least height), its content centred in it, so a
    // one-line name, a check box and a field share their first line.
    label->setMinimumHeight(kEditorLineHeight);
    auto* labelLayout = new QHBoxLayout(label);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(8);
    auto* dot = new OverrideDotMenu(label);
    // A long name ends in "…" rather than being cut off by the editor column.
    auto* name = new ElidedLabel(label);
    // An explicit minimum replaces the label's own minimum hint, so a long name can shrink with
    // its column.
    name->setMinimumWidth(10);
    labelLayout->addWidget(dot);
    labelLayout->addWidget(name, 1);
    auto* editorColumn = new QWidget(&row);
    editorColumn->setMinimumHeight(kEditorLineHeight);
    auto* editor = new QHBoxLayout(editorColumn);
    editor->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(editorColumn);
    return {dot, name, editorColumn, editor};
}

}  // namespace tovel::editor
