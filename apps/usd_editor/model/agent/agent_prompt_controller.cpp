/*
 * Turns typed or dictated text into one local agent process at a time and publishes its phase,
 * status and result through `changed`. `submit` is the common entry: a final transcript, the
 * dictation countdown and a direct call all lead there, and `launchLocalAgent` then starts the
 * process. Its progress and end come back as queued calls to `agentProgressed` and `agentEnded`,
 * which compare the run's number with `localAgentRunId_` before touching the visible state.
 * Finished or stopped processes keep their slot in `runs_` until their end arrives, so a slot can
 * outlive the request it served. Dictation uses a separate number, `recognitionRunId_`, in the
 * same way.
 */
#include "apps/usd_editor/model/agent/agent_prompt_controller.hpp"

#include <stdlib.h>

#include <algorithm>
#include <exception>

#include "apps/usd_editor/model/agent/agent_request_text.hpp"
#include "apps/usd_editor/model/settings/editor_configuration.hpp"
#include "apps/usd_editor/model/settings/user_defaults.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

constexpr std::string_view kProviderKey = "vorn.agentPrompt.provider";
constexpr std::string_view kModelKey = "vorn.agentPrompt.model";
constexpr std::uint64_t kGroupKillDelayNanoseconds = 5'000'000'000;
// 1.1 s, counted from the latest transcript.
constexpr std::uint64_t kDictationRestNanoseconds = 1'100'000'000;

// An exact, case-sensitive match against the provider's list. The callers fall back on `front()`
// of that list, so each provider needs at least one model.
bool offers(VornAgentProvider provider, const std::string& model) {
    const std::vector<std::string>& options = VornAgentModel::options(provider);
    return std::find(options.begin(), options.end(), model) != options.end();
}

std::string environmentText(const char* name) { return environmentValue(name).value_or(""); }

}  // namespace

// With nothing stored, `provider_` keeps its default, codex, and `model_` becomes the first codex
// model. A stored model survives only if the provider settled on here offers it; otherwise the
// replacement is written back at once.
AgentPromptController::AgentPromptController(AgentPromptServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    // Both read before anything is written.
    std::optional<std::string> storedProvider;
    std::string storedModel;
    if (services_.defaults != nullptr) {
        storedProvider = services_.defaults->text(kProviderKey);
        storedModel = services_.defaults->text(kModelKey).value_or("");
    }
    const std::optional<VornAgentProvider> restored =
        storedProvider ? vornAgentProviderFromRaw(*storedProvider) : std::nullopt;
    if (restored) provider_ = *restored;
    model_ = offers(provider_, storedModel) ? storedModel : VornAgentModel::options(provider_).front();
    if (services_.defaults != nullptr) {
        services_.defaults->setText(kModelKey, model_);
        // A missing or unrecognised provider text is left as it was in the defaults, although the
        // fallback provider is in use.
        if (restored) services_.defaults->setText(kProviderKey, rawValue(provider_));
    }
}

// The order matters: dictation and the kill tasks hold `this`, so they are stopped before the runs
// go. Passing true keeps `stopRecording` from emitting `changed` during destruction. Calls still
// queued for this object are dropped by Qt when the QObject is destroyed.
AgentPromptController::~AgentPromptController() {
    stopRecording(true);
    for (auto& [id, slot] : runs_) {
        if (slot.killTask != 0 && services_.scheduler != nullptr) services_.scheduler->cancel(slot.killTask);
    }
    // Each run stops its group, reaps it and joins its thread.
    runs_.clear();
}

void AgentPromptController::setVisible(bool visible) {
    if (isVisible_ == visible) return;
    isVisible_ = visible;
    emit changed();
}

void AgentPromptController::setPrompt(std::string prompt) {
    if (prompt_ == prompt) return;
    prompt_ = std::move(prompt);
    emit changed();
}

void AgentPromptController::setProvider(VornAgentProvider provider) {
    provider_ = provider;
    if (services_.defaults != nullptr) services_.defaults->setText(kProviderKey, rawValue(provider));
    // `setModel` emits `changed` itself, so this branch returns to keep it to one signal, sent
    // when provider and model already agree.
    if (!offers(provider, model_)) {
        setModel(VornAgentModel::options(provider).front());
        return;
    }
    emit changed();
}

