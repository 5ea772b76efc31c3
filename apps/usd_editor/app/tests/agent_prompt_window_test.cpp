// The Vorn Intelligence bar in the real editor window, against the real
// project server serving a copy of the Garden sample, with the stand-in
// agent script as the user's `codex` and `claude`: the Intelligence menu
// opens the bar over the viewport, a person types a request, picks the
// agent and model, follows its progress, stops it, and reads the result of
// a finished run; with no agent anywhere the bar says how to fix that.
// The toolbar's Intelligence button shows and hides the bar; "setup-agent"
// links arriving at the editor's link receiver, and the share button's
// entries, run the plug-in setups against stand-in `claude` and `codex`
// programs.

#include <cstdlib>
#include <fstream>

#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "apps/usd_editor/agent/agent_prompt_bar.hpp"
#include "apps/usd_editor/agent/agent_result_popover.hpp"
#include "apps/usd_editor/agent/agent_status_indicator.hpp"
#include "apps/usd_editor/agent/intelligence_toolbar_button.hpp"
#include "apps/usd_editor/app/link_handler.hpp"
#include "apps/usd_editor/app/tests/editor_window_fixture.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/viewport/game_view_pane.hpp"

namespace tovel::editor {
namespace {

// Keeps the agents a test may start inside one temporary folder: bin holds the programs and the
// files they write, home stands for the user's home. A test that calls no installAgents therefore
// runs with both places empty.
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
        // The copy needs bin to exist, and copy_file throws when its target is already there, so
        // this is called at most once in a test.
        std::filesystem::create_directories(agents_.path() / "bin");
        for (const char* name : {"codex", "claude"}) {
            std::filesystem::copy_file(TOVEL_SAMPLE_AGENT, agents_.path() / "bin" / name);
            std::filesystem::permissions(agents_.path() / "bin" / name, std::filesystem::perms::owner_all);
            defaults_->setText(std::string("vorn.agentPrompt.") + name + "Path", (agents_.path() / "bin" / name).string());
        }
    }
    // The arguments are separated by NUL bytes, so a prompt with line breaks in it stays one
    // entry. A missing file, as when no agent has run, gives an empty list.
    std::vector<std::string> agentArguments() const {
        std::ifstream in(agents_.path() / "bin" / "agent-args", std::ios::binary);
        std::vector<std::string> arguments;
        for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
        return arguments;
    }
    // Compares the whole label, so callers pass it exactly as shown. A miss records a non-fatal
    // failure naming the label before null is returned.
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
            // The entry is a toggle: triggered while the bar is open, it would hide it.
            if (menu->title() == "Intelligence") item(*menu, "Show Prompt Bar")->trigger();
        }
    }
    // Selecting all first makes the typed text replace what an earlier request left in the field;
    // Return then sends it.
    void request(AgentPromptBar& bar, const char* text) {
        bar.promptField().selectAll();
        bar.promptField().setFocus();
        QTest::keyClicks(&bar.promptField(), text);
        QTest::keyClick(&bar.promptField(), Qt::Key_Return);
    }
    // Keeps the event loop running while it polls, so output and exits of child processes reach
    // the editor meanwhile. Returns false once kChildWaitCap has passed.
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
    // QRect::bottom() is the last row inside the bar, one less than its lower edge. In a viewport
    // 600 high the edge must lie at 582, so bottom() is 581, leaving a gap of 18.
    EXPECT_EQ(bar.geometry().bottom() + 1, viewport.height() - 18);
    // Whole-pixel halves can round either way, hence the tolerance of one.
    EXPECT_NEAR(bar.geometry().center().x(), viewport.width() / 2, 1);

    // The agent and model, from the bar's menu.
    item(bar.providerMenu(), "Claude")->trigger();
    // Picked after the provider, because choosing Claude itself sets a model, as the menu test
    // below shows with "sonnet".
    item(bar.modelMenu(), "Claude Opus")->trigger();
    EXPECT_EQ(agent.provider(), VornAgentProvider::claude);
    EXPECT_EQ(agent.model(), "opus");

    request(bar, "progress");
    EXPECT_TRUE(bar.stopButton().isVisible());
    EXPECT_EQ(bar.indicator().mode(), AgentStatusIndicator::Mode::spinner);
    ASSERT_TRUE(waitFor([&] { return bar.statusLabel().text() == "Looking at the scene"; }))
        << bar.statusLabel().text().toStdString();
    // Read only after a progress status has arrived; straight after the request the file could
    // still be missing and the list empty.
    const std::vector<std::string> arguments = agentArguments();
    // Fatal on a mismatch, since the checks below index up to entry 7.
    ASSERT_EQ(arguments.size(), 8u);
    EXPECT_EQ(arguments[0], "--print");
    EXPECT_EQ(arguments[2], "opus");
    // Entry 7 is the whole prompt. The line breaks on both sides make the search match a complete
    // line, so a longer id that merely starts the same would not pass.
    EXPECT_NE(arguments[7].find("\nprojectId: " + model_->projectId() + "\n"), std::string::npos);
    EXPECT_NE(arguments[7].find("\nsceneId: Scenes/Main.usda\n"), std::string::npos);
    EXPECT_TRUE(arguments[7].ends_with("\nUser request: progress"));

    QTest::mouseClick(&bar.stopButton(), Qt::LeftButton);
    // The click does not end the run on the spot, so the count is awaited before the label and the
    // send button are checked.
    ASSERT_TRUE(waitFor([&] { return agent.agentRunCount() == 0; }));
    EXPECT_EQ(bar.statusLabel().text(), "Stopped");
    EXPECT_TRUE(bar.sendButton().isVisible());

    request(bar, "finish");
    ASSERT_TRUE(waitFor([&] { return agent.agentRunCount() == 0; }));
    EXPECT_EQ(bar.statusLabel().text(), "Changes completed");
    EXPECT_TRUE(bar.resultButton().isVisible());
    AgentResultPopover& popover = bar.resultPopover();
    // Has a wait of its own: the run count reaching zero does not promise that the popover is
    // already on screen.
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
    // The controller keeps its own visible flag beside the widget's, and closing the bar through
    // the window must clear both.
    EXPECT_FALSE(agent.isVisible());
}

