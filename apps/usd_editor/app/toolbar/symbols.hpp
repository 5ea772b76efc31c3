#pragma once

// Symbols are named by identity ("play.fill", "sidebar.right"); the name
// stays on the control as its `symbol` property, which is what tests and
// state-dependent controls compare, and the picture comes from the icon
// theme's nearest icon, or none (the control then shows its text).

#include <QIcon>
#include <QString>

class QAction;
class QAbstractButton;

namespace tovel::editor {

QIcon symbolIcon(const QString& symbol);
void setSymbol(QAbstractButton& button, const QString& symbol);
void setSymbol(QAction& action, const QString& symbol);
QString symbolOf(const QObject& control);

}  // namespace tovel::editor
