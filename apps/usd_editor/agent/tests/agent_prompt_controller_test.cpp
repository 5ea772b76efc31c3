// The prompt controller: its remembered choices and refusals, and real runs
// of the stand-in agent in each of its modes, ending in the phase and texts
// a person sees, with no process of the agent's group left and its private
// folder gone.

#include <sys/stat.h>

#include "apps/usd_editor/agent/tests/agent_test_support.hpp"
#include "apps/usd_editor/model/agent/agent_output_reading.hpp"

namespace tovel::editor {
namespace {

using AgentPromptControllerTest = AgentControllerFixture;

// Ends the processes the stand-in's "detached" mode left in sessions of their
// own (listed one pid a line), which no signal to the agent's group reaches.
struct DetachedProcesses {
    std::filesystem::path list;
    ~DetachedProcesses() {
        // If the file was never written, the stream fails to open, the first extraction fails and
        // the loop ends without sending a signal.
        std::ifstream pids(list);
        for (pid_t pid = 0; pids >> pid;) {
            // A pid of 0 would signal the test's own process group and a negative one a whole
            // group or more, so only positive numbers are passed to kill.
            if (pid > 0) ::kill(pid, SIGKILL);
        }
    }
};

// Stored choices take effect while a controller is built, so each row fills the store first and
// then makes a controller of its own.
TEST_F(AgentPromptControllerTest, RestoresAndKeepsTheProviderAndModel) {
    struct Row {
        const char* name;
        std::optional<std::string> provider;
        std::optional<std::string> model;
        VornAgentProvider expectedProvider;
        std::string expectedModel;
    };
    // The provider is settled first and the model is then judged against it. In the last row
    // "Claude" matches no raw value, so the provider falls back to codex, and "sonnet", which is
    // not a codex model, gives way to codex's first one.
    const Row rows[] = {
        {"nothing stored", std::nullopt, std::nullopt, VornAgentProvider::codex, "gpt-5.3-codex-spark"},
        {"claude and opus", "claude", "opus", VornAgentProvider::claude, "opus"},
        {"a model of another provider", std::nullopt, "opus", VornAgentProvider::codex, "gpt-5.3-codex-spark"},
        {"a display name is no provider", "Claude", "sonnet", VornAgentProvider::codex, "gpt-5.3-codex-spark"},
    };
    for (const Row& row : rows) {
        // The rows share one store and building a controller writes the model back, so without
        // this clearing a row would start from the values of the row before.
        defaults_->remove("vorn.agentPrompt.provider");
        defaults_->remove("vorn.agentPrompt.model");
        if (row.provider) defaults_->setText("vorn.agentPrompt.provider", *row.provider);
        if (row.model) defaults_->setText("vorn.agentPrompt.model", *row.model);
        const auto controller = makeController();
        EXPECT_EQ(controller->provider(), row.expectedProvider) << row.name;
        EXPECT_EQ(controller->model(), row.expectedModel) << row.name;
        // The corrected model is stored as well as used: after the "a model of another provider"
        // row the store holds "gpt-5.3-codex-spark" where "opus" was.
        EXPECT_EQ(defaults_->text("vorn.agentPrompt.model"), row.expectedModel) << row.name;
    }
}

TEST_F(AgentPromptControllerTest, ProviderRuleAndRefusals) {
    controller_->setModel("gpt-5.3-codex");
    // Changing the provider picks the first model of the new one. Going to claude and back gives
    // "gpt-5.3-codex-spark", not the "gpt-5.3-codex" set before, so no choice is kept per
    // provider.
    controller_->setProvider(VornAgentProvider::claude);
    EXPECT_EQ(controller_->model(), "sonnet");
    controller_->setProvider(VornAgentProvider::codex);
    EXPECT_EQ(controller_->model(), "gpt-5.3-codex-spark");
    EXPECT_EQ(defaults_->text("vorn.agentPrompt.provider"), "codex");
    // A model chosen by hand need not be in the provider's list; it is used and stored as given.
    controller_->setModel("o3-custom");
    EXPECT_EQ(controller_->model(), "o3-custom");
    EXPECT_EQ(defaults_->text("vorn.agentPrompt.model"), "o3-custom");

    // Text of spaces and newlines counts as no request: submit returns without a phase change or a
    // message. The label must be checked before the cancel below, which sets it.
    controller_->setPrompt("  \n ");
    EXPECT_FALSE(controller_->canSubmit());
    EXPECT_TRUE(controller_->isExpanded());
    controller_->submit(scope());
    EXPECT_EQ(controller_->phase(), Phase::idle);
    EXPECT_EQ(controller_->statusLabel(), "");

    // With no run to stop, cancel has nothing to wait for and goes straight to "Stopped" while the
    // phase stays idle.
    controller_->cancel(scope());
    EXPECT_EQ(controller_->phase(), Phase::idle);
    EXPECT_EQ(controller_->statusLabel(), "Stopped");
    controller_->openResultWorkspace();
    EXPECT_TRUE(opened_.empty());

    // This comes last because it leaves the controller in the failed phase, which the idle checks
    // above could not tolerate.
    controller_->startRecording(scope());
    EXPECT_EQ(controller_->phase(), Phase::failed);
    EXPECT_EQ(controller_->statusLabel(), "Speech recognition unavailable");
    EXPECT_EQ(controller_->permissionMessage(), "Type the request instead, or try speech recognition again later.");
}

TEST_F(AgentPromptControllerTest, NoAgentInstalledSaysHowToFixIt) {
    // The search for an agent also covers the system folders, so on a machine with one installed
    // the refusal below would not appear.
    if (systemAgentInstalled()) GTEST_SKIP() << "an agent is installed in the system folders";
    submit("Paint the cube red");
    // The refusal is decided inside submit, before any process exists, so the phase can be checked
    // without waiting.
    EXPECT_EQ(controller_->phase(), Phase::failed);
    EXPECT_EQ(controller_->statusLabel(), "Codex is not installed");
    EXPECT_EQ(controller_->permissionMessage(), "Install and sign in to Codex, then try the Vorn prompt bar again.");
    controller_->setProvider(VornAgentProvider::claude);
    // Only the chosen provider's program counts: codex is now present, yet the request fails
    // because claude is selected.
    installAgent("codex");
    submit("Paint the cube red");
    EXPECT_EQ(controller_->statusLabel(), "Claude is not installed");
}

TEST_F(AgentPromptControllerTest, AProgramThatCannotStart) {
    // The file has neither a script's first line nor an executable's header, so the system cannot
    // run it. The permissions set next make it look installed; without them the test would not get
    // as far as a failed start.
    std::ofstream(bin() / "codex") << "not a program\n";
    std::filesystem::permissions(bin() / "codex", std::filesystem::perms::owner_all);
    submit("finish");
    EXPECT_EQ(controller_->phase(), Phase::failed);
    EXPECT_EQ(controller_->statusLabel(), "Could not start Codex");
    EXPECT_EQ(controller_->permissionMessage(), "Check the connection and try again.");
    // A failed start must leave no run behind, or a later wait for the end would have nothing that
    // could finish it.
    EXPECT_EQ(controller_->agentRunCount(), 0u);
}

TEST_F(AgentPromptControllerTest, TheAgentRunsPrivatelyWithTheRequestAsOneArgument) {
    installAgent("codex");
    controller_->setModel("o3-custom");
    // The spaces around the request are trimmed: the last argument checked below ends in "User
    // request: finish".
    submit("  finish  ");
    EXPECT_EQ(controller_->phase(), Phase::running);
    EXPECT_EQ(controller_->statusLabel(), "Opening o3-custom");
    ASSERT_NE(controller_->currentRun(), nullptr);
    // The path is copied while the run exists, since the run is given up and its folder deleted by
    // the time the later checks need it.
    const std::filesystem::path folder = controller_->currentRun()->workingFolder();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(controller_->phase(), Phase::completed);

    const std::vector<std::string> arguments = notedArguments();
    // Eight fixed arguments, the folder and the prompt make ten. The count is asserted because
    // indexes 8 and 9 are read next, and a prompt split at its spaces or newlines would raise it.
    ASSERT_EQ(arguments.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.begin() + 8),
              (std::vector<std::string>{"exec", "--json", "--model", "o3-custom", "--sandbox", "read-only",
                                        "--skip-git-repo-check", "-C"}));
    EXPECT_EQ(arguments[8], folder.string());
    EXPECT_TRUE(arguments[9].ends_with("\nUser request: finish")) << arguments[9];
    EXPECT_EQ(agentFolder(), folder);
    // The agent notes the mode itself while it runs, because the folder no longer exists here. 700
    // gives access to the owner alone.
    EXPECT_EQ(noted("agent-cwd-mode"), "700\n");
    EXPECT_EQ(folder.parent_path(), LocalAgentRun::workingFolderParent());
    EXPECT_FALSE(std::filesystem::exists(folder));
    const std::string environment = noted("agent-env");
    // The variable's name and its value are looked for separately, so a copy under another name is
    // noticed too. The arguments are searched as well, since other processes can often read a
    // command line.
    EXPECT_EQ(environment.find("TOVEL_AUTH_TOKEN="), std::string::npos);
    EXPECT_EQ(environment.find("secret-session-token"), std::string::npos);
    for (const std::string& argument : arguments) EXPECT_EQ(argument.find("secret-session-token"), std::string::npos);
    EXPECT_TRUE(groupGone());
}

TEST_F(AgentPromptControllerTest, EachModeEndsInItsPhase) {
    installAgent("codex");
    installAgent("claude");
    struct Row {
        const char* mode;
        Phase phase;
        std::string status;
        std::string permission;
        std::optional<std::string> summary;
    };
    const std::string noReceipt(kAgentNoReceiptMessage);
    const Row rows[] = {
        {"finish", Phase::completed, "Changes completed", "", "Painted the cube red"},
        {"nested", Phase::completed, "Changes completed", "", "Painted the cube red"},
        {"split", Phase::completed, "Changes completed", "", "Painted the cube red"},
        {"lingering", Phase::completed, "Changes completed", "", "Painted the cube red"},
        {"many", Phase::completed, "Changes completed", "", "Painted the cube red"},
        {"noreceipt", Phase::failed, "Request failed", noReceipt, std::nullopt},
        {"stderr-receipt", Phase::failed, "Request failed", noReceipt, std::nullopt},
        {"wrong-scene", Phase::failed, "Request failed", noReceipt, std::nullopt},
        {"invalid-utf8", Phase::failed, "Request failed", noReceipt, std::nullopt},
        {"crash", Phase::failed, "Request failed", noReceipt, std::nullopt},
    };
    // Both providers go through all ten modes on the same controller, 20 runs in a row, so a state
    // left over from one run would show up in the next.
    for (const VornAgentProvider provider : kVornAgentProviders) {
        controller_->setProvider(provider);
        for (const Row& row : rows) {
            submit(row.mode);
            // Going on after a timeout would be misleading: a submit during a run is refused, so
            // the following rows would be judged by the old run.
            ASSERT_TRUE(waitForEnd()) << row.mode;
            EXPECT_EQ(controller_->phase(), row.phase) << row.mode;
            EXPECT_EQ(controller_->statusLabel(), row.status) << row.mode;
            EXPECT_EQ(controller_->permissionMessage(), row.permission) << row.mode;
            // A missing result becomes nullopt, so one comparison covers both the summary's text
            // and the case where there must be no result.
            EXPECT_EQ(controller_->result() ? std::optional(controller_->result()->summary) : std::nullopt,
                      row.summary)
                << row.mode;
            EXPECT_EQ(controller_->showsResultPopover(), row.summary.has_value()) << row.mode;
            // The popover is closed by hand so that it cannot stay open into the next row:
            // "noreceipt" follows "many", which opened it, and expects it closed.
            controller_->setShowsResultPopover(false);
            EXPECT_TRUE(groupGone()) << row.mode;
            EXPECT_FALSE(std::filesystem::exists(agentFolder())) << row.mode;
        }
    }
    // The failure of a run without a receipt is logged with what it said.
    EXPECT_FALSE(logged_.empty());
}

TEST_F(AgentPromptControllerTest, AReceiptWhileTheAgentRunsCompletesAndStopsIt) {
    installAgent("codex");
    submit("receipt");
    // This waits for the phase and not for the run's end, because the receipt completes the
    // request while the process may still be alive. The run count reaching 0 is awaited separately
    // below.
    ASSERT_TRUE(waitFor([this] { return controller_->phase() != Phase::running; }));
    EXPECT_EQ(controller_->phase(), Phase::completed);
    ASSERT_TRUE(controller_->result());
    EXPECT_EQ(*controller_->result(), (AgentPromptController::Result{"Painted the cube red", "main", "main", "", "validated"}));
    ASSERT_TRUE(waitFor([this] { return controller_->agentRunCount() == 0; }));
    // Checked a second time because the end of the stopped process is handled after the receipt
    // and must not turn the completed request into a failure.
    EXPECT_EQ(controller_->phase(), Phase::completed);
    EXPECT_TRUE(groupGone());
    EXPECT_FALSE(std::filesystem::exists(agentFolder()));
}

TEST_F(AgentPromptControllerTest, AReceiptReadAfterTheAgentEndedCompletesUnvalidated) {
    installAgent("codex");
    submit("receipt-after-exit");
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(controller_->phase(), Phase::completed);
    ASSERT_TRUE(controller_->result());
    // The status depends on when the receipt is read: "validated" while the agent is running, as
    // in the test above, and "completed" once it has ended.
    EXPECT_EQ(controller_->result()->validationStatus, "completed");
    EXPECT_TRUE(groupGone());
}

TEST_F(AgentPromptControllerTest, StopEndsInStoppedWhateverTheAgentDoes) {
    installAgent("codex");
    // "receipt-on-term" covers a receipt that arrives after the stop was asked for: it must give
    // neither a result nor the completed phase.
    for (const char* mode : {"progress", "receipt-on-term", "ignore-term"}) {
        submit(mode);
        // The label comes from the agent's own progress, so once it shows, the stop meets a
        // program that is already at work.
        ASSERT_TRUE(waitFor([this] { return controller_->statusLabel() == "Looking at the scene"; })) << mode;
        submit("finish");  // refused while running
        EXPECT_EQ(controller_->statusLabel(), "Looking at the scene") << mode;
        controller_->cancel(scope());
        // Cancel only asks a live agent to end. The phase stays running until the process is gone,
        // and only then turns idle with "Stopped".
        EXPECT_EQ(controller_->phase(), Phase::running) << mode;
        EXPECT_EQ(controller_->statusLabel(), "Stopping") << mode;
        if (std::string_view(mode) == "ignore-term") {
            // Only SIGKILL, 5 s later, ends it.
            scheduler_.advance(4'900'000'000);
            // At 4.9 s on the test's clock the agent must still be left alone; the next 0.1 s
            // brings the total to exactly 5 s. No real time has to pass.
            EXPECT_EQ(controller_->phase(), Phase::running);
            scheduler_.advance(100'000'000);
        }
        ASSERT_TRUE(waitForEnd()) << mode;
        EXPECT_EQ(controller_->phase(), Phase::idle) << mode;
        EXPECT_EQ(controller_->statusLabel(), "Stopped") << mode;
        EXPECT_EQ(controller_->permissionMessage(), "") << mode;
        EXPECT_FALSE(controller_->result()) << mode;
        EXPECT_TRUE(groupGone()) << mode;
        EXPECT_FALSE(std::filesystem::exists(agentFolder())) << mode;
    }
}

TEST_F(AgentPromptControllerTest, TeardownStopsARunningAgent) {
    installAgent("codex");
    submit("ignore-term");
    ASSERT_TRUE(waitFor([this] { return controller_->statusLabel() == "Looking at the scene"; }));
    const std::filesystem::path folder = controller_->currentRun()->workingFolder();
    // The destructor has to do all the work before it returns: nothing waits afterwards and the
    // clock is not advanced, so the delayed kill cannot be what ends this agent, which ignores the
    // polite signal.
    controller_.reset();
    EXPECT_TRUE(groupGone());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A process that left the agent's group (a session of its own) and keeps its
// output open is out of reach of the group's signals: the run still ends once
// the group is gone, and teardown still returns, instead of reading forever.
TEST_F(AgentPromptControllerTest, OutputHeldOutsideTheGroupNeitherHoldsTheRunNorTeardown) {
    installAgent("codex");
    // Declared before the first submit, so the processes are ended even when an ASSERT leaves the
    // test early.
    const DetachedProcesses detached{bin() / "detached-pids"};

    submit("detached");
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(controller_->phase(), Phase::failed);
    EXPECT_EQ(controller_->statusLabel(), "Request failed");
    EXPECT_FALSE(std::filesystem::exists(agentFolder()));

    // The first run covered the ordinary end; this one is torn down while its output is still held
    // open.
    submit("detached");
    ASSERT_NE(controller_->currentRun(), nullptr);
    const std::filesystem::path folder = controller_->currentRun()->workingFolder();
    // The agent has ended, leaving its detached process behind.
    ASSERT_TRUE(waitFor([this] {
        // The list still holds the pid from the first run, so one number proves nothing. Reading
        // two succeeds only once the second run has detached its process as well.
        std::istringstream pids(noted("detached-pids"));
        pid_t first = 0, second = 0;
        return static_cast<bool>(pids >> first >> second);
    }));
    controller_.reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Stop after the agent has ended but before its end is handed on (here while
// its detached process holds output open): "Stopped" at once, then the end
// decides as for a run nobody stopped.
TEST_F(AgentPromptControllerTest, StopAfterTheAgentEndedLetsTheEndDecide) {
    installAgent("codex");
    const DetachedProcesses detached{bin() / "detached-pids"};
    submit("detached");
    ASSERT_NE(controller_->currentRun(), nullptr);
    // The process has ended but its run is still the current one, which is the short state this
    // test needs.
    ASSERT_TRUE(waitFor([this] { return !controller_->currentRun()->leaderRunning(); }));
    controller_->cancel(scope());
    EXPECT_EQ(controller_->phase(), Phase::idle);
    EXPECT_EQ(controller_->statusLabel(), "Stopped");
    ASSERT_TRUE(waitFor([this] { return controller_->agentRunCount() == 0; }));
    // The stop did not settle the matter: the end finds no receipt and moves the phase from idle
    // to failed, replacing "Stopped".
    EXPECT_EQ(controller_->phase(), Phase::failed);
    EXPECT_EQ(controller_->statusLabel(), "Request failed");
    EXPECT_EQ(controller_->permissionMessage(), kAgentNoReceiptMessage);
}

}  // namespace
}  // namespace tovel::editor
