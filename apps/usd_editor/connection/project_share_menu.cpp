#include "apps/usd_editor/connection/project_share_menu.hpp"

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
    return {};
#endif
}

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
    if (agentIconsFolder.empty()) return {};
    const QString file = QString::fromStdString((agentIconsFolder / (name.toStdString() + ".svg")).string());
    if (!QFile::exists(file)) return {};
    QIcon icon(file);
    if (icon.availableSizes().isEmpty() && icon.pixmap(16, 16).isNull()) return {};
    icon.setIsMask(true);
    return icon;
}

void projectShareMenu(QMenu& menu, NativeProjectShareButton& button) {
    menu.clear();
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
    QMenu* agents = menu.addMenu(QStringLiteral("Open in AI Agent"));
    agents->setObjectName(QStringLiteral("projectShareAgentMenu"));
    agents->menuAction()->setProperty("symbol", QStringLiteral("apple.intelligence"));
    agents->menuAction()->setIcon(QIcon::fromTheme(QStringLiteral("apple.intelligence")));
    const std::filesystem::path icons = defaultAgentIconsFolder();
    for (const auto& [title, agent] : {std::pair{QStringLiteral("Codex"), std::string("codex")},
                                       std::pair{QStringLiteral("Claude"), std::string("claude")}}) {
        QAction* action = agents->addAction(agentMenuIcon(icons, QString::fromStdString(agent)), title);
        QObject::connect(action, &QAction::triggered, agents,
                         [shared = QPointer<NativeProjectShareButton>(&button), agent] {
                             if (!shared.isNull() && shared->actions().openInAgent) shared->actions().openInAgent(agent);
                         });
    }
}

}  // namespace tovel::editor
