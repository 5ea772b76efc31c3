#pragma once

// The model's small delayed actions that are not part of a refresh: the
// viewport's property previews sent at most 120 times a second, property
// commits held until a burst of changes ends, the tool watcher's restarts
// with back-off, the cleanup of stale remote presence and the end of an
// audio preview. Every delay runs on the injected scheduler; a task of a
// kind replaces the pending one of that kind (per key for commits), except
// the preview publishing, which keeps its pending task and lets it send.
// GUI thread only; the tasks are cancelled when this object goes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/viewport_controls.hpp"

namespace tovel::editor {

inline constexpr std::uint64_t kViewportPreviewPublishInterval = 1'000'000'000 / 120;
inline constexpr std::uint64_t kDeferredPropertyCommitDelay = 40'000'000;
inline constexpr std::uint64_t kRemoteSelectionCleanupDelay = 10'500'000'000;
inline constexpr int kToolWatchMaxAttempt = 6;

// The wait before restart `attempt` (1-based) of the tool watcher: 0.2 s,
// doubled each time, at most 5 s.
std::uint64_t toolWatchRestartDelay(int attempt);
// How long an audio preview of `durationSeconds` runs before it is stopped:
// the duration (30 s when it is not finite and positive) plus 0.25 s, at
// most an hour.
std::uint64_t audioPreviewAutoStopDelay(double durationSeconds);

class DeferredTasks {
public:
    struct Actions {
        // Sends a batch of property previews to the viewport now.
        std::function<void(std::vector<EditorViewportPropertyPreview>)> sendPreviews;
        // Starts the tool watcher again.
        std::function<void()> restartToolWatcher;
        // Prunes stale remote presence (which schedules the next cleanup
        // while any remains).
        std::function<void()> pruneRemoteSelectionPresences;
        // Stops the audio preview playing.
        std::function<void()> stopProjectAudioPreview;
    };

    DeferredTasks(Scheduler& scheduler, MonotonicClock& clock) : scheduler_(scheduler), clock_(clock) {}
    ~DeferredTasks();
    DeferredTasks(const DeferredTasks&) = delete;
    DeferredTasks& operator=(const DeferredTasks&) = delete;
    void setActions(Actions actions) { actions_ = std::move(actions); }

    // Viewport property previews by preview key; the last value of a key wins.
    std::map<std::string, EditorViewportPropertyPreview> pendingViewportPropertyPreviews;
    // Sends the pending previews now when 1/120 s has passed since the last
    // send, else once when it has; nothing more while a send is pending.
    void scheduleViewportPropertyPreviewPublish();
    // Sends and empties the pending previews (nothing when there are none).
    void publishPendingViewportPropertyPreviews();
    // Stamps a send made now (the model's direct sends call it too).
    void noteViewportPropertyPreviewPublish() { lastViewportPropertyPreviewPublish_ = clock_.nowNanoseconds(); }
    bool viewportPropertyPreviewPublishPending() const { return viewportPropertyPreviewTask_.has_value(); }

    // Runs `action` 40 ms after the last call for `key`; keys are independent.
    void scheduleDeferredPropertyCommit(const std::string& key, std::function<void()> action);
    // An immediate commit of the same key: the waiting action never runs.
    void cancelDeferredPropertyCommit(const std::string& key);
    bool deferredPropertyCommitPending(const std::string& key) const {
        return deferredPropertyCommitTasks_.count(key) != 0;
    }
    bool anyDeferredPropertyCommitPending() const { return !deferredPropertyCommitTasks_.empty(); }
    // No waiting action of any key runs.
    void cancelAllDeferredPropertyCommits();

    // The watcher's restarts: only while it is enabled, with a growing wait
    // that output or a stop resets.
    bool toolWatcherEnabled() const { return toolWatcherEnabled_; }
    void setToolWatcherEnabled(bool enabled);
    void scheduleToolWatcherReconnect();
    // A start now makes the pending restart moot.
    void cancelToolWatcherReconnect() { cancel(toolWatchRestartTask_); }
    bool toolWatcherReconnectPending() const { return toolWatchRestartTask_.has_value(); }
    void noteToolWatcherOutput() { toolWatchRestartAttempt_ = 0; }
    int toolWatchRestartAttempt() const { return toolWatchRestartAttempt_; }

    // The presence cleanup, 10.5 s after the last call.
    void scheduleRemoteSelectionCleanup();
    void cancelRemoteSelectionCleanup() { cancel(remoteSelectionCleanupTask_); }
    bool remoteSelectionCleanupPending() const { return remoteSelectionCleanupTask_.has_value(); }

    // Audio previews: a start or a stop moves the generation, so an older
    // preview's auto-stop never stops a newer one.
    std::uint64_t projectAudioPreviewGeneration() const { return projectAudioPreviewGeneration_; }
    std::uint64_t beginProjectAudioPreview() { return ++projectAudioPreviewGeneration_; }
    void stopProjectAudioPreview();
    // Called by the player once playback of `generation` has started.
    void scheduleProjectAudioPreviewAutoStop(std::uint64_t generation, double durationSeconds);

private:
    void cancel(std::optional<Scheduler::TaskId>& task);

    Scheduler& scheduler_;
    MonotonicClock& clock_;
    Actions actions_;
    std::optional<Scheduler::TaskId> viewportPropertyPreviewTask_;
    std::optional<std::uint64_t> lastViewportPropertyPreviewPublish_;  // none: the distant past
    std::map<std::string, Scheduler::TaskId> deferredPropertyCommitTasks_;
    bool toolWatcherEnabled_ = false;
    std::optional<Scheduler::TaskId> toolWatchRestartTask_;
    int toolWatchRestartAttempt_ = 0;
    std::optional<Scheduler::TaskId> remoteSelectionCleanupTask_;
    std::optional<Scheduler::TaskId> audioPreviewStopTask_;
    std::uint64_t projectAudioPreviewGeneration_ = 0;
};

}  // namespace tovel::editor