void AgentPromptController::setModel(std::string model) {
    model_ = std::move(model);
    if (services_.defaults != nullptr) services_.defaults->setText(kModelKey, model_);
    emit changed();
}

void AgentPromptController::setShowsResultPopover(bool shows) {
    if (showsResultPopover_ == shows) return;
    showsResultPopover_ = shows;
    emit changed();
}

bool AgentPromptController::canSubmit() const { return !blank(prompt_) && phase_ != Phase::running; }

bool AgentPromptController::isExpanded() const {
    return phase_ != Phase::idle || !prompt_.empty() || result_.has_value();
}

// The pointer belongs to the slot and dangles once `agentEnded` erases it, so don't keep it across
// a return to the event loop. Run numbers start at 1, so the 0 of "no current run" matches no
// slot.
const LocalAgentRun* AgentPromptController::currentRun() const {
    const auto found = runs_.find(localAgentRunId_);
    return found == runs_.end() ? nullptr : found->second.run.get();
}

void AgentPromptController::submit(const VornAgentAuthoringScope& scope,
                                   std::optional<VornAgentProvider> requestedProvider) {
    // An own copy: edits to the prompt after this point don't reach the agent.
    const std::string request(trimmedWhitespace(prompt_));
    if (request.empty() || phase_ == Phase::running) return;
    // Passing true lets the phase go from listening straight to running, without an idle state
    // being signalled in between. It also ends the countdown, so the same words can't be submitted
    // twice.
    stopRecording(true);
    phase_ = Phase::running;
    statusLabel_ = "Understanding request";
    permissionMessage_.clear();
    result_.reset();
    cancelledAgentRunId_ = 0;
    emit changed();
    launchLocalAgent(scope, request, requestedProvider.value_or(provider_), model_);
}

void AgentPromptController::cancel(const VornAgentAuthoringScope&) {
    stopRecording(false);
    const LocalAgentRun* run = currentRun();
    if (run != nullptr && run->leaderRunning()) {
        // Marked before the stop, so progress already queued is ignored and the end is read as a
        // stop rather than a failure. The phase stays running meanwhile, which makes `submit`
        // refuse a new request until `agentEnded` arrives.
        cancelledAgentRunId_ = localAgentRunId_;
        stopRun(localAgentRunId_);
        statusLabel_ = "Stopping";
        emit changed();
        return;
    }
    phase_ = Phase::idle;
    statusLabel_ = "Stopped";
    emit changed();
}

void AgentPromptController::openResultWorkspace() {
    if (!result_ || result_->editorURL.empty() || !services_.openURL) return;
    services_.openURL(result_->editorURL);
}

void AgentPromptController::startRecording(const VornAgentAuthoringScope& scope) {
    if (phase_ == Phase::running) return;
    permissionMessage_.clear();
    // Both permissions count as granted: there is no permission model here.
    if (!services_.dictation || !services_.dictation->available()) {
        finish(Phase::failed, "Speech recognition unavailable",
               "Type the request instead, or try speech recognition again later.");
        return;
    }
    // Ends an earlier dictation first, including its countdown, before the new number is handed
    // out.
    stopRecording(false);
    const std::uint64_t runId = ++nextRecognitionRunId_;
    recognitionRunId_ = runId;
    DictationBackend::Events events;
    events.result = [this, runId, scope](const std::string& transcript, bool isFinal) {
        dictationResult(runId, scope, transcript, isFinal);
    };
    events.error = [this, runId] { dictationFailed(runId); };
    // Set before `start`, so that a failed start still reaches the backend's `stop` through
    // `stopRecording`.
    dictationStarted_ = true;
    if (!services_.dictation->start(std::move(events))) {
        stopRecording(false);
        finish(Phase::failed, "Microphone unavailable", "Vorn could not start microphone capture.");
        return;
    }
    phase_ = Phase::listening;
    statusLabel_ = "Listening";
    emit changed();
}

void AgentPromptController::stopRecording(bool preservePhase) {
    // Cleared before the backend is stopped: a result or error that `stop` itself brings about no
    // longer matches and is dropped.
    recognitionRunId_ = 0;
    if (dictationAutoSubmit_ != 0 && services_.scheduler != nullptr) services_.scheduler->cancel(dictationAutoSubmit_);
    dictationAutoSubmit_ = 0;
    if (dictationStarted_ && services_.dictation) services_.dictation->stop();
    dictationStarted_ = false;
    // Only listening falls back to idle; a running, completed or failed phase keeps its status
    // text.
    if (preservePhase || phase_ != Phase::listening) return;
    phase_ = Phase::idle;
    statusLabel_.clear();
    emit changed();
}

