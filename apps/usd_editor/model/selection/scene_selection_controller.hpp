#pragma once

// Every selection of prims, handed to the session: the presentation store
// and the scene selection at once (which also moves the viewport's
// selection), the inspector's snapshot 20 ms later from one single-slot task
// (a burst of clicks builds one, for the last), this user's presence for the
// collaborators, and the reveal request when asked. A
// selection equal to the current one changes nothing of that but the
// presentation (an asset in the inspector gives way to the prims) and the
// reveal. GUI thread only.
//
// Paths go without empty or repeated entries. The hierarchy's are taken as
// given (its rows come from the stage) and its presentation follows with
// the snapshot; a list from anywhere else keeps only the paths the stage
// names, unless it names none of them (a prim just created and not listed
// yet can still be selected).
//
// An edit selects what it made when it is shown and again when its reply
// accepts it. The reply comes late, on a busy machine after the user (or a
// newer edit) has chosen something else: it selects again only while the
// selection is still the one its edit made, by the selection's serial.

#include <cstdint>
#include <functional>
#include <map>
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

    // An empty path clears the selection everywhere.
    void select(const std::string& path, bool revealInHierarchy);
    void select(const std::vector<std::string>& paths, bool revealInHierarchy);
    // The selection an edit makes when it is shown, remembered for its reply.
    void selectForEdit(const std::vector<std::string>& paths);
    // The same selection from the edit's accepting reply: made only while
    // nothing has replaced the one selectForEdit made; a reply whose edit
    // made none selects nothing.
    void selectForAcceptedEdit(const std::vector<std::string>& paths);
    void selectFromHierarchy(const std::string& primaryPath, const std::vector<std::string>& paths,
                             bool revealInHierarchy);
    // Where this user's selection is published to other clients; until the
    // edit pipeline sets it, nothing is published.
    void setPublishLocalSelectionPresence(std::function<void(const std::vector<std::string>&)> publish) {
        publishPresence_ = std::move(publish);
    }

private:
    bool unchanged(const std::string& primaryPath, const std::vector<std::string>& paths) const;
    // The selection is the current one again: the presentation and the
    // inspector follow it, nothing else happens.
    void keep(const std::string& primaryPath, const std::vector<std::string>& paths);
    void apply(const std::string& primaryPath, const std::vector<std::string>& paths);
    void scheduleSelectionSnapshot(const std::string& primaryPath, const std::vector<std::string>& paths,
                                   std::uint64_t serial, bool updatePresentation);

    Stores stores_;
    Scheduler& scheduler_;
    Scheduler::TaskId snapshotTask_ = 0;
    std::function<void(const std::vector<std::string>&)> publishPresence_;
    // The serial of the selection each edit made, by its paths joined; a
    // newer edit of the same paths replaces the entry, its reply takes it.
    std::map<std::string, std::uint64_t> editSelections_;
};

}  // namespace tovel::editor
