#pragma once

// The state behind the Vorn Intelligence bar: the request being typed, the
// chosen agent and model (kept in the user defaults), the phase of the
// current request with its status line and explanation, the last result, and
// the local agent runs. One exists per editor model; the bar, its result
// popover, the Intelligence menu and the window's Escape reach it.
//
// Phases: idle → running (submit) → completed (a change receipt) or failed
// (no agent, no start, or an end without a receipt); a stop ends a running
// request in idle with "Stopped" once its agent has ended. A request in
// running cannot be replaced. Every event of a run carries the run's
// identifier and is dropped when it no longer names the current run, so an
// old, completed or stopped run never changes a newer one.
//
// GUI thread only. The runs' threads hand their events over through queued
// calls to this object; destroying it stops and reaps every agent it started.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "apps/usd_editor/model/agent/agent_executable.hpp"
#include "apps/usd_editor/model/agent/dictation_backend.hpp"
#include "apps/usd_editor/model/agent/local_agent_run.hpp"
#include "apps/usd_editor/model/agent/vorn_agent_records.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"

namespace tovel::editor {

class UserDefaults;

struct AgentPromptServices {
    UserDefaults* defaults = nullptr;
    Scheduler* scheduler = nullptr;
    std::function<void(const std::string&)> log;
    // Where to look for the agents: $HOME and $PATH when empty. A configured
    // program left empty here is read from the user defaults.
    std::function<AgentSearchPaths()> searchPaths;
    // Opens a link with the system's handler; nothing opens when empty.
    std::function<void(const std::string&)> openURL;
    // The speech recogniser; none: dictation is unavailable.
    std::shared_ptr<DictationBackend> dictation;
};

class AgentPromptController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible WRITE setVisible NOTIFY changed)
    Q_PROPERTY(QString prompt READ promptText WRITE setPromptText NOTIFY changed)
    Q_PROPERTY(QString provider READ providerText NOTIFY changed)
    Q_PROPERTY(QString model READ modelText NOTIFY changed)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabelText NOTIFY changed)
    Q_PROPERTY(QString permissionMessage READ permissionMessageText NOTIFY changed)
    Q_PROPERTY(bool showsResultPopover READ showsResultPopover WRITE setShowsResultPopover NOTIFY changed)
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)

public:
    enum class Phase { idle, listening, running, completed, failed };
    Q_ENUM(Phase)

    struct Result {
        std::string summary;
        std::string workspaceId;
        std::string workspaceName;
        std::string editorURL;
        std::string validationStatus;
        bool operator==(const Result&) const = default;
    };

    // Restores the provider and model from the defaults (and writes the
    // chosen model back).
    explicit AgentPromptController(AgentPromptServices services, QObject* parent = nullptr);
    ~AgentPromptController() override;

    bool isVisible() const { return isVisible_; }
    void setVisible(bool visible);
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string prompt);
    VornAgentProvider provider() const { return provider_; }
    // Saves the provider; a model the new provider does not offer becomes its default.
    void setProvider(VornAgentProvider provider);
    const std::string& model() const { return model_; }
    // Saved as given, also a model outside the provider's list.
    void setModel(std::string model);
    Phase phase() const { return phase_; }
    const std::string& statusLabel() const { return statusLabel_; }
    const std::optional<Result>& result() const { return result_; }
    const std::string& permissionMessage() const { return permissionMessage_; }
    bool showsResultPopover() const { return showsResultPopover_; }
    void setShowsResultPopover(bool shows);

    // The trimmed prompt is not empty and no request runs.
    bool canSubmit() const;
    // A request is under way or over, or a prompt (even of spaces) is typed.
    bool isExpanded() const;

    // Starts the agent on the trimmed prompt; refused without a prompt or
    // while a request runs.
    void submit(const VornAgentAuthoringScope& scope, std::optional<VornAgentProvider> requestedProvider = {});
    // Stops the current request: a running agent's group gets SIGTERM (and
    // SIGKILL 5 s later if its leader remains) and the phase follows its end.
    void cancel(const VornAgentAuthoringScope& scope);
    void openResultWorkspace();

    // Dictation: every transcript replaces the prompt; a final one, or one
    // left unchanged for 1.1 s, is submitted. Without a recogniser it ends
    // at once in "Speech recognition unavailable". Stopping drops the run's
    // late results and its countdown; unless `preservePhase`, listening
    // falls back to idle.
    void startRecording(const VornAgentAuthoringScope& scope);
    void stopRecording(bool preservePhase);

    // The current run's agent (null when none runs): tests watch its group and folder.
    const LocalAgentRun* currentRun() const;
    // Runs not yet ended: the current one and those completed or stopped
    // whose agents are still going.
    std::size_t agentRunCount() const { return runs_.size(); }
    // The program a request would start for `provider` now, if any.
    std::optional<std::string> agentExecutable(VornAgentProvider provider) const {
        return localAgentExecutable(provider, searchPaths(provider));
    }
    // Where `provider`'s program is looked for (the setups use the same).
    AgentSearchPaths searchPaths(VornAgentProvider provider) const;

    QString promptText() const { return QString::fromStdString(prompt_); }
    void setPromptText(const QString& text) { setPrompt(text.toStdString()); }
    QString providerText() const { return QString::fromUtf8(rawValue(provider_).data()); }
    QString modelText() const { return QString::fromStdString(model_); }
    QString statusLabelText() const { return QString::fromStdString(statusLabel_); }
    QString permissionMessageText() const { return QString::fromStdString(permissionMessage_); }

signals:
    // Any published field changed.
    void changed();

private:
    struct RunSlot {
        std::unique_ptr<LocalAgentRun> run;
        std::string workspaceId;
        Scheduler::TaskId killTask = 0;
    };

    void launchLocalAgent(const VornAgentAuthoringScope& scope, const std::string& request,
                          VornAgentProvider provider, const std::string& model);
    void agentProgressed(std::uint64_t runId, const AgentRunProgress& progress);
    void agentEnded(std::uint64_t runId, const AgentRunEnd& end);
    void completeLocalAgent(std::uint64_t runId, const std::string& summary);
    void finish(Phase phase, std::string statusLabel, std::string permissionMessage);
    void setResult(const std::string& summary, const std::string& workspaceId, const char* validationStatus);
    // SIGTERM now, SIGKILL 5 s later if the leader is still there.
    void stopRun(std::uint64_t runId);
    void dictationResult(std::uint64_t runId, const VornAgentAuthoringScope& scope, const std::string& transcript,
                         bool isFinal);
    void dictationFailed(std::uint64_t runId);
    void scheduleDictationAutoSubmit(const VornAgentAuthoringScope& scope, std::uint64_t runId);

    AgentPromptServices services_;
    bool isVisible_ = false;
    std::string prompt_;
    VornAgentProvider provider_ = VornAgentProvider::codex;
    std::string model_;
    Phase phase_ = Phase::idle;
    std::string statusLabel_;
    std::optional<Result> result_;
    std::string permissionMessage_;
    bool showsResultPopover_ = false;

    std::map<std::uint64_t, RunSlot> runs_;
    std::uint64_t nextRunId_ = 0;
    std::uint64_t localAgentRunId_ = 0;  // 0: no current run
    std::uint64_t cancelledAgentRunId_ = 0;

    std::uint64_t nextRecognitionRunId_ = 0;
    std::uint64_t recognitionRunId_ = 0;  // 0: not dictating
    bool dictationStarted_ = false;
    Scheduler::TaskId dictationAutoSubmit_ = 0;
};

}  // namespace tovel::editor