void AgentPromptController::dictationResult(std::uint64_t runId, const VornAgentAuthoringScope& scope,
                                            const std::string& transcript, bool isFinal) {
    if (recognitionRunId_ != runId) return;
    setPrompt(transcript);
    if (isFinal) {
        submit(scope);
        return;
    }
    scheduleDictationAutoSubmit(scope, runId);
}

void AgentPromptController::dictationFailed(std::uint64_t runId) {
    if (recognitionRunId_ != runId) return;
    // Leaves listening before the failure is set, so `changed` is emitted twice: once for idle,
    // once for failed.
    stopRecording(false);
    finish(Phase::failed, "Could not hear that", "Try again, or type the request.");
}

// Each transcript restarts the countdown. With transcripts at 0 s and 0.8 s the first task is
// cancelled and the request goes out at 1.9 s. A blank prompt leaves no countdown running.
void AgentPromptController::scheduleDictationAutoSubmit(const VornAgentAuthoringScope& scope, std::uint64_t runId) {
    if (services_.scheduler == nullptr) return;
    if (dictationAutoSubmit_ != 0) services_.scheduler->cancel(dictationAutoSubmit_);
    dictationAutoSubmit_ = 0;
    const std::string snapshot(trimmedWhitespace(prompt_));
    if (snapshot.empty()) return;
    dictationAutoSubmit_ = services_.scheduler->postAfter(kDictationRestNanoseconds, [this, runId, scope, snapshot] {
        // This task is already running, so its number is forgotten first; otherwise `submit` would
        // have `stopRecording` cancel it.
        dictationAutoSubmit_ = 0;
        if (recognitionRunId_ != runId || phase_ != Phase::listening) return;
        // Typed over since: the person is still at it.
        if (trimmedWhitespace(prompt_) == snapshot) submit(scope);
    });
}

// The environment is read only when no `searchPaths` service is given. A configured program that
// the service supplies wins over the one in the defaults.
AgentSearchPaths AgentPromptController::searchPaths(VornAgentProvider provider) const {
    AgentSearchPaths paths =
        services_.searchPaths ? services_.searchPaths()
                              : AgentSearchPaths{environmentText("HOME"), environmentText("PATH"), {}};
    if (paths.configured.empty() && services_.defaults != nullptr) {
        paths.configured = services_.defaults->text(agentPathDefaultsKey(provider)).value_or("");
    }
    return paths;
}

void AgentPromptController::launchLocalAgent(const VornAgentAuthoringScope& scope, const std::string& request,
                                             VornAgentProvider provider, const std::string& model) {
    const std::string name(title(provider));
    // Looked up anew for each request, so a changed path or a fresh install counts without a
    // restart.
    const std::optional<std::string> executable = localAgentExecutable(provider, searchPaths(provider));
    if (!executable) {
        finish(Phase::failed, name + " is not installed",
               "Install and sign in to " + name + ", then try the Vorn prompt bar again.");
        return;
    }
    const std::uint64_t runId = ++nextRunId_;
    AgentRunEvents events;
    events.progress = [this, runId](const AgentRunProgress& progress) {
        // Queued even if raised on the GUI thread: the handler runs after `launchLocalAgent` has
        // returned, when the slot and `localAgentRunId_` are in place. The progress is copied into
        // the call.
        QMetaObject::invokeMethod(this, [this, runId, progress] { agentProgressed(runId, progress); },
                                  Qt::QueuedConnection);
    };
    events.ended = [this, runId](const AgentRunEnd& end) {
        QMetaObject::invokeMethod(this, [this, runId, end] { agentEnded(runId, end); }, Qt::QueuedConnection);
    };
    const std::string prompt = localAgentPrompt(scope, request);
    try {
        RunSlot slot;
        slot.workspaceId = scope.workspaceId;
        slot.run = LocalAgentRun::start(
            *executable,
            [&](const std::string& folder) { return localAgentArguments(provider, model, folder, prompt); }, scope,
            std::move(events));
        // Stored only after a successful start. If `start` throws, no slot exists and the current
        // run is unchanged; only the number is used up.
        runs_[runId] = std::move(slot);
    } catch (const std::exception& error) {
        if (services_.log) services_.log("Vorn Intelligence could not start " + *executable + ": " + error.what());
        finish(Phase::failed, "Could not start " + name, "Check the connection and try again.");
        return;
    }
    localAgentRunId_ = runId;
    statusLabel_ = "Opening " + VornAgentModel::title(model);
    emit changed();
}

