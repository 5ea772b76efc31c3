#include "apps/usd_editor/connection/system_symbol.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QIcon>

namespace tovel::editor {

void showSystemSymbol(QAbstractButton& control, const QString& symbol, const QString& fallbackText) {
    control.setProperty("symbol", symbol);
    const QIcon icon = QIcon::fromTheme(symbol);
    control.setIcon(icon);
    // A button with a label keeps it; a symbol-only control shows the text
    // only when the theme has no icon for it.
    if (control.text().isEmpty() && icon.isNull()) control.setText(fallbackText);
}

void showSystemSymbol(QAction& action, const QString& symbol) {
    action.setProperty("symbol", symbol);
    action.setIcon(QIcon::fromTheme(symbol));
}

}  // namespace tovel::editor
