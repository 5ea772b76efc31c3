#pragma once

// Values being dragged in the inspector before any edit is committed, keyed
// by entity path + "|" + component type + "|" + property name. Writers may
// write on every pointer event; observers are told at most once per 1/120 s.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <QObject>

#include "apps/usd_editor/model/stores/scheduler.hpp"

namespace tovel::editor {

inline constexpr std::uint64_t kLivePreviewPublishInterval = 1'000'000'000 / 120;

std::string livePropertyPreviewKey(const std::string& entityPath, const std::string& componentType,
                                   const std::string& propertyName);

class LivePropertyPreviewStore : public QObject {
    Q_OBJECT
public:
    LivePropertyPreviewStore(Scheduler& scheduler, MonotonicClock& clock, QObject* parent = nullptr);
    ~LivePropertyPreviewStore() override;

    const std::map<std::string, std::string>& values() const { return values_; }
    // Written directly by the owner of a live edit; notifies nobody.
    std::map<std::string, std::string> pendingValues;

    std::optional<std::string> value(const std::string& entityPath, const std::string& componentType,
                                     const std::string& propertyName) const;
    void schedulePublish();
    void publishPendingValues();
    void clear();
    bool publishScheduled() const { return publishTask_.has_value(); }

signals:
    void valuesChanged();

private:
    Scheduler& scheduler_;
    MonotonicClock& clock_;
    std::map<std::string, std::string> values_;
    std::optional<Scheduler::TaskId> publishTask_;
    std::optional<std::uint64_t> lastPublish_;  // none: the distant past
};

}  // namespace tovel::editor
