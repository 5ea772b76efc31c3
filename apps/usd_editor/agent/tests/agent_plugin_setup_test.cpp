// The agent plug-in setups against stand-in `claude` and `codex` programs
// that log each command and answer from scripted outputs: the command
// sequence of each case, the status texts, the busy guard, and nothing run
// without a hosted service.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QTest>

#include "apps/usd_editor/agent/tests/agent_test_support.hpp"
#include "apps/usd_editor/model/agent/agent_plugin_setup.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Logs "$*" and prints out.<key>.<n> (the n-th run of that command) or
// out.<key>, exiting with status.<key> (0 when absent).
constexpr const char* kStandIn = R"SH(#!/bin/sh
dir=$(dirname "$0")
printf '%s\n' "$*" >> "$dir/commands"
key=$(printf '%s' "$*" | tr ' /:@#' '_____')
n=$(grep -cxF -- "$*" "$dir/commands")
if [ -f "$dir/out.$key.$n" ]; then cat "$dir/out.$key.$n"; elif [ -f "$dir/out.$key" ]; then cat "$dir/out.$key"; fi
if [ -f "$dir/status.$key" ]; then exit "$(cat "$dir/status.$key")"; fi
exit 0
)SH";

// Handed only to the begin calls, which take an endpoint. openClaude and openCodex get no address,
// so they must reach the same one from the service constants.
const char* kEndpoint = "https://vorn.example/mcp";

// Each test scripts answers as files beside the two programs, starts a setup, and waits until it
// is no longer in flight. It then compares the command log with the expected sequence and the
// collected statuses with the expected texts. The programs are real child processes, so nothing
// after the start can be checked before finishes() returns.
class AgentPluginSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application has to exist before any waiting, because finishes() runs its event loop.
        agentTestApplication();
        fs::create_directories(bin());
        for (const char* name : {"claude", "codex"}) {
            // The unnamed stream closes at the end of the statement, so the script is complete on
            // disk before it is made executable and run.
            std::ofstream(bin() / name) << kStandIn;
            fs::permissions(bin() / name, fs::perms::owner_all);
        }
        setup_ = make(AgentServiceConstants{"vorn.example", "other.example"});
    }
    // Separate from SetUp so that a test can replace setup_ with one for other hosts while keeping
    // the same folder, logs and callbacks.
    std::unique_ptr<AgentPluginSetup> make(AgentServiceConstants constants) {
        AgentPluginSetupServices services;
        services.constants = std::move(constants);
        services.codexInstallPage = "https://example.invalid/codex";
        services.setStatus = [this](const std::string& text) { statuses_.push_back(text); };
        // Configured first: an agent installed on this machine is never run.
        services.searchPaths = [this](VornAgentProvider provider) {
            // The configured path is bin plus the provider's raw name, and PATH is bin too.
            // Deleting a program from bin therefore removes it from both places at once.
            return AgentSearchPaths{"", bin().string(), (bin() / std::string(rawValue(provider))).string()};
        };
        services.openURL = [this](const std::string& url) {
            opened_.push_back(url);
            // Read when the link is opened, not when the setup is made, so a test may change it
            // between runs.
            return openSucceeds_;
        };
        return std::make_unique<AgentPluginSetup>(std::move(services));
    }
    fs::path bin() const { return folder_.path() / "bin"; }
    // With run above 0 the output serves only that run of the command, counted from 1; with 0 it
    // serves each run that has no numbered file. Answers stay until overwritten, so later steps of
    // a test inherit them. A status of 0 writes no file, and so leaves an earlier failing status
    // in force.
    void answer(const std::string& command, const std::string& output, int run = 0, int status = 0) {
        std::string key = command;
        for (char& c : key) {
            // Must replace the same characters as the tr call in the script, or the script would
            // not find its file. For example, "plugin add vorn@vorn" becomes plugin_add_vorn_vorn.
            if (c == ' ' || c == '/' || c == ':' || c == '@' || c == '#') c = '_';
        }
        std::ofstream(bin() / ("out." + key + (run > 0 ? "." + std::to_string(run) : ""))) << output;
        if (status != 0) std::ofstream(bin() / ("status." + key)) << status;
    }
    // One entry per program start, with the arguments joined by spaces. If nothing has run, the
    // log does not exist and the result is empty.
    std::vector<std::string> commands() const {
        std::ifstream in(bin() / "commands");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Handles events while it waits, which the setup needs to move from one command to the next.
    // False means the time ran out with the setup still busy.
    bool finishes() {
        return QTest::qWaitFor([this] { return !setup_->inFlight(); }, kAgentWaitCap);
    }

    TemporaryFolder folder_;
    std::vector<std::string> statuses_;
    std::vector<std::string> opened_;
    bool openSucceeds_ = true;
    // Declared last and so destroyed first, while the lists and the folder its callbacks use still
    // exist.
    std::unique_ptr<AgentPluginSetup> setup_;
};