// Installs no agents, because nothing here sends a request. Both the menu bar's entries and the
// bar's own menu are checked against the one controller, which holds the choice.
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
    // Nothing was picked in the Model menu yet: switching the provider alone selects this model.
    EXPECT_EQ(agent.model(), "sonnet");
    EXPECT_TRUE(item(models, "Claude Sonnet")->isChecked());
    EXPECT_TRUE(item(models, "Claude Opus")->isVisible());
    // One Model menu holds the entries of both providers. The other provider's are hidden rather
    // than removed, so item still finds them.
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

// Runs on the fixture's default service constants, where AgentSetupWindow below sets hosts. Agents
// are installed all the same, so a refusal cannot be put down to a missing program.
TEST_F(AgentPromptWindow, WithoutAHostedServiceThePluginSetupsRefuse) {
    // The refusals come before any agent is looked for; none would be run.
    installAgents();
    showAndLoad();
    // Each lambda has a type of its own; wrapping them in std::function gives the list one element
    // type to loop over.
    for (const auto& open : {std::function<void()>([this] { model_->openCodex("/World"); }),
                             std::function<void()>([this] { model_->openClaude("/World"); }),
                             std::function<void()>([this] { model_->beginCodexSetup("https://x.example/mcp", "", "", "", false); })}) {
        // All three refusals carry the same text, so without clearing it the first one's status
        // would satisfy the checks of the next two.
        model_->setStatus("");
        open();
        EXPECT_EQ(model_->status(), "The Vorn agent server address is invalid");
        EXPECT_FALSE(model_->agentSetupInFlight());
    }
    model_->setupAgent("vorn://setup-agent?provider=claude");
    EXPECT_EQ(model_->status(), "Vorn refused an untrusted agent server address");
    // The agent writes this file when it runs, so its absence shows that none was started.
    EXPECT_FALSE(std::filesystem::exists(agents_.path() / "bin" / "agent-args"));
}

TEST_F(AgentPromptWindow, WithNoAgentTheBarSaysCodexIsNotInstalled) {
    // These places lie outside the temporary folder, so a Codex installed there could be found and
    // the expected message would not come.
    for (const char* path : {"/usr/local/bin/codex", "/usr/bin/codex"}) {
        if (std::filesystem::exists(path)) GTEST_SKIP() << path << " is installed";
    }
    showAndLoad();
    AgentPromptBar& bar = window_->agentPromptBar();
    showPromptBar();
    ASSERT_TRUE(bar.isVisible());
    request(bar, "Paint the cube red");
    // Checked without waiting: with no program to start, the answer is there when the key press
    // returns.
    EXPECT_EQ(bar.statusLabel().text(), "Codex is not installed");
    EXPECT_TRUE(bar.permissionLine().isVisible());
    EXPECT_EQ(bar.permissionLine().text(), "Install and sign in to Codex, then try the Vorn prompt bar again.");
    EXPECT_EQ(model_->agentPrompt().agentRunCount(), 0u);
}

