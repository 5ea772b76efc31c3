/*
 * Installs the hosted Vorn plugin into Claude Code or Codex by running the agent's own
 * command-line program. A setup link or an open call ends in beginClaudeSetup or beginCodexSetup,
 * which find the program and hand claudeFlow or codexFlow to start(). The flow runs on a worker
 * thread, where a throw means failure, and its end is queued back to this object's thread, which
 * clears inFlight_ and shows the outcome. inFlight_ lets one setup run at a time for both agents;
 * flows reach the status through report(), not directly.
 */
#include "apps/usd_editor/model/agent/agent_plugin_setup.hpp"

#include <exception>

#include <QUrl>

#include "apps/usd_editor/model/agent/agent_setup_output.hpp"
#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/records/path_text.hpp"

namespace tovel::editor {
namespace {

using path_text::asciiLowercased;

// The setups' error codes (domain "TovelUsdEditor").
constexpr std::int64_t kCodexSetupError = 4;
constexpr std::int64_t kClaudeSetupError = 5;
constexpr std::int64_t kClaudeSignInError = 9;

constexpr const char* kPluginRelease = "v0.2.28";
constexpr const char* kPluginRepositoryPath = "/assets/plugins/vorn-agent-plugin.git";

// An empty part is found in everything, so the flows need a host that is not empty;
// setupExecutable refuses an empty one before they start.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A reported "vorn" server that is not the hosted service's: left alone.
bool unrelatedServer(const std::string& firstOutput, const std::string& host) {
    // Output without "url:", such as the empty text of a failed lookup, does not count as
    // unrelated. Both sides are lowercased, so case does not matter.
    const std::string lower = asciiLowercased(firstOutput);
    return contains(lower, "url:") && !contains(lower, asciiLowercased(host));
}

}  // namespace

bool isAgentSetupLink(const std::string& link) {
    // Read without a base and without QUrl's tolerant repairs, so a link
    // that only looks like one ("vorn:setup-agent", "vorn:///setup-agent")
    // is not taken for it.
    const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
    if (!url.isValid()) return false;
    // The command is the host part of the link; path and query play no role here, and setupAgent
    // reads the query.
    const QString scheme = url.scheme().toLower();
    return (scheme == u"vorn" || scheme == u"tovel") && url.host().toLower() == u"setup-agent";
}

AgentPluginSetup::AgentPluginSetup(AgentPluginSetupServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

AgentPluginSetup::~AgentPluginSetup() {
    // Cancelling first keeps the join from waiting out a long command, such as a sign-in; a
    // std::thread still joinable when destroyed would end the process.
    if (cancellation_) cancellation_->cancel();
    if (thread_.joinable()) thread_.join();
}

void AgentPluginSetup::setupAgent(const std::string& link, const AgentSetupContext& context) {
    // Split by hand: QUrlQuery reads "provider" and "provider=" alike, and
    // only the second has a value (an empty one, refused below).
    const QString query = QUrl(QString::fromStdString(link)).query(QUrl::FullyEncoded);
    AgentQueryItems items;
    // Decoding comes after the split, so an encoded "&" or "=" stays part of its value:
    // "selection=a%26b" gives "a&b".
    const auto decoded = [](const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()).toStdString(); };
    for (const QString& item : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0) {
            items.emplace_back(decoded(item), std::nullopt);
        } else {
            items.emplace_back(decoded(item.left(equals)), decoded(item.mid(equals + 1)));
        }
    }
    // The first item of a name counts; one without a value counts as absent.
    const auto first = [&items](std::string_view name) -> std::optional<std::string> {
        for (const auto& [key, value] : items) {
            if (key == name) return value;
        }
        return std::nullopt;
    };
    // No provider means Codex. "provider&provider=claude" does too, since the first item has no
    // value and the second is not looked at.
    const std::string provider = asciiLowercased(first("provider").value_or("codex"));
    if (provider != "codex" && provider != "claude-code" && provider != "claude") {
        services_.setStatus("Vorn supports automatic plugin setup for Codex and Claude Code");
        return;
    }
    const std::optional<std::string> trusted = trustedAgentMCPURL(items, context.configuredServerURL, services_.constants);
    if (!trusted) {
        services_.setStatus("Vorn refused an untrusted agent server address");
        return;
    }
    // Stricter than the check before it. claudeFlow later expects the plugin to show both
    // permanentEndpoint() and this address, which agree only when they are equal.
    if (*trusted != services_.constants.permanentEndpoint()) {
        services_.setStatus("Vorn only supports its permanent MCP endpoint");
        return;
    }
    // The context fills in only for an item without a value: "selection=" keeps an empty
    // selection.
    const std::string selection = first("selection").value_or(context.selection);
    if (provider == "codex") {
        beginCodexSetup(*trusted, selection, first("projectId").value_or(context.projectId),
                        first("workspace").value_or(context.workspace), false);
    } else {
        beginClaudeSetup(*trusted, selection);
    }
}