void AgentPromptController::agentProgressed(std::uint64_t runId, const AgentRunProgress& progress) {
    if (localAgentRunId_ != runId || cancelledAgentRunId_ == runId) return;
    // A receipt completes the request while the process may still be running; `agentEnded` handles
    // one that first shows up at the end.
    if (progress.receiptSummary) {
        completeLocalAgent(runId, *progress.receiptSummary);
        return;
    }
    if (statusLabel_ == progress.label) return;
    statusLabel_ = progress.label;
    emit changed();
}

void AgentPromptController::completeLocalAgent(std::uint64_t runId, const std::string& summary) {
    if (localAgentRunId_ != runId) return;
    localAgentRunId_ = 0;
    // The slot is certain to exist here, because `agentEnded` clears `localAgentRunId_` in the
    // same call that erases the slot. Without that, `[]` would insert an empty one.
    setResult(summary, runs_[runId].workspaceId, "validated");
    // The agent is done for the editor; its end step finds no current run.
    stopRun(runId);
    finish(Phase::completed, "Changes completed", permissionMessage_);
}

void AgentPromptController::agentEnded(std::uint64_t runId, const AgentRunEnd& end) {
    const auto found = runs_.find(runId);
    if (found == runs_.end()) return;
    // Copied out because the slot is erased before the result is built. The erase happens for
    // every ended run, current or not; the steps after it are for the current one.
    const std::string workspaceId = found->second.workspaceId;
    if (found->second.killTask != 0 && services_.scheduler != nullptr) {
        services_.scheduler->cancel(found->second.killTask);
    }
    runs_.erase(found);
    if (localAgentRunId_ != runId) return;
    localAgentRunId_ = 0;
    // Example: cancelling run 4 sets `cancelledAgentRunId_` to 4 and leaves the phase running;
    // when run 4 ends, both numbers return to 0 and the phase becomes idle.
    if (cancelledAgentRunId_ == runId) {
        // A receipt in a stopped run's output is not looked at.
        cancelledAgentRunId_ = 0;
        finish(Phase::idle, "Stopped", "");
        return;
    }
    if (end.receiptSummary) {
        setResult(*end.receiptSummary, workspaceId, "completed");
        finish(Phase::completed, "Changes completed", permissionMessage_);
        return;
    }
    finish(Phase::failed, "Request failed", agentFailureMessage(end.output, end.error, services_.log));
}

// Sets all three fields before the one signal, so listeners see them together. The texts are taken
// by value, which lets callers pass `permissionMessage_` itself.
void AgentPromptController::finish(Phase phase, std::string statusLabel, std::string permissionMessage) {
    phase_ = phase;
    statusLabel_ = std::move(statusLabel);
    permissionMessage_ = std::move(permissionMessage);
    emit changed();
}

// Emits nothing: the `finish` that follows in both callers announces the result, the popover and
// the phase at once.
void AgentPromptController::setResult(const std::string& summary, const std::string& workspaceId,
                                      const char* validationStatus) {
    result_ = Result{summary, workspaceId, workspaceId, "", validationStatus};
    showsResultPopover_ = true;
}

void AgentPromptController::stopRun(std::uint64_t runId) {
    const auto found = runs_.find(runId);
    if (found == runs_.end()) return;
    found->second.run->terminate();
    // A second stop keeps the first deadline instead of extending it. Without a scheduler the run
    // gets `terminate` alone.
    if (services_.scheduler == nullptr || found->second.killTask != 0) return;
    found->second.killTask = services_.scheduler->postAfter(kGroupKillDelayNanoseconds, [this, runId] {
        // Found again by number, since the slot may have been erased during the delay and a kept
        // reference would dangle.
        const auto slot = runs_.find(runId);
        if (slot == runs_.end()) return;
        slot->second.killTask = 0;
        if (slot->second.run->leaderRunning()) slot->second.run->kill();
    });
}

}  // namespace tovel::editor