const std::string kPluginAdd =
    "plugin marketplace add https://vorn.example/assets/plugins/vorn-agent-plugin.git#v0.2.28 --scope user --sparse "
    ".claude-plugin plugins/vorn";
// Carries both things the Claude setup looks for in the list: the plug-in's id and the server
// address it kept.
const std::string kListed = "[{\"id\": \"vorn@vorn\", \"mcpServers\": {\"vorn\": {\"url\": \"https://vorn.example/mcp\"}}}]";

TEST_F(AgentPluginSetupTest, ClaudeFreshInstallAlreadySignedIn) {
    // An exit status of 1 with this text means there is no server of that name, so the sequence
    // below holds no "mcp remove".
    answer("mcp get vorn", "No MCP server named vorn", 0, 1);
    // The list is read twice. Empty on the first run, it leads to an install; on the second it
    // must show the plug-in with its endpoint.
    answer("plugin list --json", "[]", 1);
    answer("plugin list --json", kListed, 2);
    answer("mcp get plugin:vorn:vorn", "plugin:vorn:vorn:\n  Status: ✓ Connected\n  URL: https://vorn.example/mcp\n");
    setup_->openClaude("/World/Cube");
    // Checked before any event is handled: the setup is marked busy as soon as the call returns,
    // though no command has finished.
    EXPECT_TRUE(setup_->inFlight());
    ASSERT_TRUE(finishes());
    EXPECT_EQ(commands(), (std::vector<std::string>{"mcp get vorn", "plugin marketplace remove vorn --scope user",
                                                    kPluginAdd, "plugin list --json",
                                                    "plugin install vorn@vorn --scope user", "plugin list --json",
                                                    "mcp get plugin:vorn:vorn"}));
    // The connected status makes a sign-in needless, so there is neither a login command nor a
    // request to finish in the browser.
    EXPECT_EQ(statuses_, (std::vector<std::string>{"Installing the Vorn plugin in Claude Code",
                                                   "Vorn is connected and ready in Claude Code"}));
}

TEST_F(AgentPluginSetupTest, ClaudeOldServerUpdateAndUnfinishedSignIn) {
    // The host is the service's own apart from capitals, and only the path is old. That makes it
    // an earlier Vorn server to be removed, not an unrelated one to refuse.
    answer("mcp get vorn", "vorn:\n  URL: https://VORN.example/old\n");
    // The plug-in is already listed on the first run, so it is updated, not installed.
    answer("plugin list --json", kListed);
    answer("mcp get plugin:vorn:vorn", "url: https://vorn.example/mcp\nStatus: Needs Authentication", 1);
    // The second look comes after the login. Still not authenticated, it ends the setup as failed.
    answer("mcp get plugin:vorn:vorn", "url: https://vorn.example/mcp\nStatus: not authenticated", 2);
    setup_->openClaude("");
    ASSERT_TRUE(finishes());
    const std::vector<std::string> run = commands();
    EXPECT_NE(std::find(run.begin(), run.end(), "plugin update vorn@vorn --scope user"), run.end());
    EXPECT_NE(std::find(run.begin(), run.end(), "mcp remove vorn --scope user"), run.end());
    EXPECT_EQ(run.back(), "mcp get plugin:vorn:vorn");
    EXPECT_EQ(run[run.size() - 2], "mcp login plugin:vorn:vorn");
    EXPECT_EQ(statuses_, (std::vector<std::string>{"Installing the Vorn plugin in Claude Code",
                                                   "Finish signing in to Vorn in your browser",
                                                   "Claude Code plugin setup failed: Claude OAuth did not complete"}));
}

