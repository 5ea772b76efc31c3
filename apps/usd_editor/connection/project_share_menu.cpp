/*
 * Fills a share menu whose entries look up the button's callbacks when they are triggered, so a
 * menu built once follows later setActions() calls. The handlers hold the button through a
 * QPointer, which turns null when the button is destroyed, and check it before use. The agent
 * picker is a separate popup menu owned by the share menu and found again by its object name. Its
 * position is recorded each time the share menu is about to show and used when the agent entry is
 * chosen.
 */
#include "apps/usd_editor/connection/project_share_menu.hpp"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPointer>

#include "apps/usd_editor/connection/system_symbol.hpp"

namespace tovel::editor {

namespace {

// Installed beside the program, else the source tree's copy.
std::filesystem::path defaultAgentIconsFolder() {
#ifdef TOVEL_EDITOR_AGENT_ICONS
    return TOVEL_EDITOR_AGENT_ICONS;
#else
    // With an empty folder agentMenuIcon() returns a null icon, and the agent entries show their
    // titles alone.
    return {};
#endif
}

// `pick` selects one callback from the Actions it is given and runs inside the handler, not while
// the menu is built. The connection's context is the menu, so it ends with the menu.
template <class Pick>
void addEntry(QMenu& menu, NativeProjectShareButton& button, const QString& title, const QString& symbol, Pick pick) {
    QAction* action = menu.addAction(title);
    showSystemSymbol(*action, symbol);
    // The button may go before the menu does: then the entry does nothing.
    QObject::connect(action, &QAction::triggered, &menu, [shared = QPointer<NativeProjectShareButton>(&button), pick] {
        if (shared.isNull()) return;
        const auto& chosen = pick(shared->actions());
        if (chosen) chosen();
    });
}

}  // namespace

QIcon agentMenuIcon(const std::filesystem::path& agentIconsFolder, const QString& name) {
    // Without this check an empty folder would give the relative path "codex.svg", looked up in
    // the working directory.
    if (agentIconsFolder.empty()) return {};
    const QString file = QString::fromStdString((agentIconsFolder / (name.toStdString() + ".svg")).string());
    if (!QFile::exists(file)) return {};
    QIcon icon(file);
    // An existing file can still fail to load. The icon is dropped only when it lists no sizes and
    // also yields no 16 by 16 pixmap.
    if (icon.availableSizes().isEmpty() && icon.pixmap(16, 16).isNull()) return {};
    icon.setIsMask(true);
    return icon;
}

void projectShareMenu(QMenu& menu, NativeProjectShareButton& button, std::function<void()> beep) {
    menu.clear();
    // clear() removes the entries but not the picker, which is a child of the menu and not one of
    // its entries. Left in place, a second build would give two children of the same name and the
    // lookup could return the old one. Deleting the picker also ends the aboutToShow connection
    // made for it. On a first build the lookup gives null, and deleting null does nothing.
    delete projectShareAgentMenu(menu);
    using Actions = NativeProjectShareButton::Actions;
    addEntry(menu, button, QStringLiteral("Invite Collaborator…"), QStringLiteral("person.badge.plus"),
             [](const Actions& actions) -> const std::function<void()>& { return actions.inviteCollaborator; });
    addEntry(menu, button, QStringLiteral("Copy Link"), QStringLiteral("link"),
             [](const Actions& actions) -> const std::function<void()>& { return actions.copyLink; });
    addEntry(menu, button, QStringLiteral("Open on Web"), QStringLiteral("safari"),
             [](const Actions& actions) -> const std::function<void()>& { return actions.openOnWeb; });
    addEntry(menu, button, QStringLiteral("Open in Player"), QStringLiteral("play.fill"),
             [](const Actions& actions) -> const std::function<void()>& { return actions.openInPlayer; });
    addEntry(menu, button, QStringLiteral("Reviews"), QStringLiteral("checkmark.seal"),
             [](const Actions& actions) -> const std::function<void()>& { return actions.openReviewsOnWeb; });
    addEntry(menu, button, QStringLiteral("Open Scripts in VS Code"), QStringLiteral("curlybraces"),
             [](const Actions& actions) -> const std::function<void()>& { return actions.openInVSCode; });
    // The picker is the share menu's child, so it goes with the menu; its
    // entries outlive nothing they point at.
    auto* agents = new QMenu(QStringLiteral("Open in AI Agent"), &menu);
    // projectShareAgentMenu() searches for exactly this name, so the two strings must change
    // together.
    agents->setObjectName(QStringLiteral("projectShareAgentMenu"));
    const std::filesystem::path icons = defaultAgentIconsFolder();
    for (const auto& [title, agent] : {std::pair{QStringLiteral("Codex"), std::string("codex")},
                                       std::pair{QStringLiteral("Claude"), std::string("claude")}}) {
        QAction* action = agents->addAction(agentMenuIcon(icons, QString::fromStdString(agent)), title);
        QObject::connect(action, &QAction::triggered, agents,
                         [shared = QPointer<NativeProjectShareButton>(&button), agent] {
                             if (!shared.isNull() && shared->actions().openInAgent) shared->actions().openInAgent(agent);
                         });
    }
    // Gives the global point at the widget's left edge, 4 below its bottom: for a button 24 high
    // that is the local point (0, 28).
    const auto pointUnder = [](const QWidget& under) { return under.mapToGlobal(QPoint(0, under.height() + 4)); };
    // Where the picker opens is taken as the share menu shows, as the user saw the button then.
    QObject::connect(&menu, &QMenu::aboutToShow, agents,
                     [agents, shared = QPointer<NativeProjectShareButton>(&button), pointUnder] {
                         if (!shared.isNull()) agents->setProperty("agentMenuPoint", pointUnder(*shared));
                     });
    QAction* open = menu.addAction(QStringLiteral("Open in AI Agent"));
    showSystemSymbol(*open, QStringLiteral("apple.intelligence"));
    QObject::connect(open, &QAction::triggered, agents,
                     [agents, shared = QPointer<NativeProjectShareButton>(&button), pointUnder,
                      beep = std::move(beep)] {
                         if (shared.isNull()) {
                             if (beep) beep();
                             else QApplication::beep();
                             return;
                         }
                         const QVariant recorded = agents->property("agentMenuPoint");
                         // No point is recorded if the entry is triggered before the menu has ever
                         // shown, and then the button's present position serves.
                         agents->popup(recorded.isValid() ? recorded.toPoint() : pointUnder(*shared));
                     });
}

QMenu* projectShareAgentMenu(const QMenu& menu) {
    return menu.findChild<QMenu*>(QStringLiteral("projectShareAgentMenu"), Qt::FindDirectChildrenOnly);
}

}  // namespace tovel::editor
