/*
 * Holds the observable state behind each preview and decides when a new request may start. A
 * loader brackets its work with beginRequest() and finishRequest() and reports through publish()
 * or markUnavailable() in between, while views follow the change signals. When composed images go
 * stale, each live state schedules a refresh that raises its epoch after a delay.
 */
#include "apps/usd_editor/model/previews/asset_preview_store.hpp"

#include <vector>

#include <QPointer>

namespace tovel::editor {

AssetPreviewImageState::AssetPreviewImageState(Scheduler& scheduler, MonotonicClock& clock, QObject* parent)
    : QObject(parent), scheduler_(scheduler), clock_(clock) {}

void AssetPreviewImageState::setPlaceholderColor(std::optional<QColor> color) {
    placeholderColor_ = std::move(color);
    emit placeholderColorChanged();
}

void AssetPreviewImageState::setPlaceholderAspect(std::optional<double> aspect) {
    placeholderAspect_ = aspect;
    emit placeholderAspectChanged();
}

void AssetPreviewImageState::setUnavailable(bool value) {
    unavailable_ = value;
    emit unavailableChanged();
}

void AssetPreviewImageState::setPending(bool value) {
    pending_ = value;
    emit pendingChanged();
}

bool AssetPreviewImageState::namesNewSubject(const std::optional<std::string>& key) const {
    return key && !key->empty() && *key != representedKey_;
}

void AssetPreviewImageState::publish(QImage image, const std::optional<std::string>& key) {
    image_ = std::move(image);
    emit imageChanged();
    if (key && !key->empty()) representedKey_ = *key;
    // `unavailable` stays as it is: only a new request or a refresh clears it.
    if (pending_) setPending(false);
}

void AssetPreviewImageState::markUnavailable(const std::optional<std::string>& key) {
    if (key && !key->empty()) representedKey_ = *key;
    if (!unavailable_) setUnavailable(true);
    if (pending_) setPending(false);
}

void AssetPreviewImageState::markStaleAndScheduleRefresh(std::uint64_t afterNanoseconds) {
    if (!pending_) setPending(true);
    if (unavailable_) setUnavailable(false);
    // Replacing the earlier timer merges repeated stale marks into one epoch rise, a full delay
    // after the last: marks at 0 s and 0.6 s with a 1 s delay refresh once, at 1.6 s.
    if (scheduledRefresh_) scheduler_.cancel(*scheduledRefresh_);
    // The task holds the state weakly: a released state is not refreshed.
    QPointer<AssetPreviewImageState> self(this);
    scheduledRefresh_ = scheduler_.postAfter(afterNanoseconds, [self] {
        if (!self) return;
        self->scheduledRefresh_.reset();
        ++self->refreshEpoch_;
        emit self->refreshEpochChanged();
    });
}

bool AssetPreviewImageState::beginRequest(const std::optional<std::string>& key, bool force) {
    if (requestInFlight_) return false;
    // A new subject or force skips the checks below, but neither gets past a request in flight.
    if (force || namesNewSubject(key)) {
        setUnavailable(false);
    } else {
        if (image_) return false;
        if (unavailable_) return false;
        // After a request that finished at 10 s, an unforced one for the same key is refused at 14
        // s and admitted at 15 s, provided there is no picture and the state is not unavailable.
        if (lastFinishedAt_ && clock_.nowNanoseconds() - *lastFinishedAt_ < kAssetPreviewRetryInterval) return false;
    }
    requestInFlight_ = true;
    // With an old picture still showing, a refetch does not turn the state pending.
    if (!image_) setPending(true);
    return true;
}

void AssetPreviewImageState::finishRequest() {
    requestInFlight_ = false;
    if (pending_) setPending(false);
    lastFinishedAt_ = clock_.nowNanoseconds();
}

void AssetPreviewTextState::setText(std::optional<std::string> text) {
    text_ = std::move(text);
    emit textChanged();
}

AssetPreviewStore::AssetPreviewStore(Scheduler& scheduler, MonotonicClock& clock)
    : scheduler_(scheduler), clock_(clock) {}

std::shared_ptr<AssetPreviewImageState> AssetPreviewStore::imageState(const std::string& key, bool composed) {
    // Once added, the key counts as composed even if later callers pass false, until its state is
    // found evicted.
    if (composed) composedImageKeys_.insert(key);
    return imageStates_.lookup(key, [this] { return std::make_shared<AssetPreviewImageState>(scheduler_, clock_); });
}

std::shared_ptr<AssetPreviewTextState> AssetPreviewStore::textState(const std::string& key) {
    return textStates_.lookup(key, [] { return std::make_shared<AssetPreviewTextState>(); });
}

void AssetPreviewStore::markComposedImagesStale() {
    std::erase_if(composedImageKeys_, [this](const std::string& key) { return imageStates_.live(key) == nullptr; });
    // Collected first: an observer told of the change may look up (and so
    // evict) states while the rest are still to be marked.
    std::vector<std::shared_ptr<AssetPreviewImageState>> states;
    states.reserve(composedImageKeys_.size());
    // No null is collected: the erase above dropped the dead keys and no lookup ran in between.
    // The shared pointers keep each state alive through the marking.
    for (const std::string& key : composedImageKeys_) states.push_back(imageStates_.live(key));
    for (const auto& state : states) state->markStaleAndScheduleRefresh(kComposedPreviewRefreshDelay);
}

}  // namespace tovel::editor
