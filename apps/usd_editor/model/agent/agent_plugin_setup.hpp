#pragma once

// Installs the "vorn" agent plug-in into the user's own Claude Code or Codex
// command line, checks that its MCP server points at the hosted service's
// permanent endpoint and is signed in, and then hands over to the agent:
// Claude Code ends "Vorn is connected and ready in Claude Code"; Codex
// opens "codex://threads/new". Also the entry points: a "setup-agent" link,
// and the share button's Open in Codex / Open in Claude Code.
//
// One setup at a time (`inFlight`, the only guard); none can be cancelled by
// the user. The commands run one after another on a thread this object
// owns, with the editor's environment minus its session token and no time
// limit; destroying the object cancels the running command and joins the
// thread. Every text reaches the user through `setStatus`, on the GUI
// thread. With no hosted service configured (`constants.serviceHost`
// empty) every setup refuses with "The Vorn agent server address is
// invalid" before any command.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/agent/agent_executable.hpp"
#include "apps/usd_editor/model/agent/agent_trusted_endpoint.hpp"
#include "apps/usd_editor/model/process/run_process.hpp"

namespace tovel::editor {

struct AgentPluginSetupServices {
    AgentServiceConstants constants;
    // Web pages the install hints open; empty: nothing opens.
    std::string codexInstallPage;
    std::string claudeInstallPage;
    std::function<void(const std::string&)> setStatus;
    // Where the agents are looked for (the prompt's lists).
    std::function<AgentSearchPaths(VornAgentProvider)> searchPaths;
    // Opens a link with the system's handler; false when it refuses.
    std::function<bool(const std::string&)> openURL;
};

// What a link or the share button is about: the defaults for a link's
// "selection", "projectId" and "workspace", and the configured project
// server address the trust rule falls back on.
struct AgentSetupContext {
    std::string selection;
    std::string projectId;
    std::string workspace;
    std::string configuredServerURL;
};

// A link of scheme "vorn" or "tovel" with host "setup-agent", in any letter
// case: the editor's link handler passes it whole to `setupAgent`.
[[nodiscard]] bool isAgentSetupLink(const std::string& link);

class AgentPluginSetup : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY inFlightChanged)
public:
    explicit AgentPluginSetup(AgentPluginSetupServices services, QObject* parent = nullptr);
    ~AgentPluginSetup() override;

    bool inFlight() const { return inFlight_; }

    void setupAgent(const std::string& link, const AgentSetupContext& context);
    // The project and workspace the share button's Codex task is about.
    void openCodex(const std::string& targetPath, const AgentSetupContext& context);
    void openClaude(const std::string& targetPath);
    void beginClaudeSetup(const std::string& mcpURL, const std::string& targetPath);
    void beginCodexSetup(const std::string& mcpURL, const std::string& targetPath, const std::string& targetProjectId,
                         const std::string& targetWorkspace, bool connectionAlreadyAuthenticated);

signals:
    void inFlightChanged();

private:
    using Flow = std::function<void()>;
    // The agent's program when a setup may start now; else none, with the
    // busy, no-service or install text already shown.
    std::optional<std::string> setupExecutable(VornAgentProvider provider, const char* busy, const char* installHint,
                                               const std::string& installPage);
    // Runs `flow` on the setup thread; `succeeded` or the failure prefix
    // with the error's text follows on the GUI thread.
    void start(Flow flow, std::function<void()> succeeded, std::string failurePrefix);
    // One command on the setup thread: its standard output, or it throws.
    std::string run(const std::string& executable, const std::vector<std::string>& arguments);
    // A status text from the setup thread.
    void report(const std::string& text);
    void finished();
    void claudeFlow(const std::string& executable, const std::string& mcpURL);
    void codexFlow(const std::string& executable, const std::string& mcpURL, bool connectionAlreadyAuthenticated);

    AgentPluginSetupServices services_;
    bool inFlight_ = false;
    std::thread thread_;
    std::shared_ptr<ProcessCancellation> cancellation_;
};

}  // namespace tovel::editor
