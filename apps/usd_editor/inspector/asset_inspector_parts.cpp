#include "apps/usd_editor/inspector/asset_inspector_parts.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tovel::editor {

AssetInspectorTitles addAssetInspectorTitles(QVBoxLayout& column, QWidget* parent) {
    auto* title = new QLabel(parent);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto* subtitle = new QLabel(parent);
    subtitle->setWordWrap(true);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column.addWidget(title);
    column.addWidget(subtitle);
    return {title, subtitle};
}

QVBoxLayout* addAssetInspectorCard(QVBoxLayout& column, int spacing, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("AssetInspectorCard"));
    card->setStyleSheet(
        QStringLiteral("#AssetInspectorCard { background: rgba(128,128,128,0.12); border-radius: 8px; }"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(spacing);
    column.addWidget(card);
    return layout;
}

QLabel* addInfoRow(QVBoxLayout& card, const char* title, bool selectable, QWidget* parent, QWidget** rowOut) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(QString::fromUtf8(title), row);
    name->setForegroundRole(QPalette::PlaceholderText);
    name->setFixedWidth(110);
    layout->addWidget(name);
    auto* value = new QLabel(row);
    value->setWordWrap(true);
    if (selectable) value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(value, 1);
    card.addWidget(row);
    if (rowOut) *rowOut = row;
    return value;
}

}  // namespace tovel::editor
