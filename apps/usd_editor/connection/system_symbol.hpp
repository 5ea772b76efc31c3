#pragma once

// A control that shows a system symbol keeps the symbol's name in its
// "symbol" property (what tests and the look compare) and draws the theme's
// icon of that name, or the fallback text when the theme has none.

#include <QString>

class QAbstractButton;
class QAction;

namespace tovel::editor {

void showSystemSymbol(QAbstractButton& control, const QString& symbol, const QString& fallbackText);
void showSystemSymbol(QAction& action, const QString& symbol);

}  // namespace tovel::editor
