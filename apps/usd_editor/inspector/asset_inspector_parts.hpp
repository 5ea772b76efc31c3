#pragma once

// What every asset inspector is made of: the header (symbol and title,
// subtitle, badges), the badge capsule, a rounded card, and an information
// row (a dim title in a fixed column and its value, selectable where the
// value is a path or an address).

#include <QString>
#include <QWidget>

#include <vector>

#include "apps/usd_editor/labels/two_line_label.hpp"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tovel::editor {

// The width of an information row's title column: every value of a card
// starts at the same place.
inline constexpr int kInspectorInfoLabelWidth = 130;

// A caption-sized capsule with `text`.
QLabel* makeInspectorBadge(const QString& text, QWidget* parent);

class AssetInspectorHeader : public QWidget {
    Q_OBJECT
public:
    explicit AssetInspectorHeader(QWidget* parent);

    // Empty badges are left out, so a caller may pass "" for one it does
    // not want; the others keep their order.
    void configure(const QString& title, const QString& subtitle, const QString& systemImage,
                   const std::vector<QString>& badges);

    QLabel* title() const { return title_; }
    TwoLineLabel* subtitle() const { return subtitle_; }
    // The symbol before the title; its name is the `symbol` property.
    QLabel* symbol() const { return symbol_; }
    std::vector<QString> badges() const;

private:
    QLabel* symbol_;
    QLabel* title_;
    TwoLineLabel* subtitle_;
    QHBoxLayout* badgeRow_;
    std::vector<QLabel*> badges_;
};

// An information row's value: "None" stands for an empty value.
class InspectorInfoValue : public TwoLineLabel {
    Q_OBJECT
public:
    using TwoLineLabel::TwoLineLabel;
    void setValue(const QString& value);
};

// The card's own column (10-point margins, `spacing` between rows).
QVBoxLayout* addAssetInspectorCard(QVBoxLayout& column, int spacing, QWidget* parent);
// `rowOut`, when given, receives the whole row (to hide it with its title).
InspectorInfoValue* addInfoRow(QVBoxLayout& card, const char* title, bool selectable, QWidget* parent,
                               QWidget** rowOut = nullptr);

}  // namespace tovel::editor
