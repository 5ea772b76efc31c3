#pragma once

// Selections made in the hierarchy, handed to the session: the scene
// selection at once (which also moves the viewport's selection), the
// inspector's snapshot and the presentation store 20 ms later from one
// single-slot task (a burst builds one snapshot, for the last selection),
// and the reveal request when asked. GUI thread only.
//
// The paths are taken as given (the hierarchy's rows come from the stage),
// without empty or repeated entries.

#include <functional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/selection/selection_controller.hpp"
#include "apps/usd_editor/model/stores/hierarchy_view_store.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"

namespace tovel::editor {

class SceneSelectionController {
public:
    static constexpr std::uint64_t kSnapshotDelayNanoseconds = 20'000'000;

    struct Stores {
        EditorSessionState& session;
        EditorPresentationStore& presentation;
        HierarchyViewStore& hierarchyView;
        const SelectionController& selection;
    };

    SceneSelectionController(Stores stores, Scheduler& scheduler) : stores_(stores), scheduler_(scheduler) {}
    ~SceneSelectionController();
    SceneSelectionController(const SceneSelectionController&) = delete;
    SceneSelectionController& operator=(const SceneSelectionController&) = delete;

    void selectFromHierarchy(const std::string& primaryPath, const std::vector<std::string>& paths,
                             bool revealInHierarchy);
    // Where this user's selection is published to other clients; until the
    // edit pipeline sets it, nothing is published.
    void setPublishLocalSelectionPresence(std::function<void(const std::vector<std::string>&)> publish) {
        publishPresence_ = std::move(publish);
    }

private:
    void scheduleSelectionSnapshot(const std::string& primaryPath, const std::vector<std::string>& paths,
                                   std::uint64_t serial, bool updatePresentation);

    Stores stores_;
    Scheduler& scheduler_;
    Scheduler::TaskId snapshotTask_ = 0;
    std::function<void(const std::vector<std::string>&)> publishPresence_;
};

}  // namespace tovel::editor
