// The Vorn Intelligence bar in the real editor window, against the real
// project server serving a copy of the Garden sample, with the stand-in
// agent script as the user's `codex` and `claude`: the Intelligence menu
// opens the bar over the viewport, a person types a request, picks the
// agent and model, follows its progress, stops it, and reads the result of
// a finished run; with no agent anywhere the bar says how to fix that.

#include <fstream>

#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "apps/usd_editor/agent/agent_prompt_bar.hpp"
#include "apps/usd_editor/agent/agent_result_popover.hpp"
#include "apps/usd_editor/agent/agent_status_indicator.hpp"
#include "apps/usd_editor/app/tests/editor_window_fixture.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/viewport/game_view_pane.hpp"

namespace tovel::editor {
namespace {

class AgentPromptWindow : public EditorWindowFixture {
protected:
    AgentPromptWindow() {
        agentSearchPaths_ = [this] {
            return AgentSearchPaths{(agents_.path() / "home").string(), (agents_.path() / "bin").string(), ""};
        };
    }
    // Configured as the agents' paths too: an agent installed on this
    // machine is never the one a test starts.
    void installAgents() {
        std::filesystem::create_directories(agents_.path() / "bin");
        for (const char* name : {"codex", "claude"}) {
            std::filesystem::copy_file(TOVEL_SAMPLE_AGENT, agents_.path() / "bin" / name);
            std::filesystem::permissions(agents_.path() / "bin" / name, std::filesystem::perms::owner_all);
            defaults_->setText(std::string("vorn.agentPrompt.") + name + "Path", (agents_.path() / "bin" / name).string());
        }
    }
    std::vector<std::string> agentArguments() const {
        std::ifstream in(agents_.path() / "bin" / "agent-args", std::ios::binary);
        std::vector<std::string> arguments;
        for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
        return arguments;
    }
    QAction* item(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->text() == text) return action;
        }
        ADD_FAILURE() << "no item " << text.toStdString();
        return nullptr;
    }
    // Intelligence > Show Prompt Bar.
    void showPromptBar() {
        for (QMenu* menu : commands_->menus()) {
            if (menu->title() == "Intelligence") item(*menu, "Show Prompt Bar")->trigger();
        }
    }
    void request(AgentPromptBar& bar, const char* text) {
        bar.promptField().selectAll();
        bar.promptField().setFocus();
        QTest::keyClicks(&bar.promptField(), text);
        QTest::keyClick(&bar.promptField(), Qt::Key_Return);
    }
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kChildWaitCap); }

    TemporaryFolder agents_;
};

TEST_F(AgentPromptWindow, ARequestIsTypedFollowedStoppedAndItsResultRead) {
    installAgents();
    showAndLoad();
    AgentPromptBar& bar = window_->agentPromptBar();
    AgentPromptController& agent = model_->agentPrompt();
    EXPECT_FALSE(bar.isVisible());
    showPromptBar();
    ASSERT_TRUE(bar.isVisible());
    GameViewPane& viewport = window_->viewportPane();
    EXPECT_EQ(bar.parentWidget(), &viewport);
    EXPECT_EQ(bar.geometry().bottom() + 1, viewport.height() - 18);
    EXPECT_NEAR(bar.geometry().center().x(), viewport.width() / 2, 1);

    // The agent and model, from the bar's menu.
    item(bar.providerMenu(), "Claude")->trigger();
    item(bar.modelMenu(), "Claude Opus")->trigger();
    EXPECT_EQ(agent.provider(), VornAgentProvider::claude);
    EXPECT_EQ(agent.model(), "opus");

    request(bar, "progress");
    EXPECT_TRUE(bar.stopButton().isVisible());
    EXPECT_EQ(bar.indicator().mode(), AgentStatusIndicator::Mode::spinner);
    ASSERT_TRUE(waitFor([&] { return bar.statusLabel().text() == "Looking at the scene"; }))
        << bar.statusLabel().text().toStdString();
    const std::vector<std::string> arguments = agentArguments();
    ASSERT_EQ(arguments.size(), 8u);
    EXPECT_EQ(arguments[0], "--print");
    EXPECT_EQ(arguments[2], "opus");
    EXPECT_NE(arguments[7].find("\nprojectId: " + model_->projectId() + "\n"), std::string::npos);
    EXPECT_NE(arguments[7].find("\nsceneId: Scenes/Main.usda\n"), std::string::npos);
    EXPECT_TRUE(arguments[7].ends_with("\nUser request: progress"));

    QTest::mouseClick(&bar.stopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return agent.agentRunCount() == 0; }));
    EXPECT_EQ(bar.statusLabel().text(), "Stopped");
    EXPECT_TRUE(bar.sendButton().isVisible());

    request(bar, "finish");
    ASSERT_TRUE(waitFor([&] { return agent.agentRunCount() == 0; }));
    EXPECT_EQ(bar.statusLabel().text(), "Changes completed");
    EXPECT_TRUE(bar.resultButton().isVisible());
    AgentResultPopover& popover = bar.resultPopover();
    ASSERT_TRUE(waitFor([&] { return popover.isVisible(); }));
    EXPECT_EQ(popover.summaryLabel().text(), "Painted the cube red");
    EXPECT_EQ(popover.validationLabel().text(), "Validation passed");
    EXPECT_FALSE(popover.openWorkspaceButton().isEnabled());
    popover.hide();

    // Escape in the field drops its focus; the window's Escape then hides the bar.
    bar.promptField().setFocus();
    QTest::keyClick(&bar.promptField(), Qt::Key_Escape);
    EXPECT_FALSE(bar.promptField().hasFocus());
    EXPECT_TRUE(bar.isVisible());
    window_->contentView().handleExitCommand();
    EXPECT_FALSE(bar.isVisible());
    EXPECT_FALSE(agent.isVisible());
}