void AgentPluginSetup::openCodex(const std::string& targetPath, const AgentSetupContext& context) {
    if (inFlight_) {
        services_.setStatus("Codex is already opening");
        return;
    }
    if (services_.constants.serviceHost.empty()) {
        services_.setStatus("The Vorn agent server address is invalid");
        return;
    }
    beginCodexSetup(services_.constants.permanentEndpoint(), targetPath, context.projectId, context.workspace, false);
}

void AgentPluginSetup::openClaude(const std::string& targetPath) {
    // inFlight_ does not tell which agent is being set up, so the text names neither.
    if (inFlight_) {
        services_.setStatus("An AI agent is already opening");
        return;
    }
    if (services_.constants.serviceHost.empty()) {
        services_.setStatus("The Vorn agent server address is invalid");
        return;
    }
    beginClaudeSetup(services_.constants.permanentEndpoint(), targetPath);
}

std::optional<std::string> AgentPluginSetup::setupExecutable(VornAgentProvider provider, const char* busy,
                                                              const char* installHint,
                                                              const std::string& installPage) {
    // Must come before start(), whose join would otherwise block the caller until the running
    // setup ends. An empty result means the reason is already on the status, so callers just
    // return.
    if (inFlight_) {
        services_.setStatus(busy);
        return std::nullopt;
    }
    if (services_.constants.serviceHost.empty()) {
        services_.setStatus("The Vorn agent server address is invalid");
        return std::nullopt;
    }
    std::optional<std::string> executable = localAgentExecutable(provider, services_.searchPaths(provider));
    if (!executable) {
        services_.setStatus(installHint);
        if (!installPage.empty() && services_.openURL) services_.openURL(installPage);
    }
    return executable;
}

void AgentPluginSetup::beginClaudeSetup(const std::string& mcpURL, const std::string&) {
    const std::optional<std::string> executable =
        setupExecutable(VornAgentProvider::claude, "Claude Code plugin setup is already running",
                        "Install Claude Code, then choose Open in Claude Code again", services_.claudeInstallPage);
    if (!executable) return;
    // The flow outlives this call, so it holds its own copies of the path and address; the
    // captured this stays valid because the destructor joins the thread.
    start([this, executable = *executable, mcpURL] { claudeFlow(executable, mcpURL); },
          [this] { services_.setStatus("Vorn is connected and ready in Claude Code"); },
          "Claude Code plugin setup failed: ");
    // Set after start() and still shown before the outcome, which waits in the event queue until
    // this call has returned.
    services_.setStatus("Installing the Vorn plugin in Claude Code");
}

