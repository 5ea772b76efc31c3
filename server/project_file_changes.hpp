#pragma once

// Asset operations change a project's files one at a time per file tree (the
// project's own folder for "main", a workspace's checkout otherwise), so free
// names are never taken twice by two operations at once and no operation
// removes a file another has just checked.
//
// They have no revision of their own: an operation that changed files
// raises the revision of the request's scene session, the one the editor's
// edits are based on and "/api/project" and "/api/stage" report. An edit
// based on the revision before the change is then refused as stale, and the
// scene reads the changed files again.

#include "server/edit_applier.hpp"
#include "server/project_catalog.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tovel::server {

class SceneSession;
class ToolStateHub;

class ProjectFileChanges {
public:
    // Held while one operation changes a file tree's files. From its start
    // until the first of current(), raise() or session(), the applier holds
    // every edit off (EditApplier::hold_changes), so none lands between the
    // saving of what was edited before and the files read again after the
    // writes; those calls lock the session, which an edit waiting for the
    // applier may hold.
    class Change {
    public:
        // The session's revision now; edits go on.
        [[nodiscard]] std::uint64_t current();
        // Called once the files changed; the applier reads them again, edits
        // go on and the session takes its next revision, which is returned.
        // The other scenes over the same files read them again too, each
        // under its own next revision, so their runtimes and editors see the
        // change now rather than at their next edit.
        // After the operation changed the scene itself (scene_changed), the
        // revision that change took is returned instead.
        std::uint64_t raise();
        // The operation changed the scene through the session (an offered
        // edit), which raised the revision already.
        void scene_changed() { scene_changed_ = true; }
        // For offering edits: the files written so far are read again and
        // edits go on first.
        [[nodiscard]] SceneSession& session();
        // Why edits could not be saved and held off (the files must then
        // not be changed); empty when they are held.
        [[nodiscard]] const std::string& failure() const { return failure_; }

    private:
        friend class ProjectFileChanges;
        Change(std::mutex& tree, std::shared_ptr<SceneSession> session,
               std::vector<std::shared_ptr<SceneSession>> sharing, ToolStateHub& tools, EditApplier& applier);
        void let_edits_go();
        std::unique_lock<std::mutex> lock_;
        std::shared_ptr<SceneSession> session_;
        std::vector<std::shared_ptr<SceneSession>> sharing_;
        ToolStateHub* tools_;
        bool scene_changed_ = false;
        std::unique_ptr<EditApplier::ChangesHeld> held_;  // after lock_: let go first
        std::string failure_;
    };

    // Waits for the tree's other operation, if any, then has `applier` save
    // every edit of the session's project and hold edits off (the change's
    // failure() says when a save failed). `tree` is the folder the
    // operation changes; `session` the request's scene session, whose
    // revision the operation raises; `sharing` the other sessions over the
    // same files; tool clients hear of each raise.
    [[nodiscard]] Change begin(const std::filesystem::path& tree, std::shared_ptr<SceneSession> session,
                               std::vector<std::shared_ptr<SceneSession>> sharing, ToolStateHub& tools,
                               EditApplier& applier);

private:
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<std::mutex>> trees_;
};

}  // namespace tovel::server