TEST_F(AgentPluginSetupTest, ClaudeRefusals) {
    struct Row {
        const char* name;
        std::string first;
        std::string retained;
        std::string server;
        std::string failure;
        std::size_t commandsRun;
    };
    // The counts show how far each case gets. One command is the first look at the server. Six run
    // up to the second plug-in list, where the endpoint is missing. Seven add the look at the
    // plug-in's own server, whose address must match exactly: the trailing slash is enough to
    // refuse it.
    const Row rows[] = {
        {"an unrelated vorn server", "URL: https://evil.example/mcp", kListed, "",
         "Claude already has an unrelated MCP server named vorn. Rename it before installing the Vorn plugin.", 1},
        {"the plug-in without its endpoint", "", "[{\"id\": \"vorn@vorn\"}]", "",
         "The official Vorn plugin did not retain its MCP connection", 6},
        {"an endpoint with a trailing slash", "", kListed, "URL: https://vorn.example/mcp/\nConnected",
         "The official Vorn plugin did not install its permanent MCP connection", 7},
    };
    for (const Row& row : rows) {
        // The script counts earlier runs in this log, so removing it restarts both the expected
        // counts and the numbering of answers.
        fs::remove(bin() / "commands");
        statuses_.clear();
        answer("mcp get vorn", row.first);
        answer("plugin list --json", row.retained);
        answer("mcp get plugin:vorn:vorn", row.server);
        setup_->openClaude("");
        ASSERT_TRUE(finishes()) << row.name;
        EXPECT_EQ(commands().size(), row.commandsRun) << row.name;
        EXPECT_EQ(statuses_.back(), "Claude Code plugin setup failed: " + row.failure) << row.name;
    }
}

TEST_F(AgentPluginSetupTest, CodexShortcutFullSequenceAndSignIn) {
    // The shortcut needs this release, installed and enabled, together with an approved server.
    // Two reading commands are then enough, and Codex is opened without changing anything.
    const std::string current =
        R"({"installed":[{"pluginId":"vorn@vorn","version":"0.2.28","installed":true,"enabled":true}]})";
    const std::string approved = "vorn\n  enabled: true\n  url: https://vorn.example/mcp\n  "
                                 "default_tools_approval_mode: approve\n";
    answer("mcp get vorn", approved);
    answer("plugin list --json", current);
    setup_->openCodex("/World", {});
    ASSERT_TRUE(finishes());
    EXPECT_EQ(commands(), (std::vector<std::string>{"mcp get vorn", "plugin list --json"}));
    EXPECT_EQ(statuses_, (std::vector<std::string>{"Setting up Vorn in Codex", "Opening Codex"}));
    EXPECT_EQ(opened_, (std::vector<std::string>{"codex://threads/new"}));

    // An older release: the full sequence, and no sign-in (approval is there).
    fs::remove(bin() / "commands");
    statuses_.clear();
    // Only the version differs from the first part, and that alone brings on the whole sequence.
    // The approval line is still in the server's answer, so no login appears.
    answer("plugin list --json",
           R"({"installed":[{"pluginId":"vorn@vorn","version":"0.2.27","installed":true,"enabled":true}]})");
    setup_->openCodex("/World", {});
    ASSERT_TRUE(finishes());
    EXPECT_EQ(commands(),
              (std::vector<std::string>{"mcp get vorn", "plugin list --json", "plugin marketplace remove vorn --json",
                                        "plugin marketplace add vorn.example/assets/plugins/vorn-agent-plugin.git --ref "
                                        "v0.2.28 --sparse .agents/plugins --sparse plugins/vorn",
                                        "plugin add vorn@vorn", "mcp get vorn", "mcp get vorn"}));

    // No approval line: the sign-in runs; the system refuses to open Codex.
    fs::remove(bin() / "commands");
    statuses_.clear();
    openSucceeds_ = false;
    // Dropping the approval line brings in the login. The plug-in list still answers 0.2.27 from
    // the step above.
    answer("mcp get vorn", "enabled: true\nurl: https://vorn.example/mcp\n");
    setup_->openCodex("/World", {});
    ASSERT_TRUE(finishes());
    const std::vector<std::string> run = commands();
    EXPECT_EQ(run[run.size() - 2], "mcp login vorn");
    // "Opening Codex" is set before the system is asked, so a refusal adds a second status after
    // it.
    EXPECT_EQ(statuses_, (std::vector<std::string>{"Setting up Vorn in Codex",
                                                   "Finish signing in to Vorn in your browser", "Opening Codex",
                                                   "Codex is installed, but the system could not open it"}));
}

