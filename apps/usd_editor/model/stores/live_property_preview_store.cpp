/*
 * Throttles live property values: a writer puts them in pendingValues and calls schedulePublish,
 * which publishes at once or posts one delayed task. Publishing merges them into values_ and emits
 * valuesChanged. Reads through value() look at pending entries first, so they need not wait for a
 * publish.
 */
#include "apps/usd_editor/model/stores/live_property_preview_store.hpp"

namespace tovel::editor {

std::string livePropertyPreviewKey(const std::string& entityPath, const std::string& componentType,
                                   const std::string& propertyName) {
    return entityPath + "|" + componentType + "|" + propertyName;
}

LivePropertyPreviewStore::LivePropertyPreviewStore(Scheduler& scheduler, MonotonicClock& clock, QObject* parent)
    : QObject(parent), scheduler_(scheduler), clock_(clock) {}

LivePropertyPreviewStore::~LivePropertyPreviewStore() {
    // The posted task captures this, so it must not outlive the store.
    if (publishTask_) scheduler_.cancel(*publishTask_);
}

std::optional<std::string> LivePropertyPreviewStore::value(const std::string& entityPath,
                                                           const std::string& componentType,
                                                           const std::string& propertyName) const {
    const std::string key = livePropertyPreviewKey(entityPath, componentType, propertyName);
    if (const auto pending = pendingValues.find(key); pending != pendingValues.end()) return pending->second;
    if (const auto published = values_.find(key); published != values_.end()) return published->second;
    return std::nullopt;
}

void LivePropertyPreviewStore::schedulePublish() {
    if (publishTask_) return;  // the waiting publish takes the new values with it
    const std::uint64_t now = clock_.nowNanoseconds();
    // Before the first publish the elapsed time counts as a full interval, so that one goes out at
    // once. The interval is 8,333,333 ns: 3,000,000 ns after a publish, the task waits another
    // 5,333,333 ns.
    const std::uint64_t elapsed = lastPublish_ ? now - *lastPublish_ : kLivePreviewPublishInterval;
    if (elapsed >= kLivePreviewPublishInterval) {
        publishPendingValues();
        return;
    }
    publishTask_ = scheduler_.postAfter(kLivePreviewPublishInterval - elapsed, [this] {
        // Reset first: the task has already fired, and publishPendingValues would otherwise cancel
        // its id.
        publishTask_.reset();
        publishPendingValues();
    });
}

void LivePropertyPreviewStore::publishPendingValues() {
    if (publishTask_) {
        scheduler_.cancel(*publishTask_);
        publishTask_.reset();
    }
    if (pendingValues.empty()) return;
    std::map<std::string, std::string> merged = values_;
    for (auto& [key, value] : pendingValues) merged.insert_or_assign(key, std::move(value));
    pendingValues.clear();
    values_ = std::move(merged);
    emit valuesChanged();
    lastPublish_ = clock_.nowNanoseconds();
}

void LivePropertyPreviewStore::clear() {
    if (publishTask_) {
        scheduler_.cancel(*publishTask_);
        publishTask_.reset();
    }
    pendingValues.clear();
    // Dropping values that were only pending signals nothing, since values_ never showed them.
    if (values_.empty()) return;
    values_.clear();
    emit valuesChanged();
}

}  // namespace tovel::editor
