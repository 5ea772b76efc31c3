#pragma once

// What one line of the tool watcher does to the editor: the stage revision
// raised, another client's selection shown (and this client's own ignored),
// another client's prim operations mirrored on the local stage, and the
// refresh that brings in the server's state scheduled. A line that does not
// decode does nothing. GUI thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "apps/usd_editor/model/edits/local_stage_mirror.hpp"
#include "apps/usd_editor/model/stores/presence_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"

namespace tovel::editor {

class ToolLineHandler {
public:
    struct Stores {
        StageStore& stage;
        PresenceStore& presence;
        const ProjectStore& project;
    };
    struct Actions {
        LocalStageMirror& mirror;
        std::function<void(double delaySeconds)> scheduleStageRefresh;
        std::function<void(std::uint64_t delayNanoseconds)> scheduleProjectMetadataRefresh;
        std::function<void()> scheduleRemoteSelectionCleanup;
        std::function<std::chrono::system_clock::time_point()> now;
    };

    ToolLineHandler(Stores stores, Actions actions) : stores_(stores), actions_(std::move(actions)) {}

    void handleToolLine(std::string_view line);
    // A "selection" line: the sender's presences move to what it selects
    // now, and the cleanup is re-armed. Lines that are no presence here
    // change nothing.
    void applyRemoteSelectionPresence(const ToolClientLine& line);
    // One prim operation of another client's stage change, on the local
    // stage mirror (absent texts read as empty; the mirror refuses what
    // does not fit).
    void applyRemoteStructuralOperation(const ToolClientPrimOperation& operation);

private:
    Stores stores_;
    Actions actions_;
};

}  // namespace tovel::editor
