#pragma once

// The pictures of the project pane until previews arrive: each symbol name
// (the identity the rules give) drawn as a small line drawing in its tint.

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QRectF>
#include <QString>

#include "apps/usd_editor/project_pane/project_browser_rules.hpp"

class QPainter;

namespace tovel::editor {

QColor projectAssetTintColor(ProjectAssetTint tint, const QPalette& palette);
void paintProjectSymbol(QPainter& painter, const QString& symbol, const QRectF& box, const QColor& color);
QIcon projectSymbolIcon(const QString& symbol, const QColor& color);

}  // namespace tovel::editor