TEST_F(AgentPluginSetupTest, CodexRefusals) {
    // Two commands run before the refusal, where Claude needs one, since the Codex setup also
    // reads the plug-in list before it judges the server.
    answer("mcp get vorn", "url: https://elsewhere.example/mcp");
    setup_->openCodex("", {});
    ASSERT_TRUE(finishes());
    EXPECT_EQ(commands().size(), 2u);
    EXPECT_EQ(statuses_.back(), "Codex setup failed: Codex already has an unrelated MCP server named vorn. Rename it "
                                "before installing the Vorn plugin.");
    fs::remove(bin() / "commands");
    // Compared with the answer that reached the sign-in above, the label is in capitals. Here the
    // address is not taken as the permanent connection, whereas the Claude answers are read with
    // either spelling.
    answer("mcp get vorn", "enabled: true\nURL: https://vorn.example/mcp");
    setup_->openCodex("", {});
    ASSERT_TRUE(finishes());
    EXPECT_EQ(statuses_.back(), "Codex setup failed: The Vorn Codex plugin did not install its permanent MCP connection");
    // A failing command ends the setup, and its own output becomes the reason shown.
    answer("plugin add vorn@vorn", "no such plug-in", 0, 3);
    setup_->openCodex("", {});
    ASSERT_TRUE(finishes());
    EXPECT_EQ(statuses_.back(), "Codex setup failed: no such plug-in");
}

TEST_F(AgentPluginSetupTest, EntryPointsLinksAndTheBusyGuard) {
    const AgentSetupContext context{"/World/Cube", "proj", "main", "https://vorn.example/api"};
    struct Row {
        const char* name;
        std::string link;
        std::string status;  // the first status the request sets
    };
    // Values are decoded before they are compared: %43 is C, so %43laude reads as Claude. An empty
    // provider is a named but unsupported one, while a provider without "=" counts as absent and
    // Codex is used. An mcp address is held to the exact endpoint, but a server address may have
    // another path or a trailing slash. Plain http passes the address check for localhost, yet
    // still fails as it is not the permanent endpoint.
    const Row rows[] = {
        {"no items: Codex on the configured server", "vorn://setup-agent", "Setting up Vorn in Codex"},
        {"provider in mixed case", "tovel://setup-agent?provider=Claude-Code",
         "Installing the Vorn plugin in Claude Code"},
        {"first provider counts", "vorn://setup-agent?provider=claude&provider=gemini",
         "Installing the Vorn plugin in Claude Code"},
        {"empty provider", "vorn://setup-agent?provider=", "Vorn supports automatic plugin setup for Codex and Claude Code"},
        {"a provider without a value is absent", "vorn://setup-agent?provider&provider=claude",
         "Setting up Vorn in Codex"},
        {"an encoded provider", "vorn://setup-agent?provider=%43laude", "Installing the Vorn plugin in Claude Code"},
        {"an encoded server address", "vorn://setup-agent?server=https%3A%2F%2Fvorn.example%2Fapi%3Fx%3D1",
         "Setting up Vorn in Codex"},
        {"another agent", "vorn://setup-agent?provider=gemini",
         "Vorn supports automatic plugin setup for Codex and Claude Code"},
        {"mcp with a trailing slash", "vorn://setup-agent?mcp=https://vorn.example/mcp/",
         "Vorn refused an untrusted agent server address"},
        {"the same as server", "vorn://setup-agent?server=https://vorn.example/mcp/", "Setting up Vorn in Codex"},
        {"loopback", "vorn://setup-agent?mcp=http://localhost:4000/mcp", "Vorn only supports its permanent MCP endpoint"},
        {"https loopback", "vorn://setup-agent?mcp=https://localhost/mcp", "Vorn refused an untrusted agent server address"},
        {"a host in capitals", "vorn://setup-agent?mcp=https://Vorn.example/mcp",
         "Vorn only supports its permanent MCP endpoint"},
    };
    for (const Row& row : rows) {
        statuses_.clear();
        setup_->setupAgent(row.link, context);
        ASSERT_FALSE(statuses_.empty()) << row.name;
        // Only the first status tells how the link was read. Accepted links go on to run commands
        // and add more.
        EXPECT_EQ(statuses_.front(), row.status) << row.name;
        // Without this wait the next row would meet the busy guard instead of its own answer.
        ASSERT_TRUE(finishes()) << row.name;
    }
    // While one runs, every entry only says it is busy.
    statuses_.clear();
    setup_->openCodex("", {});
    // No events are handled between these calls, so the first setup is surely still under way. The
    // wording depends on the entry point: openCodex, openClaude and beginClaudeSetup each report
    // it differently.
    setup_->openCodex("", {});
    setup_->openClaude("");
    setup_->beginClaudeSetup(kEndpoint, "");
    EXPECT_EQ(statuses_, (std::vector<std::string>{"Setting up Vorn in Codex", "Codex is already opening",
                                                   "An AI agent is already opening",
                                                   "Claude Code plugin setup is already running"}));
    ASSERT_TRUE(finishes());
}

