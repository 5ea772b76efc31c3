/*
 * Turns a symbol name into a theme icon and puts both on a button or action. The name is stored
 * even when no icon is found, so symbolOf() can still read it back.
 */
#include "apps/usd_editor/app/toolbar/symbols.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QHash>

namespace tovel::editor {

QIcon symbolIcon(const QString& symbol) {
    static const QHash<QString, QString> themeNames{
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("stop.fill"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("view-fullscreen")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("view-restore")},
    };
    const auto found = themeNames.constFind(symbol);
    // A name outside the table, such as "sidebar.right", gives a null icon; a listed name can do
    // so too when the theme lacks that icon. Callers that need a fallback test isNull().
    if (found == themeNames.constEnd()) return QIcon();
    return QIcon::fromTheme(*found);
}

void setSymbol(QAbstractButton& button, const QString& symbol) {
    button.setProperty("symbol", symbol);
    button.setIcon(symbolIcon(symbol));
}

void setSymbol(QAction& action, const QString& symbol) {
    action.setProperty("symbol", symbol);
    action.setIcon(symbolIcon(symbol));
}

// Gives an empty string for a control that never had a symbol set.
QString symbolOf(const QObject& control) { return control.property("symbol").toString(); }

}  // namespace tovel::editor