void AgentPluginSetup::beginCodexSetup(const std::string& mcpURL, const std::string&, const std::string&,
                                       const std::string&, bool connectionAlreadyAuthenticated) {
    const std::optional<std::string> executable =
        setupExecutable(VornAgentProvider::codex, "Codex is already opening",
                        "Install the Codex app, then choose Open in Codex again", services_.codexInstallPage);
    if (!executable) return;
    start([this, executable = *executable, mcpURL,
           connectionAlreadyAuthenticated] { codexFlow(executable, mcpURL, connectionAlreadyAuthenticated); },
          [this] {
              services_.setStatus("Opening Codex");
              if (!services_.openURL || !services_.openURL("codex://threads/new")) {
                  services_.setStatus("Codex is installed, but the system could not open it");
              }
          },
          "Codex setup failed: ");
    services_.setStatus("Setting up Vorn in Codex");
}

void AgentPluginSetup::start(Flow flow, std::function<void()> succeeded, std::string failurePrefix) {
    // The previous setup's thread has handed over its end already.
    if (thread_.joinable()) thread_.join();
    inFlight_ = true;
    emit inFlightChanged();
    // A new token for each run, set before the thread starts because run() reads it there.
    cancellation_ = std::make_shared<ProcessCancellation>();
    thread_ = std::thread([this, flow = std::move(flow), succeeded = std::move(succeeded),
                           failurePrefix = std::move(failurePrefix)] {
        std::optional<std::string> failure;
        // An exception leaving a thread's function would end the process, so a flow's error is
        // carried over as text.
        try {
            flow();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        // Dropped when this object is gone by then (teardown cancelled the run).
        QMetaObject::invokeMethod(
            this,
            [this, failure, succeeded, failurePrefix] {
                // Cleared on this object's thread and before the outcome is shown; the worker
                // itself does not touch it.
                inFlight_ = false;
                emit inFlightChanged();
                if (failure) {
                    services_.setStatus(failurePrefix + *failure);
                } else {
                    succeeded();
                }
            },
            Qt::QueuedConnection);
    });
}

std::string AgentPluginSetup::run(const std::string& executable, const std::vector<std::string>& arguments) {
    // No token: the session token never reaches an agent.
    return runProcess(executable, arguments, "", false, cancellation_);
}

void AgentPluginSetup::report(const std::string& text) {
    // Queued because flows call this from the worker thread; the text is copied, since the
    // caller's may be gone when it is shown.
    QMetaObject::invokeMethod(this, [this, text] { services_.setStatus(text); }, Qt::QueuedConnection);
}

// Looks before it changes anything, then registers the marketplace, installs or updates, and
// checks the result by asking Claude again. A command that throws outside the two try blocks ends
// the setup with its message.
void AgentPluginSetup::claudeFlow(const std::string& executable, const std::string& mcpURL) {
    const std::string& host = services_.constants.serviceHost;
    std::string first;
    try {
        first = run(executable, {"mcp", "get", "vorn"});
    } catch (const std::exception&) {
        first.clear();  // no "vorn" server yet
    }
    // Nothing has been changed at this point, so a refusal leaves the user's own server as it was.
    if (unrelatedServer(first, host)) {
        throw EditorError(kClaudeSetupError,
                          "Claude already has an unrelated MCP server named vorn. Rename it before installing the "
                          "Vorn plugin.");
    }
    try {
        // Clears an earlier entry of the same name, so that the add below decides source and
        // release.
        run(executable, {"plugin", "marketplace", "remove", "vorn", "--scope", "user"});
    } catch (const std::exception&) {
        // Not there before: nothing to remove.
    }
    const std::string source = "https://" + host + kPluginRepositoryPath + "#" + kPluginRelease;
    run(executable, {"plugin", "marketplace", "add", source, "--scope", "user", "--sparse", ".claude-plugin",
                     "plugins/vorn"});
    const std::string listed = run(executable, {"plugin", "list", "--json"});
    // Compares text, not parsed JSON, so the space after the colon counts.
    if (contains(listed, "\"id\": \"vorn@vorn\"")) {
        run(executable, {"plugin", "update", "vorn@vorn", "--scope", "user"});
    } else {
        run(executable, {"plugin", "install", "vorn@vorn", "--scope", "user"});
    }
    // Listed again: the entry must be there after the command, and with the permanent endpoint.
    const std::string retained = run(executable, {"plugin", "list", "--json"});
    if (!contains(retained, "\"id\": \"vorn@vorn\"") ||
        !contains(retained, "\"url\": \"" + services_.constants.permanentEndpoint() + "\"")) {
        throw EditorError(kClaudeSetupError, "The official Vorn plugin did not retain its MCP connection");
    }
    // An older direct "vorn" server on the same host goes only now that the plugin is confirmed,
    // so a setup that fails earlier leaves it in place.
    if (contains(asciiLowercased(first), asciiLowercased(host))) {
        run(executable, {"mcp", "remove", "vorn", "--scope", "user"});
    }
    const std::string server = run(executable, {"mcp", "get", "plugin:vorn:vorn"});
    if (trustedClaudeVornMCPURL(server, "", services_.constants) != mcpURL) {
        throw EditorError(kClaudeSetupError, "The official Vorn plugin did not install its permanent MCP connection");
    }
    if (claudeMCPIsConnected(server)) return;
    report("Finish signing in to Vorn in your browser");
    // The login command's return is not taken as proof; the connection is asked for once more
    // below.
    run(executable, {"mcp", "login", "plugin:vorn:vorn"});
    if (!claudeMCPIsConnected(run(executable, {"mcp", "get", "plugin:vorn:vorn"}))) {
        throw EditorError(kClaudeSignInError, "Claude OAuth did not complete");
    }
}

void AgentPluginSetup::codexFlow(const std::string& executable, const std::string& mcpURL,
                                 bool connectionAlreadyAuthenticated) {
    const std::string& host = services_.constants.serviceHost;
    // Both may fail: then they read as empty, which rules out the shortcut.
    const auto output = [&](const std::vector<std::string>& arguments) {
        try {
            return run(executable, arguments);
        } catch (const std::exception&) {
            return std::string();
        }
    };
    // Read before any change: it shows a clashing server, and later whether the sign-in can be
    // left out.
    const std::string first = output({"mcp", "get", "vorn"});
    const std::string plugins = output({"plugin", "list", "--json"});
    if (unrelatedServer(first, host)) {
        throw EditorError(kCodexSetupError,
                          "Codex already has an unrelated MCP server named vorn. Rename it before installing the "
                          "Vorn plugin.");
    }
    const bool trustedApproval =
        trustedCodexVornMCPURL(first, "", services_.constants) == mcpURL && codexMCPUsesTrustedApproval(first);
    // Both are needed: an approved connection with an outdated plugin is still reinstalled, but
    // then skips the sign-in below.
    if (codexVornPluginIsCurrent(plugins) && trustedApproval) return;
    // Goes through output(), so a marketplace that is not there does not stop the setup; a failure
    // of the commands after it does.
    output({"plugin", "marketplace", "remove", "vorn", "--json"});
    run(executable, {"plugin", "marketplace", "add", host + kPluginRepositoryPath, "--ref", kPluginRelease, "--sparse",
                     ".agents/plugins", "--sparse", "plugins/vorn"});
    run(executable, {"plugin", "add", "vorn@vorn"});
    // Checked before the sign-in, so the browser is not opened for a server at another address.
    if (trustedCodexVornMCPURL(run(executable, {"mcp", "get", "vorn"}), "", services_.constants) != mcpURL) {
        throw EditorError(kCodexSetupError, "The Vorn Codex plugin did not install its permanent MCP connection");
    }
    if (!connectionAlreadyAuthenticated && !trustedApproval) {
        report("Finish signing in to Vorn in your browser");
        run(executable, {"mcp", "login", "vorn"});
    }
    // The login may have run in between, so the address is read again before success is reported.
    if (trustedCodexVornMCPURL(run(executable, {"mcp", "get", "vorn"}), "", services_.constants) != mcpURL) {
        throw EditorError(kCodexSetupError, "Codex did not retain the Vorn MCP connection");
    }
}

}  // namespace tovel::editor
