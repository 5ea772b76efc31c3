#pragma once

// The model's diagnostic lines: one system-log line (standard error when no
// sink is given), and the project timing lines, written only while their
// switch from the configuration is on. Shared by the model's controllers;
// GUI thread, except log(), which the sink must accept from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "apps/usd_editor/model/stores/scheduler.hpp"

namespace tovel::editor {

class EditorLog {
public:
    using Sink = std::function<void(const std::string&)>;

    EditorLog(Sink sink, const MonotonicClock& clock, bool projectTimingEnabled, bool timingLogsEnabled)
        : sink_(std::move(sink)), clock_(clock), projectTimingEnabled_(projectTimingEnabled),
          timingLogsEnabled_(timingLogsEnabled) {}

    void log(const std::string& line) const;
    // "Vorn project timing", " t=<seconds>s" while a project switch is timed,
    // ": " and the message; nothing while the switch is off.
    void projectTiming(const std::string& message) const;
    // A line of a project switch: a timing line while project timing is on
    // (it then tells how long into the switch it came), else a plain line.
    void switchLine(const std::string& line) const {
        if (projectTimingEnabled_) projectTiming(line);
        else log(line);
    }

    bool projectTimingEnabled() const { return projectTimingEnabled_; }
    // The gizmo and refresh timing lines ("Tovel editor timing", the refresh
    // phase lines).
    bool timingLogsEnabled() const { return timingLogsEnabled_; }
    // When the project switch being timed began (monotonic nanoseconds).
    const std::optional<std::uint64_t>& projectSwitchTimingStartedAt() const { return projectSwitchTimingStartedAt_; }
    void setProjectSwitchTimingStartedAt(std::optional<std::uint64_t> startedAt) {
        projectSwitchTimingStartedAt_ = startedAt;
    }
    // The sink, for helpers that log from their own threads.
    const Sink& sink() const { return sink_; }

private:
    Sink sink_;
    const MonotonicClock& clock_;
    bool projectTimingEnabled_;
    bool timingLogsEnabled_;
    std::optional<std::uint64_t> projectSwitchTimingStartedAt_;
};

}  // namespace tovel::editor