TEST_F(AgentPromptWindow, TheIntelligenceMenuPicksTheAgentAndModelAndTogglesTheBar) {
    showAndLoad();
    AgentPromptController& agent = model_->agentPrompt();
    QMenu* intelligence = nullptr;
    for (QMenu* menu : commands_->menus()) {
        if (menu->title() == "Intelligence") intelligence = menu;
    }
    ASSERT_NE(intelligence, nullptr);
    QMenu& providers = *item(*intelligence, "Provider")->menu();
    QMenu& models = *item(*intelligence, "Model")->menu();
    item(providers, "Claude")->trigger();
    EXPECT_EQ(agent.provider(), VornAgentProvider::claude);
    EXPECT_EQ(agent.model(), "sonnet");
    EXPECT_TRUE(item(models, "Claude Sonnet")->isChecked());
    EXPECT_TRUE(item(models, "Claude Opus")->isVisible());
    EXPECT_FALSE(item(models, "GPT-5.3 Codex")->isVisible());
    item(models, "Claude Opus")->trigger();
    EXPECT_EQ(agent.model(), "opus");
    // The bar's menu follows.
    EXPECT_TRUE(item(window_->agentPromptBar().modelMenu(), "Claude Opus")->isChecked());
    QAction* show = item(*intelligence, "Show Prompt Bar");
    show->trigger();
    EXPECT_TRUE(show->isChecked());
    EXPECT_TRUE(window_->agentPromptBar().isVisible());
    show->trigger();
    EXPECT_FALSE(window_->agentPromptBar().isVisible());
    EXPECT_FALSE(item(*intelligence, "Stop Agent")->isVisible());
}

TEST_F(AgentPromptWindow, WithoutAHostedServiceThePluginSetupsRefuse) {
    // The refusals come before any agent is looked for; none would be run.
    installAgents();
    showAndLoad();
    for (const auto& open : {std::function<void()>([this] { model_->openCodex("/World"); }),
                             std::function<void()>([this] { model_->openClaude("/World"); }),
                             std::function<void()>([this] { model_->beginCodexSetup("https://x.example/mcp", "", "", "", false); })}) {
        model_->setStatus("");
        open();
        EXPECT_EQ(model_->status(), "The Vorn agent server address is invalid");
        EXPECT_FALSE(model_->agentSetupInFlight());
    }
    model_->setupAgent("vorn://setup-agent?provider=claude");
    EXPECT_EQ(model_->status(), "Vorn refused an untrusted agent server address");
    EXPECT_FALSE(std::filesystem::exists(agents_.path() / "bin" / "agent-args"));
}

TEST_F(AgentPromptWindow, WithNoAgentTheBarSaysCodexIsNotInstalled) {
    for (const char* path : {"/usr/local/bin/codex", "/usr/bin/codex"}) {
        if (std::filesystem::exists(path)) GTEST_SKIP() << path << " is installed";
    }
    showAndLoad();
    AgentPromptBar& bar = window_->agentPromptBar();
    showPromptBar();
    ASSERT_TRUE(bar.isVisible());
    request(bar, "Paint the cube red");
    EXPECT_EQ(bar.statusLabel().text(), "Codex is not installed");
    EXPECT_TRUE(bar.permissionLine().isVisible());
    EXPECT_EQ(bar.permissionLine().text(), "Install and sign in to Codex, then try the Vorn prompt bar again.");
    EXPECT_EQ(model_->agentPrompt().agentRunCount(), 0u);
}

}  // namespace
}  // namespace tovel::editor
