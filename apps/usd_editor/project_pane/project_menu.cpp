/*
 * Turns a computed entry list into the separators, sub-menus and actions of a QMenu, calling
 * itself for nested lists.
 */
#include "apps/usd_editor/project_pane/project_menu.hpp"

#include <QAction>
#include <QMenu>

namespace tovel::editor {

void fillProjectMenu(QMenu& menu, const std::vector<ProjectMenuEntry>& entries) {
    for (const ProjectMenuEntry& entry : entries) {
        if (entry.role == ProjectMenuEntry::Role::divider) {
            menu.addSeparator();
            continue;
        }
        if (entry.role == ProjectMenuEntry::Role::submenu) {
            QMenu* sub = menu.addMenu(QString::fromStdString(entry.title));
            fillProjectMenu(*sub, entry.children);
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(entry.title));
        action->setEnabled(entry.enabled);
        if (entry.role == ProjectMenuEntry::Role::destructive) action->setProperty("destructive", true);
        // With `menu` as context object, the connection and its copy of the closure end with the
        // menu. An entry without an action is shown unconnected.
        if (entry.action) QObject::connect(action, &QAction::triggered, &menu, entry.action);
    }
}

}  // namespace tovel::editor