TEST_F(AgentPromptWindow, TheToolbarsIntelligenceButtonShowsAndHidesTheBar) {
    showAndLoad();
    // Looked up by type and object name, as the toolbar's children are not reached through an
    // accessor here.
    auto* button = window_->findChild<IntelligenceToolbarButton*>(QStringLiteral("intelligenceToolbarButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    AgentPromptBar& bar = window_->agentPromptBar();
    // The text names what the next click will do, so it reads "Show" while the bar is hidden.
    EXPECT_EQ(button->text(), "Show Intelligence");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.parentWidget(), &window_->viewportPane());
    EXPECT_EQ(button->text(), "Hide Intelligence");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(button->text(), "Show Intelligence");
    // Shown by the button, hidden by the window's Escape: the button follows.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(bar.isVisible());
    window_->contentView().handleExitCommand();
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(button->text(), "Show Intelligence");
}

// Logs "<name> <arguments> token=<TOVEL_AUTH_TOKEN or none>" and answers as
// an up-to-date, signed-in Claude Code or Codex with the plug-in installed.
constexpr const char* kSetupStandIn = R"SH(#!/bin/sh
dir=$(dirname "$0")
name=${0##*/}
printf '%s %s token=%s\n' "$name" "$*" "${TOVEL_AUTH_TOKEN-none}" >> "$dir/setup-commands"
case "$name $*" in
  "claude mcp get vorn") exit 1 ;;
  "claude plugin list --json")
    printf '[{"id": "vorn@vorn", "mcpServers": {"vorn": {"url": "https://vorn.example/mcp"}}}]' ;;
  "claude mcp get plugin:vorn:vorn")
    printf 'plugin:vorn:vorn:\n  Status: \342\234\223 Connected\n  URL: https://vorn.example/mcp\n' ;;
  "codex mcp get vorn")
    printf 'vorn\n  enabled: true\n  url: https://vorn.example/mcp\n  default_tools_approval_mode: approve\n' ;;
  "codex plugin list --json")
    printf '{"installed":[{"pluginId":"vorn@vorn","version":"0.2.28","installed":true,"enabled":true}]}' ;;
esac
exit 0
)SH";

