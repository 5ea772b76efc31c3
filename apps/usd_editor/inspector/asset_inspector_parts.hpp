#pragma once

// What every asset inspector is made of: the header's title and
// subtitle, a rounded card, and an information row (a dim title and its
// value, selectable where the value is a path or an address).

class QLabel;
class QVBoxLayout;
class QWidget;

namespace tovel::editor {

struct AssetInspectorTitles {
    QLabel* title;
    QLabel* subtitle;
};
AssetInspectorTitles addAssetInspectorTitles(QVBoxLayout& column, QWidget* parent);
// The card's own column (10-point margins, `spacing` between rows).
QVBoxLayout* addAssetInspectorCard(QVBoxLayout& column, int spacing, QWidget* parent);
// `rowOut`, when given, receives the whole row (to hide it with its title).
QLabel* addInfoRow(QVBoxLayout& card, const char* title, bool selectable, QWidget* parent,
                   QWidget** rowOut = nullptr);

}  // namespace tovel::editor