TEST(AgentSetupLinkTest, OnlyTheSetupHostOfTheEditorsSchemes) {
    struct Row {
        const char* link;
        bool setup;
    };
    const Row rows[] = {
        {"vorn://setup-agent", true},
        {"tovel://setup-agent/any/path?provider=claude", true},
        {"VORN://Setup-Agent?provider=codex", true},
        {"Tovel://SETUP-AGENT", true},
        {"vorn-editor://setup-agent", false},
        {"https://setup-agent/", false},
        {"vorn://setup-agent.example", false},
        {"vorn://auth-callback?code=1", false},
        {"vorn:setup-agent", false},
        {"vorn:///setup-agent", false},
        {"setup-agent", false},
        {"", false},
    };
    for (const Row& row : rows) EXPECT_EQ(isAgentSetupLink(row.link), row.setup) << row.link;
}

TEST_F(AgentPluginSetupTest, NothingRunsWithoutAHostedServiceOrAnAgent) {
    // The second half expects no Codex at all, which a copy in the system folders would upset.
    if (systemAgentInstalled()) GTEST_SKIP() << "an agent is installed in the system folders";
    // No hosts at all. Even an endpoint handed in directly is refused, because there is nothing to
    // match it against.
    setup_ = make(AgentServiceConstants{});
    setup_->openCodex("", {});
    setup_->openClaude("");
    setup_->beginCodexSetup(kEndpoint, "", "", "", false);
    setup_->setupAgent("vorn://setup-agent?mcp=https://vorn.example/mcp", {});
    // Compared without waiting: these refusals are given within the call itself.
    EXPECT_EQ(statuses_, (std::vector<std::string>{"The Vorn agent server address is invalid",
                                                   "The Vorn agent server address is invalid",
                                                   "The Vorn agent server address is invalid",
                                                   "Vorn refused an untrusted agent server address"}));
    // The script creates this file on its first run, so its absence proves that no program was
    // started.
    EXPECT_FALSE(fs::exists(bin() / "commands"));
    // One host is enough to get past the address check, so the missing program is now what stops
    // the setup.
    setup_ = make(AgentServiceConstants{"vorn.example", ""});
    fs::remove(bin() / "codex");
    statuses_.clear();
    setup_->openCodex("", {});
    EXPECT_EQ(statuses_, (std::vector<std::string>{"Install the Codex app, then choose Open in Codex again"}));
    // The list was not cleared, so a single entry also shows that the refused calls above opened
    // nothing.
    EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.invalid/codex"}));
    EXPECT_FALSE(setup_->inFlight());
}

}  // namespace
}  // namespace tovel::editor
