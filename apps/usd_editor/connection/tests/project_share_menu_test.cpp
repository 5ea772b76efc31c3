// The share menu: the seven entries in their order, each calling the
// button's action of its name as it is when chosen, the agent picker's two
// agents opened under the button where it was when the menu showed, and
// entries that outlive their button doing nothing (the agent entry beeps).

#include <gtest/gtest.h>

#include <QMenu>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/connection/project_share_menu.hpp"

namespace tovel::editor {
namespace {

TEST(ProjectShareMenu, SevenEntriesInOrderEachCallingItsAction) {
    widgetTestApplication();
    std::vector<std::string> called;
    NativeProjectShareButton::Actions actions;
    actions.inviteCollaborator = [&] { called.push_back("invite"); };
    actions.copyLink = [&] { called.push_back("copy"); };
    actions.openOnWeb = [&] { called.push_back("web"); };
    actions.openInPlayer = [&] { called.push_back("player"); };
    actions.openReviewsOnWeb = [&] { called.push_back("reviews"); };
    actions.openInVSCode = [&] { called.push_back("code"); };
    actions.openInAgent = [&](const std::string& agent) { called.push_back("agent " + agent); };
    auto button = std::make_unique<NativeProjectShareButton>(NativeProjectShareButton::Actions{});
    QMenu menu;
    projectShareMenu(menu, *button);
    // Actions given after the menu was built are the ones that run.
    button->setActions(actions);

    const QList<QAction*> entries = menu.actions();
    const QStringList titles{"Invite Collaborator…", "Copy Link", "Open on Web", "Open in Player", "Reviews",
                             "Open Scripts in VS Code", "Open in AI Agent"};
    const QStringList symbols{"person.badge.plus", "link", "safari", "play.fill", "checkmark.seal", "curlybraces",
                              "apple.intelligence"};
    ASSERT_EQ(entries.size(), titles.size());
    for (int at = 0; at < entries.size(); ++at) {
        EXPECT_EQ(entries[at]->text(), titles[at]);
        EXPECT_EQ(entries[at]->property("symbol").toString(), symbols[at]);
    }
    for (int at = 0; at < 6; ++at) entries[at]->trigger();
    QMenu* agents = projectShareAgentMenu(menu);
    ASSERT_NE(agents, nullptr);
    EXPECT_EQ(agents->title(), "Open in AI Agent");
    ASSERT_EQ(agents->actions().size(), 2);
    EXPECT_EQ(agents->actions()[0]->text(), "Codex");
    EXPECT_EQ(agents->actions()[1]->text(), "Claude");
    agents->actions()[0]->trigger();
    agents->actions()[1]->trigger();
    EXPECT_EQ(called, (std::vector<std::string>{"invite", "copy", "web", "player", "reviews", "code", "agent codex",
                                                "agent claude"}));

    // Building again replaces the entries instead of adding seven more.
    int beeps = 0;
    projectShareMenu(menu, *button, [&] { ++beeps; });
    EXPECT_EQ(menu.actions().size(), 7);
    EXPECT_EQ(menu.findChildren<QMenu*>().size(), 1);
    const QList<QAction*> rebuilt = menu.actions();
    button.reset();
    called.clear();
    rebuilt[1]->trigger();
    EXPECT_TRUE(called.empty());
    // No button to open under: the picker stays shut and the beep sounds.
    rebuilt[6]->trigger();
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(projectShareAgentMenu(menu)->isVisible());
}

TEST(ProjectShareMenu, TheAgentPickerOpensUnderTheButtonWhereTheMenuSawIt) {
    widgetTestApplication();
    QWidget window;
    window.resize(400, 300);
    auto* button = new NativeProjectShareButton(NativeProjectShareButton::Actions{}, &window);
    button->setGeometry(40, 20, 30, 24);
    window.show();
    QMenu menu;
    projectShareMenu(menu, *button);
    emit menu.aboutToShow();
    const QPoint recorded = button->mapToGlobal(QPoint(0, 24 + 4));
    // Moved after the menu showed: the picker still opens where the user saw it.
    button->move(200, 200);
    menu.actions()[6]->trigger();
    QMenu* agents = projectShareAgentMenu(menu);
    ASSERT_TRUE(agents->isVisible());
    EXPECT_EQ(agents->pos(), recorded);
    agents->hide();
}

TEST(ProjectShareMenu, AMissingAgentIconFolderGivesNoIcon) {
    widgetTestApplication();
    EXPECT_TRUE(agentMenuIcon({}, "codex").isNull());
    EXPECT_TRUE(agentMenuIcon("/nonexistent/AgentIcons", "codex").isNull());
}

}  // namespace
}  // namespace tovel::editor