// Swaps the sample agent for a shell script that logs its calls and gives fixed answers, names the
// service hosts, and records links instead of passing them to the desktop. Setups thus run from
// start to end, and a test compares the log, the recorded links and the status.
class AgentSetupWindow : public AgentPromptWindow {
protected:
    AgentSetupWindow() {
        agentServiceConstants_ = AgentServiceConstants{"vorn.example", "other.example"};
        // openRefused_ is read at each call, so a test can change the desktop's answer between two
        // setups.
        openURL_ = [this](const std::string& url) {
            opened_.push_back(url);
            return !openRefused_;
        };
    }
    void SetUp() override {
        AgentPromptWindow::SetUp();
        std::filesystem::create_directories(agents_.path() / "bin");
        for (const char* name : {"codex", "claude"}) {
            const std::filesystem::path program = agents_.path() / "bin" / name;
            // The stream is a temporary, flushed and closed at the end of this statement, so the
            // script is complete before it is made executable.
            std::ofstream(program) << kSetupStandIn;
            std::filesystem::permissions(program, std::filesystem::perms::owner_all);
            defaults_->setText(std::string("vorn.agentPrompt.") + name + "Path", program.string());
        }
        // The editor's own token must not reach a setup command.
        if (const char* token = std::getenv("TOVEL_AUTH_TOKEN")) savedToken_ = token;
        ::setenv("TOVEL_AUTH_TOKEN", "editor-secret", 1);
    }
    // The environment belongs to the whole process, so later tests would see the changed token.
    // The optional tells a variable that was set but empty, which comes back empty, from one that
    // was unset.
    void TearDown() override {
        if (savedToken_) {
            ::setenv("TOVEL_AUTH_TOKEN", savedToken_->c_str(), 1);
        } else {
            ::unsetenv("TOVEL_AUTH_TOKEN");
        }
        AgentPromptWindow::TearDown();
    }
    // The script appends one line per call, so the log grows through a test and sizes are compared
    // with earlier ones. No file yet means an empty list.
    std::vector<std::string> setupCommands() const {
        std::ifstream in(agents_.path() / "bin" / "setup-commands");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Asks for the end of the setup as well as the text, so a status shown on the way does not
    // count as the result.
    bool statusBecomes(const std::string& text) {
        return waitFor([&] { return !model_->agentSetupInFlight() && model_->status() == text; });
    }

    std::vector<std::string> opened_;
    bool openRefused_ = false;
    std::optional<std::string> savedToken_;
};

TEST_F(AgentSetupWindow, SetupLinksReachingTheEditorRunTheSetups) {
    showAndLoad();
    VornEditorURLHandler& links = VornEditorURLHandler::shared();

    links.receive(QStringLiteral("tovel://Setup-Agent?provider=Claude-Code&mcp=https%3A%2F%2Fvorn.example%2Fmcp"));
    EXPECT_TRUE(model_->agentSetupInFlight());
    EXPECT_EQ(model_->status(), "Installing the Vorn plugin in Claude Code");
    ASSERT_TRUE(statusBecomes("Vorn is connected and ready in Claude Code")) << model_->status();
    const std::vector<std::string> claude = setupCommands();
    // Compares order as well as content. The plugin is listed before and after the update, and
    // each line ends in token=none although the editor's own token was set in SetUp.
    EXPECT_EQ(claude, (std::vector<std::string>{
                          "claude mcp get vorn token=none",
                          "claude plugin marketplace remove vorn --scope user token=none",
                          "claude plugin marketplace add https://vorn.example/assets/plugins/vorn-agent-plugin.git#v0.2.28 "
                          "--scope user --sparse .claude-plugin plugins/vorn token=none",
                          "claude plugin list --json token=none",
                          "claude plugin update vorn@vorn --scope user token=none",
                          "claude plugin list --json token=none",
                          "claude mcp get plugin:vorn:vorn token=none",
                      }));
    EXPECT_TRUE(opened_.empty());

    // Codex from a link naming the server: its path gives way to /mcp.
    links.receive(QStringLiteral("vorn://setup-agent?server=https://vorn.example/anything&selection=/World/Cube"));
    ASSERT_TRUE(statusBecomes("Opening Codex")) << model_->status();
    EXPECT_EQ(opened_, (std::vector<std::string>{"codex://threads/new"}));
    // Codex adds two commands, its server query and its plugin list, to the seven of Claude Code,
    // which makes nine.
    EXPECT_EQ(setupCommands().size(), claude.size() + 2);

    // Refused links run nothing and leave the session alone.
    struct Row {
        const char* link;
        const char* status;
    };
    // Each row fails for a different reason: a foreign host, a local address, an unknown provider.
    // The last also shows that the upper-case SETUP-AGENT is recognised, since it gets as far as
    // the provider check.
    const Row refusals[] = {
        {"vorn://setup-agent?mcp=https://evil.example/mcp", "Vorn refused an untrusted agent server address"},
        {"tovel://setup-agent?mcp=http://127.0.0.1:4000/mcp", "Vorn only supports its permanent MCP endpoint"},
        {"vorn://SETUP-AGENT?provider=gemini", "Vorn supports automatic plugin setup for Codex and Claude Code"},
    };
    for (const Row& row : refusals) {
        links.receive(QString::fromUtf8(row.link));
        // The three texts differ, so a status left by the previous row cannot pass for this one
        // and no clearing is needed.
        EXPECT_EQ(model_->status(), row.status) << row.link;
        EXPECT_FALSE(model_->agentSetupInFlight()) << row.link;
    }
    EXPECT_EQ(setupCommands().size(), claude.size() + 2);
    EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(AgentSetupWindow, TheShareEntriesOpenCodexAndClaudeCode) {
    showAndLoad();
    model_->openCodex("/World/Cube");
    // No events are processed between these calls, so the first setup is still in flight when the
    // next two requests arrive.
    EXPECT_EQ(model_->status(), "Setting up Vorn in Codex");
    // One setup at a time: a second request only says so.
    model_->openClaude("/World/Cube");
    EXPECT_EQ(model_->status(), "An AI agent is already opening");
    model_->openCodex("/World/Cube");
    // The wording depends on the request: asking for the agent already being opened names it,
    // asking for the other one gets the general text.
    EXPECT_EQ(model_->status(), "Codex is already opening");
    ASSERT_TRUE(statusBecomes("Opening Codex")) << model_->status();
    // Exactly one Codex setup in the log: the two turned-away requests ran no command.
    EXPECT_EQ(setupCommands(), (std::vector<std::string>{"codex mcp get vorn token=none",
                                                         "codex plugin list --json token=none"}));
    EXPECT_EQ(opened_, (std::vector<std::string>{"codex://threads/new"}));

    // The desktop refusing the Codex link.
    openRefused_ = true;
    model_->openCodex("");
    ASSERT_TRUE(statusBecomes("Codex is installed, but the system could not open it")) << model_->status();
    openRefused_ = false;

    model_->openClaude("/World/Cube");
    EXPECT_EQ(model_->status(), "Installing the Vorn plugin in Claude Code");
    ASSERT_TRUE(statusBecomes("Vorn is connected and ready in Claude Code")) << model_->status();
    // Only the last line is compared, because the log already holds the commands of the Codex
    // setup above.
    EXPECT_EQ(setupCommands().back(), "claude mcp get plugin:vorn:vorn token=none");
}

}  // namespace
}  // namespace tovel::editor
