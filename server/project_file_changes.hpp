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

#include "server/project_catalog.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tovel::server {

class SceneSession;
class ToolStateHub;

class ProjectFileChanges {
public:
    // Held while one operation changes a file tree's files.
    class Change {
    public:
        // The session's revision now.
        [[nodiscard]] std::uint64_t current() const;
        // Called once the files changed; the session takes its next revision,
        // which is returned. After the operation changed the scene itself
        // (scene_changed), the revision that change took is returned instead.
        std::uint64_t raise();
        // The operation changed the scene through the session (an offered
        // edit), which raised the revision already.
        void scene_changed() { scene_changed_ = true; }
        [[nodiscard]] SceneSession& session() const { return *session_; }

    private:
        friend class ProjectFileChanges;
        Change(std::mutex& tree, std::shared_ptr<SceneSession> session, ToolStateHub& tools)
            : lock_(tree), session_(std::move(session)), tools_(&tools) {}
        std::unique_lock<std::mutex> lock_;
        std::shared_ptr<SceneSession> session_;
        ToolStateHub* tools_;
        bool scene_changed_ = false;
    };

    // Waits for the tree's other operation, if any. `tree` is the folder the
    // operation changes; `session` the request's scene session, whose
    // revision the operation raises; tool clients hear of each raise.
    [[nodiscard]] Change begin(const std::filesystem::path& tree, std::shared_ptr<SceneSession> session,
                               ToolStateHub& tools);

private:
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<std::mutex>> trees_;
};

}  // namespace tovel::server
