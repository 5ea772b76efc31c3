/*
 * Runs the editor's delayed actions on the scheduler and keeps the id of each waiting task, one
 * optional per kind and a map by key for property commits. A callback clears its own id before it
 * acts, so the pending queries are true only while a task waits and the action may schedule again.
 * Work is handed out through the Actions callbacks, and an unset one is skipped.
 */
#include "apps/usd_editor/model/background/deferred_tasks.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::editor {

std::uint64_t toolWatchRestartDelay(int attempt) {
    // Attempts 1 to 6 shift by 0 to 5, giving 0.2, 0.4, 0.8, 1.6 and 3.2 s, then 6.4 s cut to 5 s.
    // The clamp also keeps the shift count from going negative or too large.
    const int steps = std::clamp(attempt, 1, kToolWatchMaxAttempt) - 1;
    return std::min<std::uint64_t>(200'000'000ull << steps, 5'000'000'000ull);
}

std::uint64_t audioPreviewAutoStopDelay(double durationSeconds) {
    const double playing = std::isfinite(durationSeconds) && durationSeconds > 0 ? durationSeconds : 30.0;
    // The cap comes before the conversion, so the nanoseconds fit the integer: 2.5 s gives
    // 2,750,000,000.
    const double seconds = std::min(playing + 0.25, 3600.0);
    return static_cast<std::uint64_t>(std::llround(seconds * 1e9));
}

// The callbacks capture this, so none may outlive the object.
DeferredTasks::~DeferredTasks() {
    cancel(viewportPropertyPreviewTask_);
    for (const auto& [key, task] : deferredPropertyCommitTasks_) scheduler_.cancel(task);
    cancel(toolWatchRestartTask_);
    cancel(remoteSelectionCleanupTask_);
    cancel(audioPreviewStopTask_);
}

void DeferredTasks::cancel(std::optional<Scheduler::TaskId>& task) {
    if (task) scheduler_.cancel(*task);
    task.reset();
}

void DeferredTasks::scheduleViewportPropertyPreviewPublish() {
    if (viewportPropertyPreviewTask_) return;
    const std::uint64_t now = clock_.nowNanoseconds();
    // With no send on record the full interval counts as passed and the first preview goes out at
    // once. The interval is 8,333,333 ns, so a send 3,000,000 ns ago leaves a wait of 5,333,333
    // ns.
    const std::uint64_t since =
        lastViewportPropertyPreviewPublish_ ? now - *lastViewportPropertyPreviewPublish_ : kViewportPreviewPublishInterval;
    if (since >= kViewportPreviewPublishInterval) {
        publishPendingViewportPropertyPreviews();
        return;
    }
    viewportPropertyPreviewTask_ = scheduler_.postAfter(kViewportPreviewPublishInterval - since, [this] {
        viewportPropertyPreviewTask_.reset();
        publishPendingViewportPropertyPreviews();
    });
}

void DeferredTasks::publishPendingViewportPropertyPreviews() {
    // A direct call also drops the waiting timer, which would otherwise fire for a batch already
    // sent.
    cancel(viewportPropertyPreviewTask_);
    if (pendingViewportPropertyPreviews.empty()) return;
    std::vector<EditorViewportPropertyPreview> previews;
    previews.reserve(pendingViewportPropertyPreviews.size());
    for (auto& [key, preview] : pendingViewportPropertyPreviews) previews.push_back(std::move(preview));
    // Emptied before the send, so previews added during the callback wait for the next batch.
    pendingViewportPropertyPreviews.clear();
    if (actions_.sendPreviews) actions_.sendPreviews(std::move(previews));
    noteViewportPropertyPreviewPublish();
}

void DeferredTasks::scheduleDeferredPropertyCommit(const std::string& key, std::function<void()> action) {
    if (const auto pending = deferredPropertyCommitTasks_.find(key); pending != deferredPropertyCommitTasks_.end()) {
        scheduler_.cancel(pending->second);
    }
    deferredPropertyCommitTasks_[key] =
        scheduler_.postAfter(kDeferredPropertyCommitDelay, [this, key, action = std::move(action)] {
            // Erased before the action runs; erasing afterwards would lose track of a commit the
            // action scheduled for the same key.
            deferredPropertyCommitTasks_.erase(key);
            if (action) action();
        });
}

void DeferredTasks::cancelDeferredPropertyCommit(const std::string& key) {
    const auto pending = deferredPropertyCommitTasks_.find(key);
    if (pending == deferredPropertyCommitTasks_.end()) return;
    scheduler_.cancel(pending->second);
    deferredPropertyCommitTasks_.erase(pending);
}

void DeferredTasks::cancelAllDeferredPropertyCommits() {
    for (const auto& [key, task] : deferredPropertyCommitTasks_) scheduler_.cancel(task);
    deferredPropertyCommitTasks_.clear();
}

void DeferredTasks::setToolWatcherEnabled(bool enabled) {
    toolWatcherEnabled_ = enabled;
    if (enabled) return;
    // A stopped watcher restarts from the shortest wait.
    cancel(toolWatchRestartTask_);
    toolWatchRestartAttempt_ = 0;
}

void DeferredTasks::scheduleToolWatcherReconnect() {
    if (!toolWatcherEnabled_) return;
    cancel(toolWatchRestartTask_);
    // Raised before the delay is computed, so the first reconnect uses attempt 1 and waits 0.2 s.
    toolWatchRestartAttempt_ = std::min(toolWatchRestartAttempt_ + 1, kToolWatchMaxAttempt);
    toolWatchRestartTask_ = scheduler_.postAfter(toolWatchRestartDelay(toolWatchRestartAttempt_), [this] {
        toolWatchRestartTask_.reset();
        if (toolWatcherEnabled_ && actions_.restartToolWatcher) actions_.restartToolWatcher();
    });
}

void DeferredTasks::scheduleRemoteSelectionCleanup() {
    cancel(remoteSelectionCleanupTask_);
    remoteSelectionCleanupTask_ = scheduler_.postAfter(kRemoteSelectionCleanupDelay, [this] {
        remoteSelectionCleanupTask_.reset();
        if (actions_.pruneRemoteSelectionPresences) actions_.pruneRemoteSelectionPresences();
    });
}

void DeferredTasks::stopProjectAudioPreview() {
    // Moving the generation first makes any auto-stop request still to come for the old preview
    // fail its check.
    ++projectAudioPreviewGeneration_;
    cancel(audioPreviewStopTask_);
    if (actions_.stopProjectAudioPreview) actions_.stopProjectAudioPreview();
}

void DeferredTasks::scheduleProjectAudioPreviewAutoStop(std::uint64_t generation, double durationSeconds) {
    // A player that reports its start late, after another start or a stop, must not replace the
    // current preview's timer.
    if (generation != projectAudioPreviewGeneration_) return;
    cancel(audioPreviewStopTask_);
    audioPreviewStopTask_ = scheduler_.postAfter(audioPreviewAutoStopDelay(durationSeconds), [this, generation] {
        audioPreviewStopTask_.reset();
        // Checked again on firing, because beginProjectAudioPreview moves the generation without
        // cancelling this task.
        if (generation == projectAudioPreviewGeneration_) stopProjectAudioPreview();
    });
}

}  // namespace tovel::editor
