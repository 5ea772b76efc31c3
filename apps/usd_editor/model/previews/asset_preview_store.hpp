#pragma once

// Previews of assets as views bind to them: one observable state per preview
// key (an image, or a script's text), shared by every view of that key, and
// the store that hands them out from two bounded least-recently-used tables.
//
// The loader drives an image state: beginRequest() decides whether a request
// may start now and counts it as in flight; every path of an admitted request
// ends with finishRequest(), after publish() or markUnavailable(). A stale
// state keeps its image and bumps refreshEpoch when its refresh falls due;
// views put the epoch in the identity of their request, so a new epoch asks
// the loader again. Everything runs on the GUI thread.
//
// States need the scheduler and clock they were made with for as long as
// they are operated on; a state released before its refresh falls due is
// simply not refreshed.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include <QColor>
#include <QImage>
#include <QObject>

#include "apps/usd_editor/model/stores/scheduler.hpp"

namespace tovel::editor {

// An unforced request for the same subject is not repeated within this time
// of the previous one's end.
inline constexpr std::uint64_t kAssetPreviewRetryInterval = 5'000'000'000;
// Composed previews go stale with the stage and refresh a second later.
inline constexpr std::uint64_t kComposedPreviewRefreshDelay = 1'000'000'000;
inline constexpr std::size_t kAssetPreviewImageStateLimit = 512;
inline constexpr std::size_t kAssetPreviewTextStateLimit = 256;

// Published fields notify on every assignment the operations make, equal or
// not; the plain fields change silently.
class AssetPreviewImageState : public QObject {
    Q_OBJECT
public:
    AssetPreviewImageState(Scheduler& scheduler, MonotonicClock& clock, QObject* parent = nullptr);

    // Published.
    const std::optional<QImage>& image() const { return image_; }
    bool unavailable() const { return unavailable_; }
    bool pending() const { return pending_; }
    const std::optional<QColor>& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(std::optional<QColor> color);
    std::optional<double> placeholderAspect() const { return placeholderAspect_; }
    void setPlaceholderAspect(std::optional<double> aspect);
    std::int64_t refreshEpoch() const { return refreshEpoch_; }

    // Plain.
    bool requestInFlight() const { return requestInFlight_; }
    std::optional<std::uint64_t> lastFinishedAt() const { return lastFinishedAt_; }
    bool refreshScheduled() const { return scheduledRefresh_.has_value(); }
    const std::string& representedKey() const { return representedKey_; }

    // A key names a new subject when it is given, not empty and not the one
    // the state represents.
    void publish(QImage image, const std::optional<std::string>& key);
    void markUnavailable(const std::optional<std::string>& key);
    void markStaleAndScheduleRefresh(std::uint64_t afterNanoseconds);
    bool beginRequest(const std::optional<std::string>& key, bool force);
    void finishRequest();

signals:
    void imageChanged();
    void unavailableChanged();
    void pendingChanged();
    void placeholderColorChanged();
    void placeholderAspectChanged();
    void refreshEpochChanged();

private:
    void setUnavailable(bool value);
    void setPending(bool value);
    bool namesNewSubject(const std::optional<std::string>& key) const;

    Scheduler& scheduler_;
    MonotonicClock& clock_;
    std::optional<QImage> image_;
    bool unavailable_ = false;
    bool pending_ = false;
    std::optional<QColor> placeholderColor_;
    std::optional<double> placeholderAspect_;
    std::int64_t refreshEpoch_ = 0;
    bool requestInFlight_ = false;
    std::optional<std::uint64_t> lastFinishedAt_;
    std::optional<Scheduler::TaskId> scheduledRefresh_;
    std::string representedKey_;
};

class AssetPreviewTextState : public QObject {
    Q_OBJECT
public:
    explicit AssetPreviewTextState(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text);

signals:
    void textChanged();

private:
    std::optional<std::string> text_;
};

// At most `limit` states; each lookup stamps its key with a new tick, and a
// lookup that must create a state when the table is full first evicts the
// key with the oldest tick. Evicted states stay valid for their holders.
template <typename State>
class AssetPreviewLRUStates {
public:
    explicit AssetPreviewLRUStates(std::size_t limit) : limit_(limit) {}

    template <typename Make>
    std::shared_ptr<State> lookup(const std::string& key, Make&& make) {
        recency_[key] = ++tick_;
        if (const auto found = states_.find(key); found != states_.end()) return found->second;
        if (states_.size() >= limit_) evictOldestExcept(key);
        std::shared_ptr<State> state = make();
        states_.emplace(key, state);
        return state;
    }
    // Without touching recency.
    std::shared_ptr<State> live(const std::string& key) const {
        const auto found = states_.find(key);
        return found == states_.end() ? nullptr : found->second;
    }
    std::size_t size() const { return states_.size(); }
    std::size_t limit() const { return limit_; }

private:
    void evictOldestExcept(const std::string& requested) {
        const std::string* oldest = nullptr;
        std::uint64_t oldestTick = 0;
        for (const auto& [key, tick] : recency_) {
            if (oldest == nullptr || tick < oldestTick) {
                oldest = &key;
                oldestTick = tick;
            }
        }
        if (oldest == nullptr || *oldest == requested) return;
        const std::string victim = *oldest;
        states_.erase(victim);
        recency_.erase(victim);
    }

    std::unordered_map<std::string, std::shared_ptr<State>> states_;
    std::unordered_map<std::string, std::uint64_t> recency_;
    std::uint64_t tick_ = 0;
    std::size_t limit_;
};

class AssetPreviewStore {
public:
    AssetPreviewStore(Scheduler& scheduler, MonotonicClock& clock);

    // `composed`: the preview is made from the current stage (not kept on
    // disk) and goes stale when the stage changes.
    std::shared_ptr<AssetPreviewImageState> imageState(const std::string& key, bool composed);
    std::shared_ptr<AssetPreviewTextState> textState(const std::string& key);
    // The live image state of a key, if the table holds one; recency unchanged.
    std::shared_ptr<AssetPreviewImageState> liveImageState(const std::string& key) const {
        return imageStates_.live(key);
    }
    // Every live composed image state goes stale and refreshes a second later;
    // keys whose state was evicted are forgotten.
    void markComposedImagesStale();

    std::size_t imageStateCount() const { return imageStates_.size(); }
    std::size_t textStateCount() const { return textStates_.size(); }
    const std::set<std::string>& composedImageKeys() const { return composedImageKeys_; }

private:
    Scheduler& scheduler_;
    MonotonicClock& clock_;
    AssetPreviewLRUStates<AssetPreviewImageState> imageStates_{kAssetPreviewImageStateLimit};
    AssetPreviewLRUStates<AssetPreviewTextState> textStates_{kAssetPreviewTextStateLimit};
    std::set<std::string> composedImageKeys_;
};

}  // namespace tovel::editor
